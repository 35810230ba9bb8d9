; The cell writers the editor draws with, in 16-bit code: the retrace wait,
; WriteAt, the cell copy and the cell at the cursor. With snow avoidance on
; and the video memory at B800h..B8FFh (a CGA's), each cell waits for a
; horizontal retrace with interrupts disabled across that one wait and access.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen, screen_locate, screen_video_bios
global WaitRetrace, WriteAt, MoveCells, PutCellAtCursor, screen_retrace_wait, screen_put_cell_at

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

; Only the start-up calls the C entry.
section .startup_text progbits alloc exec write align=1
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

; Only the console writes single cells: start-up code, not kept.
section .startup_text progbits alloc exec write align=1
; The character AL in the current attribute at the cursor: in video memory
; while writing directly in a text mode, else by the BIOS (INT 10h AH=09h).
put_cell:
        push ax
        call screen_locate
        pop ax
; The same with DH, DL the cursor's row and column as screen_locate gave them.
screen_put_cell_at:
        mov ah, [Screen+ScreenState_CurrentAttribute]
        cmp byte [Screen+ScreenState_WriteDirect], 0
        je .bios
        cmp byte [Screen+ScreenState_InTextMode], 0
        je .bios
        xchg cx, ax
        mov al, dh
        mul byte [Screen+ScreenState_ScreenColumns]
        mov dh, 0
        add ax, dx
        add ax, ax
        xchg bx, ax
        mov fs, [Screen+ScreenState_VideoSegment]
        cmp byte [Screen+ScreenState_AvoidSnow], 0
        je .store
        ; Interrupts are off across the one wait and the store only.
        mov dx, 0x3DA
        cli
        call screen_retrace_wait
        mov [fs:bx], cx
        sti
        ret
.store:
        mov [fs:bx], cx
        ret
.bios:
        mov bl, ah
        mov ah, 0x09
        mov bh, [Screen+ScreenState_ActivePage]
        mov cx, 1
        jmp screen_video_bios

section .text.PutCellAtCursor progbits alloc exec nowrite align=1
; PutCellAtCursor(char ch)
PutCellAtCursor:
        push ebx
        call put_cell
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
