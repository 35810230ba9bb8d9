; INT 13h takes the machine's disk ticks with interrupts enabled and returns
; carry clear; INT 25h returns with its caller's flags still on the stack.
; Exit code: ticks of the INT 13h call (bits 0-3), the bytes INT 25h left on
; the stack (bits 4-6), the carry of either call (bit 7).
        org 100h
        mov ax, 40h
        mov es, ax
        xor si, si
        mov bx, [es:6Ch]
        mov ax, 0201h
        mov cx, 0001h
        mov dx, 0080h
        int 13h
        adc si, 0
        mov bp, [es:6Ch]
        sub bp, bx
        mov di, sp
        mov al, 2
        mov cx, 1
        int 25h
        adc si, 0
        mov dx, sp
        popf
        sub di, dx
        mov cl, 4
        shl di, cl
        mov cl, 7
        shl si, cl
        mov ax, bp
        or ax, di
        or ax, si
        mov ah, 4Ch
        int 21h
