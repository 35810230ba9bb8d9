; F2 in the window: CurrentColours go to the palette file at PalettePath.
; A file that is there is replaced by way of a temporary file in the same
; folder, so that a failed save leaves it whole: the same name with a digit
; for its last character (MY.PA0 to MY.PA9), the first that no file has, and
; only what F2 created is ever deleted. A file not there yet is written
; under its own name. A device (NUL, PRN, ...) is refused before anything is
; created. Runs inside the pop-up, whose critical-error handler fails the
; call and records why (PopupCriticalError). In NASM: the same in C++ kept
; 1,100 resident bytes. After the colours come the lines "blink off" and
; "border N" where the screen differs from the standard in them. KOVA /S
; saves with it too, at start-up.
;
; SavePaletteFile, called near by the editor with DI = the report, a
; CountedString of up to 60 characters: " Saved " and the file's path (its
; name alone when the path is longer than 30), or the reason why not,
; between blanks. Changes every general register but SP; the editor keeps
; nothing in them across the call.

bits 16
cpu 386

%include "app/layout.inc"

global SavePaletteFile, app_read_extras
extern CurrentColours, PaletteRegisters, PalettePath, PopupCriticalError

LineRoom equ 24                         ; "RR GG BB", or the two extra lines
; The temporary path is PalettePath with another last character: PathRoom
; (app/layout.def) holds it, as it holds PalettePath.
Made     equ LineRoom + PathRoom        ; the name F2 created: a word
Frame    equ Made + 2

; A counted string, its length counted by the assembler.
%macro counted 1
        db %%end - %%start
%%start:
        db %1
%%end:
%endmacro

section .rodata.SavePaletteFile progbits alloc noexec nowrite align=1
Header:         db "; KOVA palette (F2)", 13, 10
HeaderLength    equ $ - Header
BlinkOff:       db "blink off", 13, 10
BlinkOffLength  equ $ - BlinkOff
BorderWord:     db "border "
BorderWordLength equ $ - BorderWord
Saved:          counted "Saved "        ; the only text that ends in a blank
DiskFull:       counted "Disk full"
IsDevice:       counted "Is a device"
; A failed call's reason by DOS's error code: the codes, then the texts in
; the opposite order behind the one for any other code.
ReasonCodes:    db 03h, 05h, 13h, 15h
ReasonCount     equ $ - ReasonCodes
Reasons:        counted "Cannot be written"
                counted "Drive not ready"
                counted "Write protected"
                counted "Access denied"
                counted "Path not found"

section .text.SavePaletteFile progbits alloc exec nowrite align=1
SavePaletteFile:
        push di
        sub sp, Frame
        mov bp, sp                      ; [bp] a line, [bp + LineRoom] the temporary path
        cld
        mov byte [PopupCriticalError], 0FFh

        ; What the name stands for now.
        mov dx, PalettePath
        mov ax, 3D00h
        int 21h
        jc .absent
        xchg bx, ax
        mov ax, 4400h
        int 21h
        mov ah, 3Eh
        int 21h
        test dl, 80h
        jz .there
        mov si, IsDevice
        jmp short .to_out
.absent:
        cmp ax, 2
        je .create
.there:
        lea di, [bp + LineRoom]
        mov si, PalettePath
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        mov byte [di - 2], '0'
.try:
        lea dx, [bp + LineRoom]
        mov ax, 4300h                   ; is a file of that name there?
        int 21h
        jc .free
        inc byte [di - 2]
        cmp byte [di - 2], '9'
        jbe .try
        mov al, 0                       ; all ten there: "Cannot be written"
.failed:
        call reason
.to_out:
        jmp .out
.free:
        cmp ax, 2
        jne .failed

.create:
        mov [bp + Made], dx
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc .failed
        mov bx, ax
        ; The header, then a line "R G B" for each colour, written as it is
        ; made: the pop-up's stack has no room for the whole text.
        mov dx, Header
        mov cx, HeaderLength
        mov si, CurrentColours
.write:
        mov ah, 40h
        int 21h
        jc .write_failed
        cmp ax, cx
        jb .full
        cmp si, CurrentColours + 48
        ja .written
        je .extras
        mov di, bp
        mov dh, 3
.value:
        lodsb
        aam                             ; AH tens, AL units
        test ah, ah
        jz .units
        xchg al, ah
        add al, '0'
        stosb
        xchg al, ah
.units:
        add al, '0'
        stosb
        mov al, ' '
        stosb
        dec dh
        jnz .value
        mov word [di - 1], 0A0Dh        ; CR LF for the last blank
        inc di
        jmp short .line
