; Takes two blocks with 48h, frees the first, tries to free a segment that is
; no block (exit code 9 when DOS refuses it with error 9) and ends with 4Ch
; keeping the second block: DOS must free it with the program.
        org 100h
        mov bx, 1000h           ; a .COM program owns all memory: give most back
        mov ah, 4Ah
        int 21h
        jc fail
        mov bx, 40h
        mov ah, 48h
        int 21h
        jc fail
        mov si, ax
        mov bx, 40h
        mov ah, 48h
        int 21h
        jc fail
        mov es, si
        mov ah, 49h
        int 21h
        jc fail
        mov ax, cs
        add ax, 3
        mov es, ax
        mov ah, 49h
        int 21h
        jnc fail
        mov ah, 4Ch
        int 21h
fail:
        mov ax, 4CFFh
        int 21h
