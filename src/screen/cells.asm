; The cell writers the editor draws with, in 16-bit code: the retrace wait,
; WriteAt and the cell copy. With snow avoidance on
; and the video memory at B800h..B8FFh (a CGA's), each cell waits for a
; horizontal retrace with interrupts disabled across that one wait and access.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen
global WriteAt, MoveCells, screen_retrace_wait

section .text.screen_retrace_wait progbits alloc exec nowrite align=1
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
        mul word [Screen+ScreenState_ScreenColumns]
        movzx di, byte [esp+26]
        dec di
        add di, ax
        add di, di
        mov si, [esp+18]
        lodsb
        movzx cx, al
        jcxz .done
        mov ah, [esp+30]
        mov es, [Screen+ScreenState_VideoSegment]
        cmp byte [Screen+ScreenState_AvoidSnow], 0
        je .plain
        cmp byte [Screen+ScreenState_VideoSegment+1], 0xB8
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
        mov bl, [Screen+ScreenState_AvoidSnow]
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

section .note.GNU-stack noalloc noexec nowrite progbits
