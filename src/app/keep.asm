; /K: INT 10h. A set-mode call (AH = 00h) into a text mode goes to the BIOS
; first; then the kept colours go back into the DAC registers that the new
; mode's palette registers name. Every other call costs three instructions.

bits 16
cpu 8086

global Int10KeepHandler, PrevInt10Keep
extern KeptColours

section .data.Int10Keep progbits alloc noexec write align=2
PrevInt10Keep: dd 0
KeepMode:      db 0

section .text.resident.Int10KeepHandler progbits alloc exec nowrite align=1
Int10KeepHandler:
        test ah, ah
        jz .set_mode
        jmp far [cs:PrevInt10Keep]
.set_mode:
        mov [cs:KeepMode], al
        pushf
        call far [cs:PrevInt10Keep]
        pushf                           ; the BIOS's flags, for the caller
        push ax
        push bx
        push cx
        push dx
        push si
        mov al, [cs:KeepMode]
        and al, 7Fh                     ; bit 7: keep the screen's contents
        cmp al, 3
        jbe .text
        cmp al, 7
        jne .done
.text:
        xor si, si
.colour:
        mov ax, 1007h                   ; palette register BL into BH
        mov bx, si
        pushf
        call far [cs:PrevInt10Keep]
        mov bl, bh
        xor bh, bh
        mov ax, si
        add ax, si
        add ax, si
        xchg ax, si
        mov dh, [cs:KeptColours + si]
        mov ch, [cs:KeptColours + si + 1]
        mov cl, [cs:KeptColours + si + 2]
        xchg ax, si
        mov ax, 1010h                   ; DAC register BX := DH, CH, CL
        pushf
        call far [cs:PrevInt10Keep]
        inc si
        cmp si, 16
        jb .colour
.done:
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        popf
        retf 2

section .note.GNU-stack noalloc noexec nowrite progbits
