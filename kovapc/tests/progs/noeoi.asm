; Puts its own INT 08h handler in, lets about 20 ticks of time pass with
; interrupts enabled, puts the old handler back and ends with the number of
; ticks its handler saw. With EOI defined the handler sends the end of
; interrupt; without, it forgets it.
        org 100h
        mov ax, 3508h
        int 21h
        mov [old], bx
        mov [old+2], es
        mov dx, handler
        mov ax, 2508h
        int 21h
        sti
        mov si, 7
.outer: xor cx, cx
.inner: loop .inner
        dec si
        jnz .outer
        push ds
        lds dx, [old]
        mov ax, 2508h
        int 21h
        pop ds
        mov al, [count]
        mov ah, 4Ch
        int 21h
handler:
        inc byte [cs:count]
%ifdef EOI
        push ax
        mov al, 20h
        out 20h, al
        pop ax
%endif
        iret
old     dd 0
count   db 0
