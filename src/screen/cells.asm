; The cell writers the editor draws with, in 16-bit code: WriteAt, the
; retrace wait, the copy of a rectangle between the screen and a buffer and
; the frame.

bits 16
cpu 386

%include "screen/console.inc"

extern Screen, MoveCells, FrameChars
global WaitRetrace, WriteAt, CopyRegion, DrawFrame, screen_retrace_wait

section .text.WaitRetrace progbits alloc exec nowrite align=1
; Waits for the start of a horizontal retrace, or returns at once inside a
; vertical one. Near entry: DX = 3DAh, AL changed.
screen_retrace_wait:
        in al, dx
        test al, 8
        jnz .done
.leave:
        test al, 1
        jz .enter
        in al, dx
        test al, 8
        jz .leave
        ret
.enter:
        in al, dx
        test al, 1
        jz .enter
.done:
        ret

WaitRetrace:
        mov dx, 0x3DA
        call screen_retrace_wait
        o32 ret

section .text.WriteAt progbits alloc exec nowrite align=1
; WriteAt(const CountedString& s, uint8 row, uint8 col, uint8 attr)
WriteAt:
        push ebx
        push esi
        push edi
        push es
        ; [esp+18] s, [esp+22] row, [esp+26] col, [esp+30] attr
        movzx ax, byte [esp+22]
        dec ax
        mul word [Screen+ScreenColumnsField]
        movzx di, byte [esp+26]
        dec di
        add di, ax
        add di, di
        mov si, [esp+18]
        lodsb
        movzx cx, al
        jcxz .done
        mov ah, [esp+30]
        mov es, [Screen+ScreenVideoSegment]
        cmp byte [Screen+ScreenAvoidSnow], 0
        je .plain
        cmp byte [Screen+ScreenVideoSegment+1], 0xB8
        jne .plain
        mov dx, 0x3DA
        mov bh, ah
.snowy:
        ; Interrupts are off across one wait and one store only.
        lodsb
        mov bl, al
        cli
        call screen_retrace_wait
        mov ax, bx
        stosw
        sti
        loop .snowy
        jmp short .done
.plain:
        lodsb
        stosw
        loop .plain
.done:
        pop es
        pop edi
        pop esi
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
        mul word [Screen+ScreenColumnsField]
        movzx si, byte [esp+16]
        dec si
        add si, ax
        add si, si              ; SI: offset of the screen cell (y1, x1)
        movzx edi, byte [esp+24]
        sub di, [esp+16]
        inc di                  ; DI: width in cells
.row:
        push edi                ; count
        mov ax, [Screen+ScreenVideoSegment]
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
        mov ax, [Screen+ScreenColumnsField]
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
