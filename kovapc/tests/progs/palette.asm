; Sets DAC register 14h to 1,2,3 (1010h), points palette register 6 at DAC
; register 3Fh (1000h), sets DAC 3Fh to 10,20,30, then reads palette register
; 6 back (1007h) and ends with its value.
        org 100h
        mov ax, 1010h
        mov bx, 14h
        mov dh, 1
        mov ch, 2
        mov cl, 3
        int 10h
        mov ax, 1000h
        mov bx, 3F06h
        int 10h
        mov ax, 1010h
        mov bx, 3Fh
        mov dh, 10
        mov ch, 20
        mov cl, 30
        int 10h
        mov ax, 1007h
        mov bx, 0006h
        int 10h
        mov al, bh
        mov ah, 4Ch
        int 21h
