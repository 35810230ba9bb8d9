; /K: INT 10h. A set-mode call (AH = 00h) goes to the BIOS first; after one
; into a colour text mode (0 to 3) the kept colours go back into the DAC
; registers that the new mode's palette registers name, and the blink state
; and the border a palette file set come back (KeptBlink, KeptBorder). Every other mode is
; left as the BIOS set it: mode 7 is monochrome (its palette registers send
; the 16 attributes to three grey levels), and there QEMU's video BIOS, which
; resets the attribute controller's flip-flop at 3DAh only, turns the
; picture off with every palette register read. The caller gets the BIOS's
; registers and its own flags back, as from the BIOS. Every other call
; costs three instructions.

bits 16
cpu 8086

%include "app/extras.inc"

global Int10KeepHandler, PrevInt10Keep, KeepingColours
extern KeptColours, KeptBlink, KeptBorder

section .data.PrevInt10Keep progbits alloc noexec write align=2
PrevInt10Keep: dd 0
KeepMode:      db 0
; /K in force: INT 10h taken (set at start-up; the service's query reports it).
KeepingColours: db 0

section .text.resident.Int10KeepHandler progbits alloc exec nowrite align=1
Int10KeepHandler:
        test ah, ah
        jz .set_mode
        jmp far [cs:PrevInt10Keep]
.set_mode:
        mov [cs:KeepMode], al
        pushf
        call far [cs:PrevInt10Keep]
        push ax
        push bx
        push cx
        push dx
        push si
        mov al, [cs:KeepMode]
        and al, 7Fh                     ; bit 7: keep the screen's contents
        cmp al, 3
        ja .done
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
        RESTORE_EXTRAS [cs:PrevInt10Keep], [cs:KeptBlink], [cs:KeptBorder]
.done:
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
