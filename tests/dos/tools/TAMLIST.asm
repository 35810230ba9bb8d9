; Lists the programs that answer the multiplex interrupt (INT 2Dh), asking
; every multiplex number 00h to FFh, into AMIS.TXT in the current folder,
; lines per program that answers (MM its multiplex number, hex):
;   MM MAKER    PRODUCT  vXXYY DESCRIPTION
;   MM hooks 05 08 ... 2D     each with ! when its handler does not start
;                             with the interrupt-sharing header
;   MM hotkeys TT SC RRRR DDDD FF ...   or "MM hotkeys none"
;   MM entry yes|none                   the private entry point
; The errorlevel is the number of programs that answered.
;   TAMLIST FF PRODUCT  calls function FF (hex) on the program whose product
;                       name is PRODUCT (blank-padded to 8) and ends with
;                       the AL it returns as the errorlevel (FEh: none such)
; 8086 code.
        cpu 8086
        org 100h

        cld
        mov si, 81h
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 0Dh
        je .list
        call hex_digit
        mov bl, al
        lodsb
        call hex_digit
        mov cl, 4
        shl bl, cl
        or bl, al
        mov [function], bl
        inc si                          ; the blank
        mov di, product
        mov cx, 8
.name:  lodsb
        cmp al, 0Dh
        je .named
        mov [di], al
        inc di
        loop .name
.named:
        xor ah, ah
.find:
        push ax
        xor al, al
        int 2Dh
        cmp al, 0FFh
        jne .other
        push ds
        mov ds, dx
        lea si, [di + 8]
        push cs
        pop es
        mov di, product
        mov cx, 8
        repe cmpsb
        pop ds
        je .call
.other:
        pop ax
        inc ah
        jnz .find
        mov ax, 4CFEh
        int 21h
.call:
        pop ax
        mov al, [function]
        int 2Dh
        mov ah, 4Ch
        int 21h

.list:
        xor bp, bp                      ; programs found
        xor ah, ah
.each:
        push ax
        xor al, al
        int 2Dh
        cmp al, 0FFh
        pop ax
        jne .next
        inc bp
        push ax
        call describe
        pop ax
.next:
        inc ah
        jnz .each

        mov dx, name
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov cx, [out_at]
        jc .end
        mov bx, ax
        sub cx, text
        mov dx, text
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.end:
        mov ax, bp
        mov ah, 4Ch
        int 21h

; One program's lines, for multiplex number AH, at DI.
describe:
        mov [number], ah
        push ax
        xor al, al
        int 2Dh                         ; CX version, DX:DI signature
        mov si, di
        pop ax
        push cs
        pop es
        mov di, [out_at]
        call put_number
        push ds
        mov ds, dx
        push cx
        mov cx, 16
.sig:   lodsb
        cmp cx, 8
        jne .char
        mov byte [es:di], ' '
        inc di
.char:  call put_printable
        loop .sig
        pop cx
        pop ds
        mov al, ' '
        stosb
        mov al, 'v'
        stosb
        mov al, ch
        call put_hex
        mov al, cl
        call put_hex
        mov al, ' '
        stosb
        push ds
        mov ds, dx
        mov cx, 64
.desc:  lodsb
        test al, al
        jz .desc_end
        call put_printable
        loop .desc
.desc_end:
        pop ds
        call put_line_end

        ; the hooked interrupts
        call put_number
        mov si, hooks_text
        call put_text
        mov ah, [number]
        mov al, 04h
        xor bl, bl
        push di
        int 2Dh
        pop di
        cmp al, 04h
        je .list
        mov si, unknown_text
        call put_text
        jmp short .hooks_end
.list:
        push ds
        mov ds, dx
        mov si, bx
        mov cx, 64
.hook:  lodsb
        mov ah, al
        mov al, ' '
        stosb
        mov al, ah
        call put_hex
        mov bx, [si]
        add si, 2
        cmp byte [bx], 0EBh
        jne .bad
        cmp word [bx + 6], 424Bh
        je .good
.bad:   mov al, '!'
        stosb
.good:  cmp ah, 2Dh
        je .list_end
        loop .hook
.list_end:
        pop ds
.hooks_end:
        call put_line_end

        ; the hot keys
        call put_number
        mov si, hotkeys_text
        call put_text
        mov ah, [number]
        mov al, 05h
        push di
        int 2Dh
        pop di
        cmp al, 0FFh
        je .keys
        mov si, none_text
        call put_text
        jmp short .keys_end
.keys:
        push ds
        mov ds, dx
        mov si, bx
        mov al, ' '
        stosb
        lodsb
        call put_hex
        lodsb
        mov cl, al
        xor ch, ch
        jcxz .keys_done
.key:   mov al, ' '
        stosb
        lodsb
        call put_hex
        mov al, ' '
        stosb
        lodsw
        call put_word
        mov al, ' '
        stosb
        lodsw
        call put_word
        mov al, ' '
        stosb
        lodsb
        call put_hex
        loop .key
.keys_done:
        pop ds
.keys_end:
        call put_line_end

        ; the private entry point
        call put_number
        mov si, entry_text
        call put_text
        mov ah, [number]
        mov al, 01h
        push di
        int 2Dh
        pop di
        mov si, yes_text
        cmp al, 0FFh
        je .entry
        mov si, none_text
.entry: call put_text
        call put_line_end
        mov [out_at], di
        ret

put_number:
        mov al, [cs:number]
        call put_hex
        mov al, ' '
        stosb
        ret

put_printable:
        cmp al, 20h
        jb .odd
        cmp al, 7Eh
        jbe .put
.odd:   mov al, '?'
.put:   mov [es:di], al
        inc di
        ret

put_word:
        push ax
        mov al, ah
        call put_hex
        pop ax
put_hex:
        push ax
        push cx
        mov cl, 4
        mov ah, al
        shr al, cl
        call .digit
        mov al, ah
        and al, 0Fh
        call .digit
        pop cx
        pop ax
        ret
.digit: add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:   mov [es:di], al
        inc di
        ret

put_text:
        lodsb
        test al, al
        jz .done
        stosb
        jmp short put_text
.done:  ret

put_line_end:
        mov ax, 0A0Dh
        stosw
        ret

; A hex digit in AL, either case, as its value.
hex_digit:
        cmp al, '9'
        jbe .digit
        and al, 0DFh
        sub al, 'A' - 10 - '0'
.digit: sub al, '0'
        ret

function        db 0
product         db '        '
name            db 'AMIS.TXT', 0
hooks_text      db 'hooks', 0
unknown_text    db ' unknown', 0
hotkeys_text    db 'hotkeys', 0
entry_text      db 'entry', 0
none_text       db ' none', 0
yes_text        db ' yes', 0
number          db 0
out_at          dw text
text:
