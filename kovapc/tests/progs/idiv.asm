; A signed division whose quotient does not fit (KIND: 16, 32, 0 for a
; divisor in memory, 2 for an ordinary overflow, 8 for a byte divide, 1 for
; a LOCK prefix, which IDIV does not take; 3 for AAM 0). Its own INT 00h handler ends the
; program with 40h when the frame points at the division itself (as on a
; 286 and later), 41h otherwise; its INT 06h handler the same with 60h and
; 61h; 01h if the division went through.
        org 100h
        cpu 386
        mov dx, handler
        mov ax, 2500h
        int 21h
        mov dx, handler6
        mov ax, 2506h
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
%elif KIND == 1
        mov dx, 8000h
        xor ax, ax
        mov cx, -1
divide: db 0F0h                 ; LOCK, written as a byte: NASM knows IDIV takes none
        idiv cx
%elif KIND == 3
        mov ax, 1234h
divide: aam 0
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
handler6:
        mov bp, sp
        mov al, 61h
        cmp word [bp], divide
        jne handler.end
        mov al, 60h
        jmp handler.end
minus1  dw -1
