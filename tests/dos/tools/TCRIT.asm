; Asks its own critical-error question: puts in an INT 24h handler that
; prints "Fail?", waits for a key and answers "fail", then creates A:\NEW.TXT
; (a critical error when drive A: is empty or write-protected). The handler
; waits through DOS function 08h, which calls DOS's idle interrupt as it
; waits, or with "B" in the command tail through INT 16h 00h, as a handler
; that asks the BIOS does. With "D" it first resets disk 0 through INT 13h
; (as long as the machine's disk calls take), as DOS reads a drive before
; it fails. Prints the key the handler got and what came of the create;
; ends with DOS's error code, 0 when the file was made. 8086 code.
        cpu 8086
        org 100h
        mov al, [82h]                   ; the first character after the blank
        and al, 0DFh
        cmp al, 'D'
        jne .answer
        xor ax, ax
        xor dx, dx
        int 13h
        jmp short .dos
.answer:
        cmp al, 'B'
        jne .dos
        mov byte [bios], 1
.dos:
        mov dx, handler
        mov ax, 2524h
        int 21h
        mov dx, name
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc failed
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov dx, made
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
failed:
        push ax
        mov dx, notmade
        cmp ax, 53h
        je .say
        mov dx, other
.say:   mov ah, 09h
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h

; DOS's critical-error flag is up while this runs: only the console
; functions of DOS may be used.
handler:
        push dx
        mov dx, question
        mov ah, 09h
        int 21h
        cmp byte [cs:bios], 1
        je .bios
        mov ah, 08h
        int 21h
        jmp short .got
.bios:  xor ah, ah
        int 16h
.got:   cmp al, ' '                     ; a control key shows as ^
        jae .show
        mov al, '^'
.show:  mov dl, al
        mov ah, 02h
        int 21h
        mov dx, crlf
        mov ah, 09h
        int 21h
        pop dx
        mov al, 3                       ; fail the call
        iret

bios     db 0
name     db 'A:\NEW.TXT', 0
question db 'Fail? $'
crlf     db 13, 10, '$'
made     db 'created', 13, 10, '$'
notmade  db 'not created: fail', 13, 10, '$'
other    db 'not created: other error', 13, 10, '$'
