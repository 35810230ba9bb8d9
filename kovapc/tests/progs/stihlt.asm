; With a timer tick waiting while interrupts are disabled, STI then HLT: the
; tick comes after the STI's next instruction has begun, so HLT wakes at once.
; Ends with the ticks from before STI until after HLT (1 if the tick waited
; for HLT, 2 if it came in between and HLT slept until the next one).
        org 100h
        mov ax, 40h
        mov es, ax
        sti
        hlt                     ; start just after a tick
        cli
        mov bx, [es:6Ch]
        mov cx, 30000           ; more than a tick with interrupts disabled
.spin:  loop .spin
        sti
        hlt
        mov ax, [es:6Ch]
        sub ax, bx
        mov ah, 4Ch
        int 21h
