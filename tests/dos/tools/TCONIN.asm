; Waits for console input in the three ways of DOS: a line by function 0Ah,
; then one character by 01h, then one by 08h, each after a cue on the screen
; ("0A?", "01?", "08?"). Every Ctrl-C DOS serves on the way calls its INT 23h
; handler, which counts and lets DOS go on. At the end CONIN.TXT holds
;   LINE|C|C|N
; (the line read, the two characters, N the Ctrl-C count as a digit), CR LF.
; With the tail B it first turns DOS's break checking on, and adds |B, the
; break checking at the end (0 off, 1 on). 8086 code.
        cpu 8086
        org 100h
        mov dx, on_break
        mov ax, 2523h
        int 21h
        mov si, 81h
.tail:  lodsb
        cmp al, ' '
        je .tail
        or al, 20h
        cmp al, 'b'
        jne .asked
        mov ax, 3301h
        mov dl, 1
        int 21h
        mov [break_asked], dl
.asked:

        mov dx, cue_0a
        call cue
        mov dx, line
        mov ah, 0Ah
        int 21h
        mov dx, cue_01
        call cue
        mov ah, 01h
        int 21h
        mov [char_01], al
        mov dx, cue_08
        call cue
        mov ah, 08h
        int 21h
        mov [char_08], al

        ; LINE|C|C|N (|B) CR LF, built after the line read.
        mov di, line + 2
        mov al, [line + 1]
        xor ah, ah
        add di, ax
        mov al, '|'
        stosb
        mov al, [char_01]
        stosb
        mov al, '|'
        stosb
        mov al, [char_08]
        stosb
        mov al, '|'
        stosb
        mov al, [breaks]
        add al, '0'
        stosb
        cmp byte [break_asked], 0
        je .ended
        mov al, '|'
        stosb
        mov ax, 3300h
        int 21h
        mov al, dl
        add al, '0'
        stosb
.ended:
        mov ax, 0A0Dh
        stosw
        mov dx, name
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc fail
        mov bx, ax
        mov cx, di
        mov dx, line + 2
        sub cx, dx
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; DX: a cue, shown on a new line.
cue:    mov ah, 09h
        int 21h
        ret

on_break:
        inc byte [cs:breaks]
        iret

name    db 'CONIN.TXT', 0
cue_0a  db 13, 10, '0A?$'
cue_01  db 13, 10, '01?$'
cue_08  db 13, 10, '08?$'
breaks  db 0
break_asked db 0
char_01 db 0
char_08 db 0
line    db 40, 0
        times 48 db 0
