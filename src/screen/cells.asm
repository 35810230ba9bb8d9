; The cell writers the editor draws with, in 16-bit code: WriteAt, the
; retrace wait and the copy of a rectangle between the screen and a buffer.

bits 16
cpu 386

%include "screen/console.inc"

extern Screen, MoveCells
global WaitRetrace, WriteAt, CopyRegion

section .text.WaitRetrace progbits alloc exec nowrite align=1
; Waits for the start of a horizontal retrace, or returns at once inside a
; vertical one. Near entry: DX = 3DAh, AL changed.
retrace_wait:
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
        call retrace_wait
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
        call retrace_wait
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

section .note.GNU-stack noalloc noexec nowrite progbits
