; Sets mode 7, then reads palette register 1 through the video BIOS (1007h)
; and ends with its value.
        org 100h
        mov ax, 0007h
        int 10h
        mov ax, 1007h
        mov bx, 0001h
        int 10h
        mov al, bh
        mov ah, 4Ch
        int 21h
