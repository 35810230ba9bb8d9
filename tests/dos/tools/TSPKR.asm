; Stays resident and watches the speaker, for machines on which it cannot be
; heard: on every timer tick it reads port 61h and counts, in the BIOS's
; intra-application area, how often the speaker was found switched on (both
; bits 0 and 1) after being off (word 0040:00F0) and on how many ticks it was
; on (word 0040:00F2). Both start at 0. 8086 code.
        cpu 8086
        org 100h
        jmp install

prev    dd 0
was     db 0

tick:
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        in al, 61h
        and al, 3
        cmp al, 3
        je .on
        mov byte [cs:was], 0
        jmp short .chain
.on:    inc word [0F2h]
        cmp byte [cs:was], 0
        jne .chain
        inc word [0F0h]
        mov byte [cs:was], 1
.chain: pop ds
        pop ax
        jmp far [cs:prev]

install:
        mov ax, 40h
        mov es, ax
        xor ax, ax
        mov [es:0F0h], ax
        mov [es:0F2h], ax
        mov ax, 3508h
        int 21h
        mov [prev], bx
        mov [prev + 2], es
        mov dx, tick
        mov ax, 2508h
        int 21h
        mov dx, (install - $$ + 100h + 15) >> 4
        mov ax, 3100h
        int 21h
