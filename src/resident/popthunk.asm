; The one way into resident C++ from another program's context and back: the
; manager's call of a pop-up procedure, and the service entry's unload
; (app/service.asm). Entered from an entry made by KOVA_POPUP_PROCEDURE
; (resident/resident.h) with the C++ function's offset on top of the stack,
; then the far return address and the FarPointer argument. Our C++ is 386 code and the interrupted program may be
; too, so all 32-bit registers and FS/GS are kept; C++ gets DS = ES = SS ours,
; the upper half of ESP zero and DF clear.

bits 16
cpu 386

%include "resident/layout.inc"

global PopupCppEntry
extern EmergencyReturn

%define ER(f) (EmergencyReturn + EmergencyReturnRecord_ %+ f)

section .text.PopupCppEntry progbits alloc exec nowrite align=1
PopupCppEntry:
        push ds
        push es
        push fs
        push gs
        pushad
        mov eax, esp
        shr eax, 16
        push ax                         ; upper half of ESP
        movzx esp, sp
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        ; EmergencyResume below the function comes back here, as if the
        ; function had returned; the enclosing record is kept meanwhile.
        push word [ER(ResumePoint)]
        push word [ER(StackOffset)]
        push word [ER(StackSegment)]
        mov bp, sp
        lea ax, [bp - 4]
        cli
        mov [ER(StackSegment)], ss
        mov [ER(StackOffset)], ax
        mov word [ER(ResumePoint)], .restore
        sti
        ; [bp+6] upper ESP, [bp+8] pushad, [bp+40] gs fs es ds,
        ; [bp+48] function, [bp+50] return address, [bp+54] argument
        push dword [bp + 54]
        movzx ebx, word [bp + 48]
        o32 call ebx
        add sp, 4
.restore:
        cli
        pop word [cs:ER(StackSegment)]
        pop word [cs:ER(StackOffset)]
        pop word [cs:ER(ResumePoint)]
        pop ax
        shl eax, 16
        mov ax, sp
        mov esp, eax
        popad
        pop gs
        pop fs
        pop es
        pop ds
        add sp, 2                       ; the function's offset
        sti
        retf 4

section .note.GNU-stack noalloc noexec nowrite progbits
