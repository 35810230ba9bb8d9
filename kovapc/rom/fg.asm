; Foreground programs of the emulated PC, one source for four: KIND 0 waits
; in INT 16h function 00h, KIND 1 in function 10h, KIND 2 runs long disk calls
; and looks for keys between them, KIND 3 sets mode 13h and waits in 00h.
; Every key word read is handed to the bench; the bench ends the program by
; putting the key word FFFFh in the BIOS buffer after asking it to stop.

%include "traps.inc"

        bits 16
        org 100h

start:
%if KIND == 3
        mov ax, 0013h
        int 10h
%endif
        TRAP T_APP_READY
next:
%if KIND == 2
        push cs
        pop es
        mov bx, buffer
        mov ax, 0201h
        mov cx, 0001h
        mov dx, 0080h
        int 13h
        mov ah, 01h
        int 16h
        jz next
        mov ah, 00h
        int 16h
%elif KIND == 1
        mov ah, 10h
        int 16h
%else
        mov ah, 00h
        int 16h
%endif
        TRAP T_APP_KEY          ; zero flag set: asked to stop
        jnz next
%if KIND == 3
        mov ax, 0003h
        int 10h
%endif
        mov ax, 4C00h
        int 21h

buffer:
