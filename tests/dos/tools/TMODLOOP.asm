; Stays resident as a module whose chain does not end: its INT 16h handler
; answers the module query (AX=F0F0h: AX=0F0Fh, ES:DI its first record), and
; the records' Older links go round. The command tail picks the loop:
;   1  the first record is its own Older
;   2  two records point at each other (the default)
;   3  first -> second -> third -> second: the loop misses the first
; Any other call goes on to the INT 16h handler found. 8086 code.
        cpu 8086
        org 100h

start:  jmp install

old16   dd 0
; ModuleRecord: Name (far), FormatTag, ServiceEntry (far), Older (far), Newer (far).
first   dw name1, 0, 0400h, service, 0, 0, 0, 0, 0
second  dw name2, 0, 0400h, service, 0, 0, 0, 0, 0
third   dw name3, 0, 0400h, service, 0, 0, 0, 0, 0
name1   db 5, 'LOOP1'
name2   db 5, 'LOOP2'
name3   db 5, 'LOOP3'

int16:  cmp ax, 0F0F0h
        jne pass
        mov ax, 0F0Fh
        push cs
        pop es
        mov di, first
service:
        iret
pass:   jmp far [cs:old16]

resident_end:

; Older of record BX to record SI, both in this segment.
link:   mov [bx+10], si
        mov [bx+12], cs
        ret

install:
        mov ax, cs
        mov [first+2], ax
        mov [first+8], ax
        mov [second+2], ax
        mov [second+8], ax
        mov [third+2], ax
        mov [third+8], ax
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        cmp al, '1'
        jne not_self
        mov bx, first
        mov si, first
        call link
        jmp hook
not_self:
        cmp al, '3'
        jne pair
        mov bx, first
        mov si, second
        call link
        mov bx, second
        mov si, third
        call link
        mov bx, third
        mov si, second
        call link
        jmp hook
pair:   mov bx, first
        mov si, second
        call link
        mov bx, second
        mov si, first
        call link
hook:   mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16+2], es
        mov dx, int16
        mov ax, 2516h
        int 21h
        mov dx, (resident_end - start + 100h + 15) / 16
        mov ax, 3100h
        int 21h
