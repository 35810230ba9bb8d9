; A module of the resident-module registry standing in for another program
; built on it, for tests of the chain around KOVA:
;   TMODULE L X  stays resident as module TMODX (X a letter), its INT 16h
;                handler answering the query, announced at once
;   TMODULE H X  the same, but announced only when TMODULE A asks: its
;                handler, hooked now, stands behind the programs loaded
;                later, and the module announced then is newer than theirs
;   TMODULE A    asks the query, and has the resident module not yet
;                announced link itself to the answer (errorlevel 1 when no
;                module took it)
;   TMODULE W    has the resident module ask the query from inside its
;                INT 16h handler, while INT 16h is in use: prints the name
;                of the module that answered (errorlevel 1 when none)
;   TMODULE      lists the chain from the module answering the query along
;                its Older links, a line "NAME newer NAME" (or "-") each;
;                the errorlevel is the number of modules
; 8086 code.
        cpu 8086
        org 100h
        jmp start

; ---- what stays resident -----------------------------------------------------
prev16          dd 0
announced       db 0
record:                                 ; ModuleRecord
rec_name        dw name, 0
rec_tag         dw 0400h
rec_service     dw service, 0
rec_older       dd 0
rec_newer       dd 0
name            db 5, 'TMOD?'
service:        iret

int16:
        cmp ax, 0F0F0h
        jne .link
        cmp byte [cs:announced], 0
        je .pass
        mov word [cs:rec_newer], 0
        mov word [cs:rec_newer + 2], 0
        not ax
        push cs
        pop es
        mov di, record
        iret
.link:
        ; F0F1h, ES:DI the record that answered the query (0:0 none): link
        ; to it and announce. AX 0 when done.
        cmp ax, 0F0F1h
        jne .nested
        cmp byte [cs:announced], 0
        jne .pass
        call link
        xor ax, ax
        iret
.nested:
        ; F0F2h: the query asked from in here, its answer returned.
        cmp ax, 0F0F2h
        jne .pass
        mov ax, 0F0F0h
        int 16h
        iret
.pass:
        jmp far [cs:prev16]

; Links the record to the one at ES:DI (the answer to the query, 0:0 when
; none answered) and announces it.
link:
        mov [cs:rec_older], di
        mov [cs:rec_older + 2], es
        mov ax, es
        or ax, di
        jz .linked
        mov word [es:di + 0Eh], record  ; the answering record's Newer: us
        mov [es:di + 10h], cs
.linked:
        mov word [cs:rec_newer], 0
        mov word [cs:rec_newer + 2], 0
        mov byte [cs:announced], 1
        ret

; ES:DI := the record answering the query, 0:0 when none does.
query:
        mov ax, 0F0F0h
        int 16h
        cmp ax, 0F0Fh
        je .answered
        xor di, di
        mov es, di
.answered:
        ret
resident_end:

; ---- start-up ----------------------------------------------------------------
start:
        mov [rec_name + 2], cs
        mov [rec_service + 2], cs
        mov si, 81h
        cld
        call word_letter
        cmp al, 'L'
        je load
        cmp al, 'H'
        je load
        cmp al, 'A'
        je ask
        cmp al, 'W'
        je nested

list:
        xor bx, bx
        mov ax, 0F0F0h
        int 16h
        cmp ax, 0F0Fh
        jne .end
.next:
        inc bx
        call show_name
        mov dx, newer_text
        mov ah, 09h
        int 21h
        mov ax, [es:di + 0Eh]
        or ax, [es:di + 10h]
        jnz .newer
        mov dl, '-'
        mov ah, 02h
        int 21h
        jmp short .line
.newer:
        push es
        push di
        les di, [es:di + 0Eh]
        call show_name
        pop di
        pop es
.line:
        mov dx, crlf
        mov ah, 09h
        int 21h
        les di, [es:di + 0Ah]
        mov ax, es
        or ax, di
        jz .end
        cmp bx, 8                       ; a chain that loops ends here
        jb .next
.end:
        mov al, bl
        mov ah, 4Ch
        int 21h

; The name of the record at ES:DI, at most 8 characters, printable ones.
show_name:
        push ds
        push si
        push bx
        lds si, [es:di]
        lodsb
        mov cl, al
        xor ch, ch
        cmp cx, 8
        jbe .each
        mov cx, 8
.each:
        jcxz .done
        lodsb
        cmp al, 20h
        jb .odd
        cmp al, 7Eh
        jbe .put
.odd:
        mov al, '?'
.put:
        mov dl, al
        mov ah, 02h
        int 21h
        loop .each
.done:
        pop bx
        pop si
        pop ds
        ret

ask:
        call query
        mov ax, 0F0F1h
        int 16h
        jmp short end_zero

nested:
        mov ax, 0F0F2h
        int 16h
        cmp ax, 0F0Fh
        jne .none
        call show_name
        xor ax, ax
        jmp short end_zero
.none:
        mov dx, none_text
        mov ah, 09h
        int 21h
        mov al, 1
        jmp short end_zero

; Ends with errorlevel 0 when AX is 0, else 1.
end_zero:
        neg ax
        sbb al, al
        and al, 1
        mov ah, 4Ch
        int 21h

load:
        push ax
        call word_letter
        mov [name + 5], al
        mov ax, 3516h
        int 21h
        mov [prev16], bx
        mov [prev16 + 2], es
        mov dx, int16
        mov ax, 2516h
        int 21h
        pop ax
        cmp al, 'L'
        jne .stay
        call query
        call link
.stay:
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h

; The next non-blank character of the command tail at SI, in upper case
; (0Dh at its end).
word_letter:
        lodsb
        cmp al, ' '
        je word_letter
        cmp al, 'a'
        jb .done
        cmp al, 'z'
        ja .done
        sub al, 20h
.done:
        ret

newer_text      db ' newer $'
none_text       db 'none$'
crlf            db 13, 10, '$'
