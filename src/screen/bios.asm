; The BIOS and DOS calls of the screen's NASM routines, in 16-bit code. Each
; enters its interrupt handler as an INT instruction does but through the
; vector table (flags pushed, interrupts off, far call), with DS = ES = BP = 0
; as CallInterrupt leaves them, so a call from a pop-up cannot disturb one it
; interrupted. AX, BX, CX, DX and the flags come back as the handler left
; them; everything else is kept.

bits 16
cpu 386

global screen_video_bios, screen_keyboard_bios, screen_dos_idle, screen_break_handler

section .text.screen_video_bios progbits alloc exec nowrite align=1
; INT 10h.
screen_video_bios:
        push edi
        mov di, 0x10*4
via_table:
        push esi
        push ebp
        push ds
        push es
        xor bp, bp
        mov ds, bp
        mov es, bp
        pushf
        cli
        call far [di]
        cld
        pop es
        pop ds
        pop ebp
        pop esi
        pop edi
        ret
; INT 16h.
screen_keyboard_bios:
        push edi
        mov di, 0x16*4
        jmp short via_table
; INT 28h.
screen_dos_idle:
        push edi
        mov di, 0x28*4
        jmp short via_table
; INT 23h, for the console's Ctrl-Break service: start-up code.
section .startup_text progbits alloc exec write align=1
screen_break_handler:
        push edi
        mov di, 0x23*4
        jmp via_table

section .note.GNU-stack noalloc noexec nowrite progbits
