; INT 16h 01h: zero flag set when the buffer is empty, else clear with the
; key word in AX and the key left in the buffer. Exit code 0 when all holds,
; otherwise the number of the first check that failed.
        org 100h
        mov ah, 01h
        int 16h
        mov al, 1
        jnz fail                ; empty at first
        mov cx, 1E61h
        mov ah, 05h
        int 16h
        mov ah, 01h
        int 16h
        mov bl, 2
        jz failbl
        mov bl, 3
        cmp ax, 1E61h
        jne failbl
        mov ah, 01h
        int 16h
        mov bl, 4
        jz failbl               ; still there
        mov ah, 00h
        int 16h
        mov bl, 5
        cmp ax, 1E61h
        jne failbl
        mov ah, 01h
        int 16h
        mov bl, 6
        jnz failbl              ; taken now
        mov ax, 4C00h
        int 21h
failbl: mov al, bl
fail:   mov ah, 4Ch
        int 21h
