; The console path in 16-bit code: the console character writer and stream
; handler, serving a recorded Ctrl-Break, and the INT 1Bh handler. Only the
; start-up writes to the console, so all of it lies with the start-up code,
; above the part kept.

bits 16
cpu 386

%include "screen/layout.inc"

extern Screen, Console, screen_locate, screen_place, screen_put_cell_at, screen_scroll, screen_key_check
extern screen_keyboard_bios, screen_video_bios, screen_break_handler
global PutConsoleChar, ConsoleWrite, ServeBreak, CtrlBreakHandler

section .startup_text progbits alloc exec write align=1
; The character AL at the cursor within the text window: CR, LF, backspace
; and bell act, anything else is written; the window scrolls up at its bottom.
put_char:
        push ax
        call screen_locate
        pop ax
        cmp al, 13
        je .cr
        cmp al, 8
        je .backspace
        cmp al, 7
        je .bell
        cmp al, 10
        je .lf
        push dx
        call screen_put_cell_at
        pop dx
        inc dl
        cmp dl, [Screen+ScreenState_TextWindow+WindowRect_Right]
        jbe .place
        mov dl, [Screen+ScreenState_TextWindow+WindowRect_Left]
.lf:
        inc dh
        cmp dh, [Screen+ScreenState_TextWindow+WindowRect_Bottom]
        jbe .place
        mov dh, [Screen+ScreenState_TextWindow+WindowRect_Bottom]
        push dx
        mov ax, 0x0601
        mov bh, [Screen+ScreenState_CurrentAttribute]
        mov cx, [Screen+ScreenState_TextWindow]
        mov dx, [Screen+ScreenState_TextWindow+2]
        call screen_scroll
        pop dx
.place:
        jmp screen_place
.cr:
        mov dl, [Screen+ScreenState_TextWindow+WindowRect_Left]
        jmp short .place
.backspace:
        cmp dl, [Screen+ScreenState_TextWindow+WindowRect_Left]
        je .done
        dec dl
        jmp short .place
.bell:
        mov ax, 0x0E07
        xor bx, bx
        jmp screen_video_bios
.done:
        ret

section .startup_text progbits alloc exec write align=1
; PutConsoleChar(char ch)
PutConsoleChar:
        push ebx
        call put_char
        pop ebx
        o32 ret

section .startup_text progbits alloc exec write align=1
; uint16 ConsoleWrite(TextStream& t): the stream's buffer to the screen, then
; a recorded Ctrl-Break served.
ConsoleWrite:
        push ebx
        push esi
        xchg si, ax
        xor cx, cx
        xchg cx, [si+TextStream_BufPos]
        mov si, [si+TextStream_BufPtr]
        jcxz .served
.next:
        lodsb
        push cx
        call put_char
        pop cx
        loop .next
.served:
        call serve_break
        xor eax, eax
        pop esi
        pop ebx
        o32 ret

section .startup_text progbits alloc exec write align=1
; ServeBreak(): after a Ctrl-Break, the waiting keys dropped, "^C" and a new
; line shown, and the program's Ctrl-C handler (INT 23h) called.
ServeBreak:
        push ebx
        call serve_break
        pop ebx
        o32 ret
serve_break:
        cmp byte [Console+ConsoleState_BreakPending], 0
        je .done
.drain:
        call screen_key_check
        jz .echo
        xor ax, ax
        call screen_keyboard_bios
        jmp short .drain
.echo:
        mov eax, 0x0A0D435E     ; "^C", CR, LF
.put:
        push eax
        call put_char
        pop eax
        shr eax, 8
        jnz .put
        xor bx, bx
        xor cx, cx
        xor dx, dx
        call screen_break_handler
.done:
        ret

section .startup_text progbits alloc exec write align=1
cpu 8086
CtrlBreakHandler:
        push ax
        mov al, [cs:Console+ConsoleState_BreakEnabled]
        mov [cs:Console+ConsoleState_BreakPending], al
        pop ax
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
