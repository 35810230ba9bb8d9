; MoveCells(FarPointer source, FarPointer dest, uint16 count): copies screen
; cells between any two addresses. With snow avoidance and a segment in
; B800h..B8FFh each cell waits for a horizontal retrace, interrupts disabled
; across that one wait and move only.
;
; CtrlBreakHandler: the INT 1Bh handler. It only records the break; DS is the
; interrupted program's, so our data is reached through CS.

bits 16
cpu 386

%include "screen/console.inc"

extern Console, Screen
global MoveCells, CtrlBreakHandler

section .text.MoveCells progbits alloc exec nowrite align=1
MoveCells:
        push ebx
        push esi
        push edi
        push ds
        push es
        ; [esp+20] source, [esp+24] dest, [esp+28] count
        movzx ecx, word [esp+28]
        jcxz .done
        mov bl, [Screen+ScreenAvoidSnow]
        lds si, [esp+20]
        les di, [esp+24]
        mov ax, ds
        mov dx, es
        cmp ax, dx
        jne .direction_set
        cmp si, di
        jae .direction_set
        ; An overlapping move upwards starts from the last cell.
        mov dx, cx
        dec dx
        add dx, dx
        add si, dx
        add di, dx
        std
.direction_set:
        test bl, bl
        jz .block
        mov dx, ds
        cmp dh, 0xB8
        je .snow
        mov dx, es
        cmp dh, 0xB8
        jne .block
.snow:
        mov dx, 0x3DA
.cell:
        cli
.in_retrace:
        in al, dx
        test al, 1
        jnz .in_retrace
.wait_retrace:
        in al, dx
        test al, 1
        jz .wait_retrace
        movsw
        sti
        loop .cell
        jmp short .done
.block:
        rep movsw
.done:
        cld
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        o32 ret

section .text.CtrlBreakHandler progbits alloc exec nowrite align=1
cpu 8086
CtrlBreakHandler:
        push ax
        mov al, [cs:Console+ConsoleBreakEnabled]
        mov [cs:Console+ConsoleBreakPending], al
        pop ax
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
