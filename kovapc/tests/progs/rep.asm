; A REP STOSB of COUNT bytes (and a 32-bit addressed REP MOVSB of as many).
        org 100h
        push ds
        pop es
        mov cx, COUNT
        mov di, buffer
        cld
        rep stosb
        mov ecx, COUNT
        mov esi, buffer
        mov edi, buffer + 2000
        a32 rep movsb
        mov ax, 4C00h
        int 21h
buffer:
