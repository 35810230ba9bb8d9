; Stores the InDOS address from function 34h at 0000:04F0 and ends.
        org 100h
        mov ah, 34h
        int 21h
        xor ax, ax
        mov ds, ax
        mov [4F0h], bx
        mov [4F2h], es
        mov ax, 4C00h
        int 21h
