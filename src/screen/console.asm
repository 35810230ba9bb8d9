; The resident console path in 16-bit code: BIOS calls through the vector
; table, the cursor, the cell at the cursor, scrolling, the console character
; writer and stream handler, serving a recorded Ctrl-Break and the keyboard.
;
; C++ calls these by their C++ names (screen/names.inc) with its arguments in
; EAX, EDX, ECX (then the stack); each keeps EBX, ESI, EDI, EBP, DS and ES.
; The near helpers (lower-case names) change AX, BX, CX, DX and FS unless
; they say otherwise, and set the registers the BIOS function they call reads.

bits 16
cpu 386

%include "screen/console.inc"
%include "screen/names.inc"

extern Screen, Console, screen_retrace_wait
global screen_video_bios, screen_keyboard_bios, screen_locate, screen_place
global ScrollRegion, PlaceCursor, LocateCursor, PutCellAtCursor, ProgramCursor
global PutConsoleChar, ConsoleWrite, ServeBreak
global KeyWaiting, IdleUntilKey, ReadKeyWord
global SetWindow, ClearWindow
global ReadCursorShape, ReadCursorPosition, SaveCursor, RestoreCursor, SetCursorShape, GotoScreenXY

; ---- BIOS calls ------------------------------------------------------------------

section .text.ScreenBios progbits alloc exec nowrite align=1
; Enter an interrupt handler as an INT instruction does but through the vector
; table (flags pushed, interrupts off, far call), with DS = ES = BP = 0 as
; CallInterrupt leaves them. AX, BX, CX, DX and the flags come back as the
; handler left them.
screen_video_bios:
        push edi
        mov di, 0x10*4
via_table:
        push esi
        push ebp
        push ds
        push es
        xor bp, bp
        mov ds, bp
        mov es, bp
        pushf
        cli
        call far [di]
        cld
        pop es
        pop ds
        pop ebp
        pop esi
        pop edi
        ret
screen_keyboard_bios:
        push edi
        mov di, 0x16*4
        jmp short via_table
dos_idle:
        push edi
        mov di, 0x28*4
        jmp short via_table
break_handler:
        push edi
        mov di, 0x23*4
        jmp short via_table

; ---- cursor ----------------------------------------------------------------------

section .text.screen_locate progbits alloc exec nowrite align=1
; DH, DL: 0-based row and column of the cursor of the active page.
screen_locate:
        mov bh, [Screen+ScreenActivePage]
        cmp byte [Screen+ScreenWriteDirect], 0
        je .bios
        movzx ebx, bh
        push word 0x40
        pop fs
        mov dx, [fs:0x50+ebx*2]
        ret
.bios:
        mov ax, 0x0300
        jmp screen_video_bios

section .text.LocateCursor progbits alloc exec nowrite align=1
; LocateCursor(uint8& row, uint8& col)
LocateCursor:
        push ebx
        push eax
        push edx
        call screen_locate
        pop ebx
        mov [bx], dl
        pop ebx
        mov [bx], dh
        pop ebx
        o32 ret

section .text.screen_place progbits alloc exec nowrite align=1
; The cursor of the active page to row DH, column DL (0-based).
screen_place:
        cmp byte [Screen+ScreenWriteDirect], 0
        jne program_cursor
        mov ax, 0x0200
        mov bh, [Screen+ScreenActivePage]
        jmp screen_video_bios

section .text.PlaceCursor progbits alloc exec nowrite align=1
; PlaceCursor(uint8 row, uint8 col)
PlaceCursor:
        push ebx
        mov dh, al
        call screen_place
        pop ebx
        o32 ret

section .text.ProgramCursor progbits alloc exec nowrite align=1
; ProgramCursor(uint8 row, uint8 col), 0-based, arguments on the stack: the
; position word of the active page in the BIOS data area, then the CRT
; controller's cursor address (registers 0Eh and 0Fh), each port write
; followed by a short pause.
ProgramCursor:
        mov dh, [esp+4]
        mov dl, [esp+8]
        push ebx
        call program_cursor
        pop ebx
        o32 ret

