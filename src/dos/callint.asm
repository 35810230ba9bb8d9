; CallInterrupt(number, RegisterBlock&): the interrupt is entered through the
; vector table (flags pushed, interrupts off, far call of the vector), so a
; call made from a pop-up cannot disturb one it interrupted.
;
; GetVector(number, FarPointer&) and SetVector(number, FarPointer): DOS
; functions 35h and 25h. DOS 1.x has no function 35h: there the vector is
; read from the table itself.

bits 16
cpu 386

global CallInterrupt, GetVector, SetVector
extern KnownDosVersion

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
        mov ax, [si+0]
        mov bx, [si+2]
        mov cx, [si+4]
        mov dx, [si+6]
        mov bp, [si+8]
        mov di, [si+12]
        mov es, [si+16]
        push word [si+14]
        mov si, [si+10]
        pop ds
        pushf
        cli
        call far [ss:esp+2]
        pushf
        push es
        push ds
        push si
        push cs
        pop ds
        mov si, [esp+40]
        mov [si+0], ax
        mov [si+2], bx
        mov [si+4], cx
        mov [si+6], dx
        mov [si+8], bp
        mov [si+12], di
        pop word [si+10]
        pop word [si+14]
        pop word [si+16]
        pop word [si+18]
        add esp, 4
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        pop ebp
        cld
        o32 ret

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
