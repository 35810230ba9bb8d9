; Writes STATE.TXT: the 256 interrupt vectors as "NN SSSS:OOOO" lines, then
; the memory chain as "mcb SSSS PARAS OWNER" lines (all hex), from the first
; block (INT 21h 52h) to the one marked Z. 8086 code, so that it runs where
; KOVA refuses to. Ends with errorlevel 2 when the file cannot be written.
        cpu 8086
        org 100h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov [handle], ax

        xor si, si              ; vector number
vector: mov di, line
        mov ax, si
        call hex2
        mov al, ' '
        call putc
        push ds
        xor ax, ax
        mov ds, ax
        mov bx, si
        shl bx, 1
        shl bx, 1
        mov dx, [bx]            ; offset
        mov ax, [bx+2]          ; segment
        pop ds
        call hex4
        mov al, ':'
        call putc
        mov ax, dx
        call hex4
        call flush
        inc si
        cmp si, 256
        jb vector

        mov ah, 52h
        int 21h
        mov bp, [es:bx-2]       ; first memory block
        mov cx, 1000            ; a broken chain ends the list too
block:  mov di, line
        mov al, 'm'
        call putc
        mov al, 'c'
        call putc
        mov al, 'b'
        call putc
        mov al, ' '
        call putc
        mov ax, bp
        call hex4
        mov al, ' '
        call putc
        mov es, bp
        mov ax, [es:3]          ; paragraphs
        call hex4
        mov al, ' '
        call putc
        mov ax, [es:1]          ; owner
        call hex4
        call flush
        mov es, bp
        cmp byte [es:0], 'Z'
        je done
        cmp byte [es:0], 'M'
        jne done
        add bp, [es:3]
        inc bp
        loop block

done:   mov ah, 3Eh
        mov bx, [handle]
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C02h
        int 21h

; Appends CR LF to the text from line to DI and writes it.
flush:  push cx
        push dx
        mov al, 0Dh
        call putc
        mov al, 0Ah
        call putc
        mov cx, di
        sub cx, line
        mov dx, line
        mov bx, [handle]
        mov ah, 40h
        int 21h
        pop dx
        pop cx
        ret

; AX as four hex digits, AL as two, at DS:DI (ES points elsewhere).
hex4:   push ax
        mov al, ah
        call hex2
        pop ax
hex2:   push ax
        push cx
        mov cl, 4
        shr al, cl
        pop cx
        call digit
        pop ax
digit:  and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe putc
        add al, 'A' - '9' - 1
putc:   mov [di], al
        inc di
        ret

name    db 'STATE.TXT', 0
handle  dw 0
line    times 40 db 0
