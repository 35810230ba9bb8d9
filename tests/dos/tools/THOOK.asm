; THOOK NN: stays resident with a handler on vector NN (two hex digits of
; the command tail) that passes every call on with a far jump, as a program
; loaded after KOVA that takes one of its interrupts does. Errorlevel 2
; without a vector number. 8086 code.
        cpu 8086
        org 100h
        jmp start

handler:
        jmp far [cs:previous]
previous: dd 0

start:  cmp byte [80h], 3
        jb fail
        mov si, 82h
        call digit
        mov bl, al
        mov cl, 4
        shl bl, cl
        call digit
        or bl, al
        mov al, bl
        mov [number], al
        mov ah, 35h
        int 21h
        mov [previous], bx
        mov [previous + 2], es
        mov al, [number]
        mov ah, 25h
        mov dx, handler
        int 21h
        mov dx, (start - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h
fail:   mov ax, 4C02h
        int 21h

; AL := the hex digit at [SI], SI past it.
digit:  lodsb
        or al, 20h
        sub al, '0'
        cmp al, 9
        jbe .done
        sub al, 'a' - '0' - 10
.done:  ret

number: db 0
