; Shows graphics mode 13h until a key is pressed, then text mode 3 again: a
; screen over which KOVA's hot key only beeps. 8086 code.
        cpu 8086
        org 100h
        mov ax, 0013h
        int 10h
        xor ax, ax
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