.extras:
        inc si                          ; the next write is the last
        mov di, bp
        call extras
.line:
        mov cx, di
        sub cx, bp                      ; none: a write of nothing at the end
        mov dx, bp
        jmp short .write
.written:
        mov ah, 3Eh
        int 21h
        jc .failed_remove
        mov dx, PalettePath
        cmp [bp + Made], dx
        je .saved                       ; written under its own name
        mov ah, 41h
        int 21h
        jc .failed_remove
        ; The old file is gone by now: if this fails, the colours stay in
        ; the temporary file.
        mov dx, [bp + Made]
        mov di, PalettePath
        mov ah, 56h
        int 21h
        jc .failed
.saved:
        mov si, Saved
        jmp short .out

.full:
        mov si, DiskFull
        jmp short .close_remove
.write_failed:
        call reason
.close_remove:
        mov ah, 3Eh
        int 21h
        jmp short .remove
.failed_remove:
        call reason
.remove:
        mov dx, [bp + Made]
        mov ah, 41h
        int 21h
.out:
        add sp, Frame
        pop di
        push di
        inc di
        mov al, ' '
        stosb
        lodsb
        movzx cx, al
        rep movsb
        cmp byte [di - 1], ' '
        jne .end
        ; Saved: the path, or the name alone when the path is long.
        mov si, PalettePath
        mov bx, si
.length:
        lodsb
        test al, al
        jz .measured
        cmp al, '\'
        jne .length
        mov bx, si                      ; the name starts after the last backslash
        jmp short .length
.measured:
        cmp si, PalettePath + 30 + 1    ; SI is past the zero
        mov si, PalettePath
        jbe .name
        mov si, bx
.name:
        lodsb
        stosb
        test al, al
        jnz .name
        dec di
.end:
        mov al, ' '
        stosb
        pop si
        mov ax, di
        sub ax, si
        dec ax
        mov [si], al
        ret

; The lines after the colours, at DI, DI then past them: "blink off" when
; the attribute's top bit gives bright backgrounds, "border N" when the
; overscan register names the palette register of colour N, 1 to 15
; (PaletteRegisters, as read for the colours). Keeps BX and SI.
extras:
        push bx
        push si
        call app_read_extras
        test ah, 8
        jnz .border
        mov si, BlinkOff
        mov cx, BlinkOffLength
        rep movsb
.border:
        movzx ax, bh
        push di
        mov di, PaletteRegisters
        mov cx, 16
        repne scasw
        pop di
        jne .done                       ; none of the 16 colours
        mov ax, 15
        sub ax, cx                      ; the colour
        jz .done                        ; colour 0: the standard border
        mov si, BorderWord
        mov cx, BorderWordLength
        rep movsb
        aam                             ; AH tens, AL units
        test ah, ah
        jz .units
        mov byte [di], '1'
        inc di
.units:
        add al, '0'
        mov ah, 13
        stosw
        mov al, 10
        stosb
.done:
        pop si
        pop bx
        ret

; The blink state and the border as the card has them: AH := the attribute
; controller's mode control register, 10h (bit 3 set: the attribute's top
; bit blinks; clear: bright backgrounds), BH := the overscan register. F2,
; KOVA /S and KOVA /R (what it puts back) read them here. Changes AL, DX.
app_read_extras:
        mov ax, 1008h                   ; the overscan register into BH
        int 10h
        mov dx, 3CCh                    ; the status port, 3BAh or 3DAh
        in al, dx
        mov dl, 0BAh
        test al, 1
        jz .mono
        mov dl, 0DAh
.mono:
        push dx
        in al, dx                       ; the flip-flop to the index
        mov dl, 0C0h
        mov al, 30h                     ; register 10h, the picture kept on
        out dx, al
        inc dx
        in al, dx
        pop dx
        xchg ah, al
        in al, dx                       ; the flip-flop back to the index
        ret

; SI := the reason of a failed call, DOS's error code in AL. A critical
; error the pop-up's handler saw comes first, as the error code DOS makes of
; it (13h and up); a general failure is what a drive whose diskette was
; taken out reports.
reason:
        mov ah, [PopupCriticalError]
        add ah, 13h
        jc .code                        ; none seen
        mov al, ah
.code:
        cmp al, 1Fh
        jne .known
        mov al, 15h
.known:
        mov di, ReasonCodes
        mov cx, ReasonCount + 1         ; not found: CX 0, the text for any other code
        repne scasb
        mov si, Reasons
        jcxz .found
.skip:
        lodsb
        cbw
        add si, ax
        loop .skip
.found:
        ret

section .note.GNU-stack noalloc noexec nowrite progbits
