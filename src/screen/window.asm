; Windows and frames in 16-bit code: the text window set and cleared, the
; BIOS scroll, the copy of a rectangle between the screen and a buffer and
; the frame.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen, FrameChars, MoveCells, WriteAt, screen_place, dos_int10
global SetWindow, ClearWindow, CopyRegion, DrawFrame, screen_scroll

section .text.screen_scroll progbits alloc exec nowrite align=1
; INT 10h AH (06h up, 07h down), AL lines, BH attribute, CH/CL top/left,
; DH/DL bottom/right. Not every BIOS blanks the rectangle when asked for more
; lines than it has: then AL 0 asks for the blank.
screen_scroll:
        mov bl, dh
        sub bl, ch
        inc bl
        cmp al, bl
        jbe .lines_set
        mov al, 0
.lines_set:
        mov bl, 0
        jmp dos_int10

section .text.SetWindow progbits alloc exec nowrite align=1
; SetWindow(uint8 x1, uint8 y1, uint8 x2, uint8 y2), 1-based: an impossible
; window changes nothing; a new one takes the cursor to its corner.
SetWindow:
        push ebx
        ; [esp+8] y2
        mov ah, dl
        mov dl, cl
        mov dh, [esp+8]
        dec al
        dec ah
        dec dl
        dec dh
        cmp ah, dh
        ja .done
        cmp al, dl
        ja .done
        cmp dl, [Screen+ScreenState_ScreenColumns]
        jae .done
        cmp dh, [Screen+ScreenState_LastRow]
        ja .done
        mov [Screen+ScreenState_TextWindow], ax
        mov [Screen+ScreenState_TextWindow+2], dx
        xchg dx, ax
        call screen_place
.done:
        pop ebx
        o32 ret

section .text.ClearWindow progbits alloc exec nowrite align=1
; ClearWindow(): blanks the window in the current attribute, cursor to its corner.
ClearWindow:
        push ebx
        mov ax, 0x0600
        mov bh, [Screen+ScreenState_CurrentAttribute]
        mov cx, [Screen+ScreenState_TextWindow]
        mov dx, [Screen+ScreenState_TextWindow+2]
        call screen_scroll
        mov dx, [Screen+ScreenState_TextWindow]
        call screen_place
        pop ebx
        o32 ret

section .text.CopyRegion progbits alloc exec nowrite align=1
; CopyRegion(uint8 x1, uint8 y1, uint8 x2, uint8 y2, FarPointer cells, bool toScreen):
; row after row through MoveCells.
CopyRegion:
        push ebx
        push esi
        push edi
        ; [esp+16] x1, [esp+20] y1, [esp+24] x2, [esp+28] y2, [esp+32] cells, [esp+36] toScreen
        mov bl, [esp+28]
        sub bl, [esp+20]
        jb .done
        inc bl                  ; rows (0 stands for 256 and cannot occur on a screen)
        movzx ax, byte [esp+20]
        dec ax
        mul word [Screen+ScreenState_ScreenColumns]
        movzx si, byte [esp+16]
        dec si
        add si, ax
        add si, si              ; SI: offset of the screen cell (y1, x1)
        movzx edi, byte [esp+24]
        sub di, [esp+16]
        inc di                  ; DI: width in cells
.row:
        push edi                ; count
        mov ax, [Screen+ScreenState_VideoSegment]
        shl eax, 16
        mov ax, si              ; EAX: the screen row
        mov edx, [esp+36]       ; EDX: the buffer row
        cmp byte [esp+40], 0
        je .to_buffer
        xchg eax, edx
.to_buffer:
        push edx                ; dest
        push eax                ; source
        call dword MoveCells
        add esp, 12
        mov ax, [Screen+ScreenState_ScreenColumns]
        add ax, ax
        add si, ax
        mov ax, di
        add ax, ax
        add [esp+32], ax        ; next buffer row
        dec bl
        jnz .row
.done:
        pop edi
        pop esi
        pop ebx
        o32 ret

section .text.DrawFrame progbits alloc exec nowrite align=1
; DrawFrame(uint8 x1, y1, x2, y2, frameAttr, titleAttr, const CountedString& title):
; the top line, the sides, the bottom line, then the title centred over the top.
; Frames are 2 to 80 columns wide.
%define W       byte [bp+81]
%define X1      byte [bp+104]
%define Y1      byte [bp+108]
%define X2      byte [bp+112]
%define Y2      byte [bp+116]
%define ATTR    byte [bp+120]
%define TITLE   word [bp+128]
DrawFrame:
        push ebp
        push ebx
        push esi
        push edi
        sub esp, 84             ; [0..80] the line, [81] its width, [82..83] a side
        mov ebp, esp
        mov cl, X2
        sub cl, X1
        inc cl
        mov W, cl
        mov [bp], cl
        movzx cx, cl
        lea di, [bp+1]
        mov al, [FrameChars+4]
        rep stosb
        movzx si, W
        mov al, [FrameChars+0]
        mov [bp+1], al
        mov al, [FrameChars+2]
        mov [bp+si], al
        mov al, Y1
        call .line
        mov byte [bp+82], 1
        mov al, [FrameChars+5]
        mov [bp+83], al
        mov bl, Y1
.side:
        inc bl
        cmp bl, Y2
        jae .bottom
        push dword [bp+120]     ; ATTR's slot: WriteAt reads the low byte only
        push dword [bp+104]     ; X1's
        push ebx                ; the row in BL
        lea eax, [bp+82]
        push eax
        call dword WriteAt
        mov al, X2              ; our WriteAt leaves its arguments as they were
        mov [esp+8], al
        call dword WriteAt
        add esp, 16
        jmp short .side
.bottom:
        movzx si, W
        mov al, [FrameChars+1]
        mov [bp+1], al
        mov al, [FrameChars+3]
        mov [bp+si], al
        mov al, Y2
        call .line
        mov si, TITLE
        lodsb
        movzx cx, al
        jcxz .done
        movzx ax, W
        sub ax, 2
        jbe .done
        cmp cx, ax
        jbe .fits
        mov cx, ax
.fits:
        mov [bp], cl
        lea di, [bp+1]
        mov dl, W
        sub dl, cl
        shr dl, 1
        add dl, X1
        rep movsb
        push dword [bp+124]     ; TATTR's slot
        push edx                ; the column in DL
        push dword [bp+108]     ; Y1's
        push ebp
        call dword WriteAt
        add esp, 16
.done:
        add esp, 84
        pop edi
        pop esi
        pop ebx
        pop ebp
        o32 ret

; The line in ATTR at row AL, column X1.
.line:
        push dword [bp+120]     ; ATTR's slot
        push dword [bp+104]     ; X1's
        push eax                ; the row in AL
        push ebp
        call dword WriteAt
        add esp, 16
        ret

section .note.GNU-stack noalloc noexec nowrite progbits
