; The cursor of the active page in 16-bit code: where it is and its shape,
; read by the BIOS data area or the BIOS, and put by the CRT controller or
; the BIOS as WriteDirect says.
;
; The near helpers (lower-case names) change AX, BX, CX, DX and FS unless
; they say otherwise, and set the registers the BIOS function they call reads.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen, dos_int10
global SaveCursor, RestoreCursor, SetCursorShape
global screen_locate, screen_place

section .text.screen_locate progbits alloc exec nowrite align=1
; DH, DL: 0-based row and column of the cursor of the active page.
screen_locate:
        mov bh, [Screen+ScreenState_ActivePage]
        cmp byte [Screen+ScreenState_WriteDirect], 0
        je .bios
        movzx ebx, bh
        push word 0x40
        pop fs
        mov dx, [fs:0x50+ebx*2]
        ret
.bios:
        mov ax, 0x0300
        jmp dos_int10

section .text.screen_place progbits alloc exec nowrite align=1
; The cursor of the active page to row DH, column DL (0-based).
screen_place:
        cmp byte [Screen+ScreenState_WriteDirect], 0
        jne program_cursor
        mov ax, 0x0200
        mov bh, [Screen+ScreenState_ActivePage]
        jmp dos_int10

section .text.program_cursor progbits alloc exec nowrite align=1
; Near form: DH row, DL column.
program_cursor:
        push word 0x40
        pop fs
        movzx ebx, byte [Screen+ScreenState_ActivePage]
        mov [fs:0x50+ebx*2], dx
        mov al, dh
        mul byte [Screen+ScreenState_ScreenColumns]
        mov dh, 0
        add ax, dx
        add ax, ax
        add ax, [fs:0x4E]
        shr ax, 1
        mov cx, ax
        mov dx, [fs:0x63]
        mov al, 0x0E
        out dx, al
        jmp short $+2
        inc dx
        mov al, ch
        out dx, al
        jmp short $+2
        dec dx
        mov al, 0x0F
        out dx, al
        jmp short $+2
        inc dx
        mov al, cl
        out dx, al
        jmp short $+2
        ret

section .text.read_shape progbits alloc exec nowrite align=1
; CX: the shape of the active page's cursor.
read_shape:
        mov ax, 0x0300
        mov bh, [Screen+ScreenState_ActivePage]
        jmp dos_int10

section .text.read_position progbits alloc exec nowrite align=1
; DX: the 1-based position, row high.
read_position:
        call screen_locate
        inc dl
        inc dh
        ret

section .text.SaveCursor progbits alloc exec nowrite align=1
; SaveCursor(CursorPosition& position, CursorShape& shape)
SaveCursor:
        push ebx
        push edx
        push eax
        call read_position
        pop ebx
        mov [bx], dx
        call read_shape
        pop ebx
        mov [bx], cx
        pop ebx
        o32 ret

section .text.SetCursorShape progbits alloc exec nowrite align=1
; SetCursorShape(uint8 startLine, uint8 endLine)
SetCursorShape:
        mov ah, al
        mov al, dl
        push ebx
        call set_shape
        pop ebx
        o32 ret
; The shape to AX (start line high).
set_shape:
        xchg cx, ax
        mov ax, 0x0100
        jmp dos_int10

section .text.RestoreCursor progbits alloc exec nowrite align=1
; RestoreCursor(CursorPosition position, CursorShape shape)
RestoreCursor:
        push ebx
        push eax
        xchg ax, dx
        call set_shape
        pop edx
        dec dl
        dec dh
        call screen_place
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
