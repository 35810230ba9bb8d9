; The one way the program issues a BIOS or DOS interrupt from C++ or NASM:
; through the vector table, as an INT instruction does (flags pushed,
; interrupts off, far call of the vector), never by patching an instruction,
; so that a call made from a pop-up cannot disturb one it interrupted.
;
; CallInterrupt(number, RegisterBlock&) is the face for C++: every register
; of the block in, every register back. The register-level entries are the
; face for NASM (near calls): AX, BX, CX and DX go to the handler and come
; back as it left them, with its flags; SI, DI, BP, DS and ES are kept, and
; the handler sees DS = ES = BP = 0, as CallInterrupt passes a zeroed block.
;
;   dos_int10  the video BIOS        dos_int16  the keyboard BIOS
;   dos_int28   DOS idle              dos_int23   Ctrl-C (start-up only)
;
; GetVector(number, FarPointer&) and SetVector(number, FarPointer): DOS
; functions 35h and 25h. DOS 1.x has no function 35h: there the vector is
; read from the table itself.

bits 16
cpu 386

%include "dos/layout.inc"

global CallInterrupt, GetVector, SetVector
global dos_int10, dos_int16, dos_int28, dos_int23
extern KnownDosVersion

; The call of a vector as INT makes it: the operand is the vector's far
; pointer, in memory.
%macro INTERRUPT_THROUGH 1
        pushf
        cli
        call far %1
%endmacro

section .text.CallInterrupt progbits alloc exec nowrite align=1
CallInterrupt:
        push ebp
        push ebx
        push esi
        push edi
        push ds
        push es
        ; [esp+24] number, [esp+28] block
        movzx ebx, byte [esp+24]
        shl bx, 2
        xor ax, ax
        mov es, ax
        push dword [es:bx]              ; the vector, at [esp]
        mov si, [esp+32]
        mov ax, [si+RegisterBlock_AX]
        mov bx, [si+RegisterBlock_BX]
        mov cx, [si+RegisterBlock_CX]
        mov dx, [si+RegisterBlock_DX]
        mov bp, [si+RegisterBlock_BP]
        mov di, [si+RegisterBlock_DI]
        mov es, [si+RegisterBlock_ES]
        push word [si+RegisterBlock_DS]
        mov si, [si+RegisterBlock_SI]
        pop ds
        INTERRUPT_THROUGH [ss:esp+2]
        pushf
        push es
        push ds
        push si
        push cs
        pop ds
        mov si, [esp+40]
        mov [si+RegisterBlock_AX], ax
        mov [si+RegisterBlock_BX], bx
        mov [si+RegisterBlock_CX], cx
        mov [si+RegisterBlock_DX], dx
        mov [si+RegisterBlock_BP], bp
        mov [si+RegisterBlock_DI], di
        pop word [si+RegisterBlock_SI]
        pop word [si+RegisterBlock_DS]
        pop word [si+RegisterBlock_ES]
        pop word [si+RegisterBlock_Flags]
        add esp, 4
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        pop ebp
        cld
        o32 ret

section .text.dos_int10 progbits alloc exec nowrite align=1
dos_int10:
        push edi
        mov di, 0x10*4
through_table:
        push esi
        push ebp
        push ds
        push es
        xor bp, bp
        mov ds, bp
        mov es, bp
        INTERRUPT_THROUGH [di]
        cld
        pop es
        pop ds
        pop ebp
        pop esi
        pop edi
        ret
dos_int16:
        push edi
        mov di, 0x16*4
        jmp short through_table
dos_int28:
        push edi
        mov di, 0x28*4
        jmp short through_table
; Only the console's Ctrl-Break service raises INT 23h.
section .startup_text progbits alloc exec write align=1
dos_int23:
        push edi
        mov di, 0x23*4
        jmp through_table

section .text.GetVector progbits alloc exec nowrite align=1
GetVector:
        push ebx
        push es
        ; [esp+10] number, [esp+14] the variable
        mov al, [esp+10]
        mov edx, [esp+14]
        cmp word [KnownDosVersion], 0x0200
        jb .from_table
        mov ah, 0x35
        int 0x21
        mov [edx], bx
        mov [edx+2], es
        jmp short .done
.from_table:
        movzx ebx, al
        xor ax, ax
        mov es, ax
        mov eax, [es:ebx*4]
        mov [edx], eax
.done:
        pop es
        pop ebx
        o32 ret

section .text.SetVector progbits alloc exec nowrite align=1
SetVector:
        push ds
        ; [esp+6] number, [esp+10] offset, [esp+12] segment
        mov al, [esp+6]
        mov ah, 0x25
        mov dx, [esp+10]
        mov ds, [esp+12]
        int 0x21
        pop ds
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