section .text.program_cursor progbits alloc exec nowrite align=1
; Near form: DH row, DL column.
program_cursor:
        push word 0x40
        pop fs
        movzx ebx, byte [Screen+ScreenActivePage]
        mov [fs:0x50+ebx*2], dx
        mov al, dh
        mul byte [Screen+ScreenColumnsField]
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

section .text.ReadCursorShape progbits alloc exec nowrite align=1
; CursorShape ReadCursorShape()
ReadCursorShape:
        push ebx
        call read_shape
        movzx eax, cx
        pop ebx
        o32 ret
; CX: the shape of the active page's cursor.
read_shape:
        mov ax, 0x0300
        mov bh, [Screen+ScreenActivePage]
        jmp screen_video_bios

section .text.ReadCursorPosition progbits alloc exec nowrite align=1
; CursorPosition ReadCursorPosition()
ReadCursorPosition:
        push ebx
        call read_position
        movzx eax, dx
        pop ebx
        o32 ret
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
        jmp screen_video_bios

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

section .text.GotoScreenXY progbits alloc exec nowrite align=1
; GotoScreenXY(uint8 x, uint8 y), 1-based
GotoScreenXY:
        push ebx
        mov dh, dl
        mov dl, al
        dec dl
        dec dh
        call screen_place
        pop ebx
        o32 ret

; ---- cells and scrolling -----------------------------------------------------------

section .text.put_cell progbits alloc exec nowrite align=1
; The character AL in the current attribute at the cursor: in video memory
; while writing directly in a text mode, else by the BIOS (INT 10h AH=09h).
put_cell:
        push ax
        call screen_locate
        pop ax
; The same with DH, DL the cursor's row and column as screen_locate gave them.
put_cell_at:
        mov ah, [Screen+ScreenCurrentAttribute]
        cmp byte [Screen+ScreenWriteDirect], 0
        je .bios
        cmp byte [Screen+ScreenInTextMode], 0
        je .bios
        xchg cx, ax
        mov al, dh
        mul byte [Screen+ScreenColumnsField]
        mov dh, 0
        add ax, dx
        add ax, ax
        xchg bx, ax
        mov fs, [Screen+ScreenVideoSegment]
        cmp byte [Screen+ScreenAvoidSnow], 0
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
        mov bh, [Screen+ScreenActivePage]
        mov cx, 1
        jmp screen_video_bios

section .text.PutCellAtCursor progbits alloc exec nowrite align=1
; PutCellAtCursor(char ch)
PutCellAtCursor:
        push ebx
        call put_cell
        pop ebx
        o32 ret

section .text.scroll progbits alloc exec nowrite align=1
; INT 10h AH (06h up, 07h down), AL lines, BH attribute, CH/CL top/left,
; DH/DL bottom/right. Not every BIOS blanks the rectangle when asked for more
; lines than it has: then AL 0 asks for the blank.
scroll:
        mov bl, dh
        sub bl, ch
        inc bl
        cmp al, bl
        jbe .lines_set
        mov al, 0
.lines_set:
        mov bl, 0
        jmp screen_video_bios

section .text.ScrollRegion progbits alloc exec nowrite align=1
; ScrollRegion(bool up, uint8 lines, uint8 attr, uint8 top, uint8 left,
; uint8 bottom, uint8 right)
ScrollRegion:
        push ebx
        ; [esp+8] top, [esp+12] left, [esp+16] bottom, [esp+20] right
        cmp al, 1
        mov ah, 0x06
        adc ah, 0
        mov al, dl
        mov bh, cl
        mov ch, [esp+8]
        mov cl, [esp+12]
        mov dh, [esp+16]
        mov dl, [esp+20]
        call scroll
        pop ebx
        o32 ret

