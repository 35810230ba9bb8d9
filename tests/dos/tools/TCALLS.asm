; TCALLS HH: what one INT 21h call of function HHh (hex) costs, for a machine
; whose clock counts instructions (QEMU with -icount shift=N). Times 20,000
; calls against the BIOS tick in turns of a three-instruction loop and prints
; "per-tick ticks remain calls": the calls took ticks * per-tick - remain
; turns, the timer interrupts left out. 8086 code.
        cpu 8086
        org 100h
N equ 20000
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        call hexdigit
        mov bl, al
        lodsb
        call hexdigit
        mov cl, 4
        shl bl, cl
        or bl, al
        mov [fn], bl
        mov ax, 40h
        mov es, ax
        call sync
        call spin
        mov [per_tick], dx
        call sync
        mov [start], ax
        mov cx, N
.call:  mov ah, [fn]
        int 21h
        loop .call
        mov ax, [es:6Ch]
        call spin
        mov [remain], dx
        mov ax, [es:6Ch]
        sub ax, [start]
        mov [ticks], ax
        mov ax, [per_tick]
        call dec16
        mov ax, [ticks]
        call dec16
        mov ax, [remain]
        call dec16
        mov ax, N
        call dec16
        mov dx, crlf
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
; waits for the tick to change; AX the new tick
sync:   mov ax, [es:6Ch]
.w:     cmp ax, [es:6Ch]
        je .w
        mov ax, [es:6Ch]
        ret
; counts loops until the tick differs from AX: DX
spin:   xor dx, dx
.s:     inc dx
        cmp ax, [es:6Ch]
        je .s
        ret
hexdigit:
        sub al, '0'
        cmp al, 9
        jbe .d
        and al, 0DFh
        sub al, 7
.d:     ret
dec16:  mov bx, 10
        xor cx, cx
.n:     xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .n
.p:     pop dx
        add dl, '0'
        mov ah, 2
        int 21h
        loop .p
        mov dl, ' '
        mov ah, 2
        int 21h
        ret
crlf    db 13, 10, '$'
fn      db 0
per_tick dw 0
start   dw 0
ticks   dw 0
remain    dw 0
