; The INT 1Bh handler of the console: a Ctrl-Break is recorded in
; BreakPending, to be served on the console's next write or read. Only the
; start-up takes INT 1Bh, so it lies with the start-up code.

bits 16
cpu 8086

%include "screen/layout.inc"

extern Console
global CtrlBreakHandler

section .startup_text progbits alloc exec write align=1
CtrlBreakHandler:
        push ax
        mov al, [cs:Console+ConsoleState_BreakEnabled]
        mov [cs:Console+ConsoleState_BreakPending], al
        pop ax
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
