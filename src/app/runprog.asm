; KOVA /R: DOS's EXEC of the program, and the Ctrl-C handler KOVA keeps while
; it runs. Start-up code: it lies in the part of the block KOVA keeps while
; the program runs, and goes when KOVA ends.

bits 16
cpu 386

global ExecProgram, RunBreakHandler, RunBreakPrevious

section .startup_data progbits alloc noexec write align=2
; The INT 23h handler found at start-up, where a Ctrl-C of the program goes.
RunBreakPrevious: dd 0
exec_sp:          dd 0
exec_ss:          dw 0
child_running:    db 0

; A Ctrl-C while the program runs is the program's: it goes on to the handler
; found at start-up, as if KOVA were not there. One while KOVA itself runs is
; ignored (the DOS call is made again), so that KOVA always gets to put the
; colours back.
section .startup_text progbits alloc exec nowrite align=1
RunBreakHandler:
        cmp byte [cs:child_running], 0
        je .ignore
        jmp far [cs:RunBreakPrevious]
.ignore:
        iret

; ExecProgram(const char* path, const void* block): DOS function 4B00h with
; DS:DX = path and ES:BX = block. Returns 0 when the program ran, else DOS's
; error code. DOS 2.x keeps no register but CS:IP across it: the stack and
; the segments are put back from here.
ExecProgram:
        push ebx
        push esi
        push edi
        push ebp
        push ds
        push es
        ; [esp+24] path, [esp+28] block
        mov dx, [esp+24]
        mov bx, [esp+28]
        mov [cs:exec_sp], esp
        mov [cs:exec_ss], ss
        mov ax, 4B00h
        mov byte [cs:child_running], 1
        int 21h
        mov byte [cs:child_running], 0
        cli
        mov ss, [cs:exec_ss]
        mov esp, [cs:exec_sp]
        sti
        cld
        jc .failed
        xor ax, ax
.failed:
        movzx eax, ax
        pop es
        pop ds
        pop ebp
        pop edi
        pop esi
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
