; A signed division whose quotient does not fit (KIND: 16, 32, MEM for a
; divisor in memory, WIDE for an ordinary overflow, 8 for a byte divide).
; Its own INT 00h handler ends the program with 40h when the frame points
; at the division itself (as on a 286 and later), 41h otherwise; 01h if
; the division went through.
        org 100h
        cpu 386
        mov dx, handler
        mov ax, 2500h
        int 21h
%if KIND == 16
        mov dx, 8000h
        xor ax, ax
        mov cx, -1
divide: idiv cx
%elif KIND == 32
        mov edx, 80000000h
        xor eax, eax
        mov ecx, -1
divide: idiv ecx
%elif KIND == 8
        mov ax, 8000h
        mov cl, -1
divide: idiv cl
%elif KIND == 2
        mov dx, 1
        xor ax, ax
        mov cx, 1
divide: idiv cx
%else
        mov dx, 8000h
        xor ax, ax
        mov bx, minus1
divide: idiv word [bx]
%endif
        mov ax, 4C01h
        int 21h
handler:
        mov bp, sp
        mov al, 41h
        cmp word [bp], divide
        jne .end
        mov al, 40h
.end:   mov ah, 4Ch
        int 21h
minus1  dw -1
