; A resident program that follows neither convention of programs among
; others: it takes INT 09h and INT 16h with plain far jumps to the handlers
; it found, no sharing header in front of them, and answers no multiplex
; number. Nobody can take a handler out of a chain from behind it. Its
; handlers even start as a sharing header does, a short jump and the next
; handler's address, but without the signature 424Bh: no header.
;   TPLAIN     stays resident so
;   TPLAIN Q   and also swallows the module query (INT 16h AX=F0F0h), which
;              then finds nothing
; 8086 code.
        cpu 8086
        org 100h
        jmp start

hide    db 0

int09:  jmp short pass09
prev09  dd 0
pass09: jmp far [cs:prev09]
int16:  jmp short body16
prev16  dd 0
body16: cmp ax, 0F0F0h
        jne .pass
        cmp byte [cs:hide], 0
        je .pass
        iret
.pass:  jmp far [cs:prev16]
resident_end:

start:
        mov si, 81h
        cld
.blank: lodsb
        cmp al, ' '
        je .blank
        and al, 0DFh
        cmp al, 'Q'
        jne .hook
        mov byte [hide], 1
.hook:
        mov ax, 3509h
        int 21h
        mov [prev09], bx
        mov [prev09 + 2], es
        mov ax, 3516h
        int 21h
        mov [prev16], bx
        mov [prev16 + 2], es
        mov dx, int09
        mov ax, 2509h
        int 21h
        mov dx, int16
        mov ax, 2516h
        int 21h
        mov es, [2Ch]
        mov ah, 49h
        int 21h
        mov word [2Ch], 0
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h
