; Waiting for and reading keys in 16-bit code, by the keyboard BIOS, with
; DOS's idle call while nothing waits.

bits 16
cpu 386

extern dos_int16, dos_int28
global ReadKeyWord, screen_key_check, screen_idle_until_key

section .text.screen_key_check progbits alloc exec nowrite align=1
; ZF clear when the BIOS has a key waiting (INT 16h AH=01h).
screen_key_check:
        mov ax, 0x0100
        jmp dos_int16

section .text.screen_idle_until_key progbits alloc exec nowrite align=1
; INT 28h (DOS idle) and INT 16h AH=01h until a key waits. Changes AX, BX,
; CX, DX.
screen_idle_until_key:
        xor ax, ax
        call dos_int28
        call screen_key_check
        jz screen_idle_until_key
        ret

section .text.ReadKeyWord progbits alloc exec nowrite align=1
; uint16 ReadKeyWord(): the next key, scan code high.
ReadKeyWord:
        push ebx
        call screen_idle_until_key
        xor ax, ax
        call dos_int16
        movzx eax, ax
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
