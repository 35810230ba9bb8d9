; Counts the INT 16h 11h calls DOS makes while serving functions 19h, 51h,
; 30h and the 25h that puts INT 16h back, and ends with exit code: bits 0-3 the count, bit 4 a look made
; with InDOS clear, bit 5 a look in function 51h, bit 6 function 19h's
; result lost (AL not 2).
        org 100h
        mov ah, 34h
        int 21h
        mov [indos], bx
        mov [indos + 2], es
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov dx, int16
        mov ax, 2516h
        int 21h

        mov ah, 19h
        int 21h
        cmp al, 2
        je .drive
        or byte [result], 40h
.drive:
        mov dl, [count]
        mov ah, 51h
        int 21h
        cmp dl, [count]
        je .psp
        or byte [result], 20h
.psp:
        mov ah, 30h
        int 21h

        push ds
        lds dx, [old16]
        mov ax, 2516h
        int 21h
        pop ds
        mov al, [count]
        or al, [result]
        mov ah, 4Ch
        int 21h

int16:
        cmp ah, 11h
        jne .pass
        inc byte [cs:count]
        push ds
        push bx
        lds bx, [cs:indos]
        cmp byte [bx], 0
        pop bx
        pop ds
        jne .pass
        or byte [cs:result], 10h
.pass:
        jmp far [cs:old16]

indos:  dd 0
old16:  dd 0
count:  db 0
result: db 0
