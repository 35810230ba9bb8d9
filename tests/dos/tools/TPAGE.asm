; Shows display page N (the digit of the command tail, 1 when there is none
; or it is out of 0..7), after putting the cursor of page 0 at row 20, column
; 60 (0-based), so that the cursors of the two pages differ. 8086 code.
        cpu 8086
        org 100h
        mov ah, 02h
        mov bh, 0
        mov dx, 143Ch
        int 10h
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        sub al, '0'
        cmp al, 7
        jbe show
        mov al, 1
show:   mov ah, 05h
        int 10h
        mov ax, 4C00h
        int 21h
