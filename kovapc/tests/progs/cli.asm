; Counts the timer ticks that reach the BIOS while interrupts are disabled
; (exit code low nibble) and after they are enabled again (high nibble).
        org 100h
        cli
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
        mov si, 4
.outer: xor cx, cx
.inner: loop .inner             ; 4 x 65536 instructions: about 13 ticks
        dec si
        jnz .outer
        mov dx, [es:6Ch]
        sub dx, bx
        sti
        nop
        mov cx, 100
.settle: loop .settle
        mov ax, [es:6Ch]
        sub ax, bx
        sub ax, dx
        mov cl, 4
        shl al, cl
        or al, dl
        mov ah, 4Ch
        int 21h