; ---- windows -------------------------------------------------------------------------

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
        cmp dl, [Screen+ScreenColumnsField]
        jae .done
        cmp dh, [Screen+ScreenLastRow]
        ja .done
        mov [Screen+ScreenTextWindow], ax
        mov [Screen+ScreenTextWindow+2], dx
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
        mov bh, [Screen+ScreenCurrentAttribute]
        mov cx, [Screen+ScreenTextWindow]
        mov dx, [Screen+ScreenTextWindow+2]
        call scroll
        mov dx, [Screen+ScreenTextWindow]
        call screen_place
        pop ebx
        o32 ret

; ---- the console -----------------------------------------------------------------------

section .text.put_char progbits alloc exec nowrite align=1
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
        call put_cell_at
        pop dx
        inc dl
        cmp dl, [Screen+ScreenTextWindow+WindowRight]
        jbe .place
        mov dl, [Screen+ScreenTextWindow+WindowLeft]
.lf:
        inc dh
        cmp dh, [Screen+ScreenTextWindow+WindowBottom]
        jbe .place
        mov dh, [Screen+ScreenTextWindow+WindowBottom]
        push dx
        mov ax, 0x0601
        mov bh, [Screen+ScreenCurrentAttribute]
        mov cx, [Screen+ScreenTextWindow]
        mov dx, [Screen+ScreenTextWindow+2]
        call scroll
        pop dx
.place:
        jmp screen_place
.cr:
        mov dl, [Screen+ScreenTextWindow+WindowLeft]
        jmp short .place
.backspace:
        cmp dl, [Screen+ScreenTextWindow+WindowLeft]
        je .done
        dec dl
        jmp short .place
.bell:
        mov ax, 0x0E07
        xor bx, bx
        jmp screen_video_bios
.done:
        ret

section .text.PutConsoleChar progbits alloc exec nowrite align=1
; PutConsoleChar(char ch)
PutConsoleChar:
        push ebx
        call put_char
        pop ebx
        o32 ret

section .text.ConsoleWrite progbits alloc exec nowrite align=1
; uint16 ConsoleWrite(TextStream& t): the stream's buffer to the screen, then
; a recorded Ctrl-Break served.
ConsoleWrite:
        push ebx
        push esi
        xchg si, ax
        xor cx, cx
        xchg cx, [si+StreamBufPos]
        mov si, [si+StreamBufPtr]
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

section .text.ServeBreak progbits alloc exec nowrite align=1
; ServeBreak(): after a Ctrl-Break, the waiting keys dropped, "^C" and a new
; line shown, and the program's Ctrl-C handler (INT 23h) called.
ServeBreak:
        push ebx
        call serve_break
        pop ebx
        o32 ret
serve_break:
        cmp byte [Console+ConsoleBreakPending], 0
        je .done
.drain:
        call key_check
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
        call break_handler
.done:
        ret

; ---- keyboard ------------------------------------------------------------------------

section .text.key_check progbits alloc exec nowrite align=1
; ZF clear when the BIOS has a key waiting (INT 16h AH=01h).
key_check:
        mov ax, 0x0100
        jmp screen_keyboard_bios

section .text.KeyWaiting progbits alloc exec nowrite align=1
; bool KeyWaiting()
KeyWaiting:
        push ebx
        call key_check
        setnz al
        movzx eax, al
        pop ebx
        o32 ret

section .text.IdleUntilKey progbits alloc exec nowrite align=1
; IdleUntilKey(): INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
IdleUntilKey:
        push ebx
        call idle_until_key
        pop ebx
        o32 ret
idle_until_key:
        xor ax, ax
        call dos_idle
        call key_check
        jz idle_until_key
        ret

section .text.ReadKeyWord progbits alloc exec nowrite align=1
; uint16 ReadKeyWord(): the next key, scan code high.
ReadKeyWord:
        push ebx
        call idle_until_key
        xor ax, ax
        call screen_keyboard_bios
        movzx eax, ax
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
