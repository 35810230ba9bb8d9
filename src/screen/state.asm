; The resident part of reading the display's description in 16-bit code, for
; the pop-up (RefreshScreenState) and, through the near helpers, the kit:
; the video mode and memory, the adapter and its rows, and the text window
; that covers the whole screen. No DOS call: safe inside a pop-up.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen, dos_int10
global RefreshScreenState, ResetWindow, screen_read_mode, screen_detect_adapter

section .text.screen_read_mode progbits alloc exec nowrite align=1
; AL: the BIOS mode (bit 7, keep memory, dropped); also the column count's
; low byte, the active page, the video segment and whether the mode is a text
; mode. Changes AX, BX, CX, DX, FS.
screen_read_mode:
        mov ax, 0x0F00
        call dos_int10
        and al, 0x7F
        mov [Screen+ScreenState_VideoMode], al
        mov [Screen+ScreenState_ScreenColumns], ah
        mov [Screen+ScreenState_ActivePage], bh
        mov byte [Screen+ScreenState_InTextMode], 1
        mov dx, 0xB000
        cmp al, ModeMono
        je .segment
        push word 0x40
        pop fs
        mov dx, [fs:0x4E]       ; the page's offset in video memory
        shr dx, 4
        add dx, 0xB800
        cmp al, 3
        jbe .segment
        mov byte [Screen+ScreenState_InTextMode], 0
.segment:
        mov [Screen+ScreenState_VideoSegment], dx
        mov byte [Screen+ScreenState_ShadowBufferActive], 0
        ret

section .text.screen_detect_adapter progbits alloc exec nowrite align=1
; VGA when the BIOS has function 1Ch, MCGA when it then answers function 12h
; BL=32h, else EGA; the EGA information (function 12h BL=10h) gives the rows
; and the 8x8 font, and its absence or a monitor that does not fit the mode
; leaves a monochrome or colour adapter. Changes AX, BX, CX, DX, FS.
screen_detect_adapter:
        mov word [Screen+ScreenState_LastRow], 24
        and byte [Screen+ScreenState_VideoMode+1], 0xFE      ; Font8x8 off
        mov byte [Screen+ScreenState_AdapterType], AdapterVga
        mov ax, 0x1C00
        xor bx, bx
        mov cx, 0xFFFF
        xor dx, dx
        call dos_int10
        cmp al, 0x1C
        je .ega_info
        mov byte [Screen+ScreenState_AdapterType], AdapterMcga
        mov ax, 0x1200
        mov bx, 0x0032
        xor cx, cx
        call dos_int10
        cmp al, 0x12
        je .done
        mov byte [Screen+ScreenState_AdapterType], AdapterEga
.ega_info:
        mov ax, 0x1200
        mov bx, 0xFF10
        mov cx, 0xFFFF
        call dos_int10
        cmp byte [Screen+ScreenState_VideoMode], ModeMono
        sete al                 ; AL: a monochrome mode
        inc cx
        jz .no_info             ; CX untouched: no EGA BIOS
        cmp bh, al              ; BH 0 colour, 1 monochrome monitor
        jne .no_info
        push word 0x40
        pop fs
        movzx ax, byte [fs:0x84]
        mov [Screen+ScreenState_LastRow], ax
        cmp al, 42
        je .font8x8
        cmp al, 49
        jne .done
.font8x8:
        or byte [Screen+ScreenState_VideoMode+1], 1
.done:
        ret
.no_info:
        cmp byte [Screen+ScreenState_AdapterType], AdapterEga
        jne .done
        xor al, 1               ; monochrome: AdapterMono, else AdapterCga
        mov [Screen+ScreenState_AdapterType], al
        ret

section .text.RefreshScreenState progbits alloc exec nowrite align=1
; RefreshScreenState(): mode and adapter read again, snow avoided only on a
; CGA whose ROM is not known to be snow-free, the window the whole screen.
RefreshScreenState:
        push ebx
        call screen_read_mode
        call screen_detect_adapter
        mov al, [Screen+ScreenState_SnowFreeRom]
        xor al, 1
        cmp byte [Screen+ScreenState_AdapterType], AdapterCga
        je .snow_set
        mov al, 0
.snow_set:
        mov [Screen+ScreenState_AvoidSnow], al
        pop ebx
        ; on into ResetWindow
; ResetWindow(): the text window is the whole screen.
ResetWindow:
        mov al, [Screen+ScreenState_ScreenColumns]
        dec al
        mov ah, [Screen+ScreenState_LastRow]
        shl eax, 16
        mov [Screen+ScreenState_TextWindow], eax
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
