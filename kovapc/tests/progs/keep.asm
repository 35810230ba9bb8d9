; Takes a block of 100h paragraphs with 48h, gives its environment back with
; 49h and stays resident with 31h keeping 20h paragraphs. The segment of the
; block goes to 0000:04F0, the PSP to 0000:04F2, the environment to 04F4.
        org 100h
        mov bx, 1000h           ; a .COM program owns all memory: give most back
        mov ah, 4Ah
        int 21h
        jc fail
        xor ax, ax
        mov es, ax
        mov [es:4F2h], cs
        mov ax, [2Ch]
        mov [es:4F4h], ax
        mov bx, 100h
        mov ah, 48h
        int 21h
        jc fail
        xor bx, bx
        mov es, bx
        mov [es:4F0h], ax
        mov es, [2Ch]
        mov ah, 49h
        int 21h
        jc fail
        mov dx, 20h
        mov ax, 3107h
        int 21h
fail:
        mov ax, 4CFFh
        int 21h
