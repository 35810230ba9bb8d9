; The DOS prompt of the emulated PC: a resident command shell that shows
; "C:\>", reads a line through DOS function 0Ah (so DOS waits, with InDOS set
; and INT 28h issued, while the prompt is shown) and starts the program named.

%include "traps.inc"

        bits 16
        org 100h

start:
        push cs
        pop ds
        push cs
        pop es
prompt:
        mov dx, prompt_text
        mov ah, 09h
        int 21h
        mov dx, line
        mov ah, 0Ah
        int 21h
        mov dl, 0Ah
        mov ah, 02h
        int 21h
        mov dx, line
        mov bx, after_program
        TRAP T_SHELL_EXEC       ; DX: the line, BX: where a program comes back to
        jmp prompt

; Where a program that ends comes back to (its terminate address).
after_program:
        push cs
        pop ds
        push cs
        pop es
        TRAP T_SHELL_DONE
        mov dx, new_line
        mov ah, 09h
        int 21h
        jmp prompt

prompt_text     db 'C:\>$'
new_line        db 13, 10, '$'
line            db 127, 0
                times 128 db 0
