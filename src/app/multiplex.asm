; KOVA on the multiplex interrupt (INT 2Dh), on the number it found free at
; start-up (app/multiplex.cpp). AH = that number, AL = the function:
;
;   00h install check: AL = FFh, CX = the version, DX:DI = AmisSignature
;   01h private entry: AL = FFh, DX:BX = KovaServiceEntry (app/service.asm)
;   02h uninstall:     the unload of KOVA /U; AL = FFh unloaded, 01h refused
;                      (nothing changed), 05h busy in the window: try later
;   03h pop-up:        the hot key's request; AL = 02h raised (the window
;                      opens at the next safe moment), 03h already requested
;                      or open, 01h pop-ups are off
;   04h hooks:         AL = 04h, DX:BX = AmisHookList
;   05h hot keys:      AL = FFh, DX:BX = AmisHotKeys
;
; Any other function: AL = 00h. Another multiplex number goes on down the
; chain. Registers not named come back as they were.

bits 16
cpu 8086

%include "resident/layout.inc"
%include "app/layout.inc"
%include "app/amis.inc"

global Int2DHandler, PrevInt2D, AmisNumber, AmisVersion, AmisSignature, AmisHookList
extern ManagerState, PopupTable, KovaServiceEntry, KovaServiceUnload

%define MS(f) (ManagerState + ManagerStateRecord_ %+ f)
%define EDITOR_BUSY (PopupTable + PopupTableRecord_Busy + EditorSlot - 1)

section .data.AmisSignature progbits alloc noexec write align=2
PrevInt2D:     dd 0
AmisVersion:   dw 0
AmisNumber:    db 0
AmisSignature: db AmisMakerProduct, 'Palette Changer', 0
; Checked before the BIOS's INT 09h: Ctrl and the right Shift, neither the
; left Shift nor an Alt; the key swallowed.
AmisHotKeys:   db 01h, 1, 19h
               dw 0005h, 0A0Ah
               db 0

; Interrupt number and handler, a line for every vector held, in the order
; of the vector slots, which ends with INT 2Dh's: the start-up fills it in
; from the slots taken (app/multiplex.cpp).
section .bss.AmisHookList nobits alloc noexec write align=1
AmisHookList: resb AmisHookLines * 3

section .text.resident.Int2DHandler progbits alloc exec nowrite align=1
Int2DHandler:
        cmp ah, [cs:AmisNumber]
        je .ours
        jmp far [cs:PrevInt2D]
.ours:
        cmp al, 1
        jb .check
        je .entry
        cmp al, 3
        jb .uninstall
        je .popup
        cmp al, 5
        ja .none
        mov bx, AmisHookList
        jb .here                        ; 04h: AL stays 04h
        mov bx, AmisHotKeys
.yes:
        mov al, 0FFh
.here:
        mov dx, cs
        iret
.none:
        mov al, 0
.done:
        iret
.check:
        mov cx, [cs:AmisVersion]
        mov di, AmisSignature
        jmp short .yes
.entry:
        mov bx, KovaServiceEntry
        jmp short .yes

.uninstall:
        ; KovaServiceEntry's unload, past the checks a later copy's call
        ; passes; it keeps every register but AX.
        pushf
        push cs
        call KovaServiceUnload
        cmp al, ServiceRefused
        je .done                        ; 01h: refused
        mov al, 05h
        ja .done                        ; busy
        mov al, 0FFh
        iret

.popup:
        ; As Int09Handler does for the hot key.
        cli
        mov al, 01h
        cmp byte [cs:MS(PopupsEnabled)], 1
        jne .done
        mov al, 03h
        cmp byte [cs:EDITOR_BUSY], 0
        jne .done
        mov byte [cs:EDITOR_BUSY], 1
        mov byte [cs:MS(RequestedSlot)], EditorSlot
        push word [cs:MS(RequestTicks)]
        pop word [cs:MS(PopupRequest)]
        mov al, 02h
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
