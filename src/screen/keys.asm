; Waiting for and reading keys in 16-bit code, by the keyboard BIOS, with
; DOS's idle call while nothing waits.

bits 16
cpu 386

extern screen_keyboard_bios, screen_dos_idle
global IdleUntilKey, ReadKeyWord, screen_key_check

section .text.screen_key_check progbits alloc exec nowrite align=1
; ZF clear when the BIOS has a key waiting (INT 16h AH=01h).
screen_key_check:
        mov ax, 0x0100
        jmp screen_keyboard_bios

; Only the start-up calls the C entry; the pop-up's key wait uses the rest.
section .startup_text progbits alloc exec write align=1
; IdleUntilKey(): INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
IdleUntilKey:
        push ebx
        call idle_until_key
        pop ebx
        o32 ret

section .text.idle_until_key progbits alloc exec nowrite align=1
idle_until_key:
        xor ax, ax
        call screen_dos_idle
        call screen_key_check
        jz idle_until_key
        ret

section .text.ReadKeyWord progbits alloc exec nowrite align=1
; uint16 ReadKeyWord(): the next key, scan code high.
ReadKeyWord:
        push ebx
        call idle_until_key
        xor ax, ax
        call screen_keyboard_bios
        movzx eax, ax
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
