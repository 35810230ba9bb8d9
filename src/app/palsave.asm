; F2 in the window: CurrentColours go to the palette file at PalettePath by
; way of a temporary file in the same folder, so that a failed save leaves
; the old file whole. Runs inside the pop-up, whose critical-error handler
; fails the call and records why (PopupCriticalError). In NASM: the same in
; C++ kept 1,100 resident bytes.
;
; SavePaletteFile(CountedString& report): the line for the frame, " Saved "
; and the file's path (its name alone when the path is longer than 30), or
; the reason why not, between blanks.

bits 16
cpu 386

global SavePaletteFile
extern CurrentColours, PalettePath, PopupCriticalError

LineRoom equ 12                         ; "RR GG BB" and CR LF
PathRoom equ 96

section .rodata.SavePaletteFile progbits alloc noexec nowrite align=1
Header:         db "; KOVA palette (F2)", 13, 10
HeaderLength    equ $ - Header
TempName:       db "KOVA$$$.TMP", 0
TempNameLength  equ $ - TempName
Saved:          db "Saved "
SavedLength     equ $ - Saved
DiskFull:       db 9, "Disk full"
WriteProtected: db 15, "Write protected"
NotReady:       db 15, "Drive not ready"
PathMissing:    db 14, "Path not found"
Denied:         db 13, "Access denied"
CannotWrite:    db 16, "Cannot be written"

section .text.SavePaletteFile progbits alloc exec nowrite align=1
SavePaletteFile:
        push ebx
        push esi
        push edi
        push ebp
        sub esp, LineRoom + PathRoom
        mov bp, sp                      ; [bp] a line, [bp + LineRoom] the temporary path
        cld

        ; The temporary file's path: the folder of PalettePath and TempName.
        lea di, [bp + LineRoom]
        mov si, PalettePath
        mov bx, di
.path:
        lodsb
        stosb
        cmp al, '\'
        je .folder
        cmp al, ':'
        jne .next
.folder:
        mov bx, di
.next:
        test al, al
        jnz .path
        mov di, bx
        mov si, TempName
        mov cx, TempNameLength
        rep movsb

        mov byte [PopupCriticalError], 0FFh
        lea dx, [bp + LineRoom]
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
        jae .written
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
        mov cx, di
        sub cx, bp
        mov dx, bp
        jmp short .write
.written:
        mov ah, 3Eh
        int 21h
        jc .failed_remove
        mov dx, PalettePath
        mov ah, 41h
        int 21h
        jnc .rename
        cmp ax, 2                       ; no old file: nothing to replace
        jne .failed_remove
.rename:
        ; The old file is gone by now: if this fails, the colours stay in
        ; the temporary file.
        lea dx, [bp + LineRoom]
        mov di, PalettePath
        mov ah, 56h
        int 21h
        jc .failed
        xor si, si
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
        lea dx, [bp + LineRoom]
        mov ah, 41h
        int 21h
        jmp short .out
.failed:
        call reason
.out:
        add esp, LineRoom + PathRoom
        mov di, [esp + 20]              ; the report
        push di
        inc di
        mov al, ' '
        stosb
        test si, si
        jnz .reason
        mov si, Saved
        mov cx, SavedLength
        rep movsb
        mov si, PalettePath
        mov bx, si
        xor cx, cx
.length:
        lodsb
        test al, al
        jz .measured
        inc cx
        cmp al, '\'
        jne .length
        mov bx, si                      ; the name starts after the last backslash
        jmp short .length
.measured:
        mov si, PalettePath
        cmp cx, 30
        jbe .name
        mov si, bx
.name:
        lodsb
        test al, al
        jz .end
        stosb
        jmp short .name
.reason:
        lodsb
        movzx cx, al
        rep movsb
.end:
        mov al, ' '
        stosb
        pop si
        mov ax, di
        sub ax, si
        dec ax
        mov [si], al
        pop ebp
        pop edi
        pop esi
        pop ebx
        o32 ret

; The reason of a failed call with DOS's error code in AX: a critical error
; the pop-up's handler saw comes first.
reason:
        mov si, WriteProtected
        cmp byte [PopupCriticalError], 0
        je .found
        mov si, NotReady
        cmp byte [PopupCriticalError], 2
        je .found
        mov si, PathMissing
        cmp ax, 3
        je .found
        mov si, Denied
        cmp ax, 5
        je .found
        mov si, CannotWrite
.found:
        ret

section .note.GNU-stack noalloc noexec nowrite progbits
