; A small resident program that takes one interrupt vector (the number is
; on its command line, in hex) and passes every call on to the handler that
; was there before.

%include "traps.inc"

        bits 16
        org 100h

start:
        TRAP T_HOOK_ARG         ; AL := the vector number from the command line
        mov [vector], al
        mov ah, 35h
        int 21h
        mov [previous], bx
        mov [previous+2], es
        mov dx, handler
        mov al, [vector]
        mov ah, 25h
        int 21h
        mov dx, (end_of_resident - start + 100h + 15) / 16
        mov ax, 3100h
        int 21h

vector          db 0
previous        dd 0
handler:
        jmp far [cs:previous]
end_of_resident:
