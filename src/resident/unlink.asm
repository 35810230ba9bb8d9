; ChainUnlink, the unload's walk along an interrupt's chain: from the vector
; through the handlers of programs loaded later that carry the sharing
; header (a short jump, EBh, the next handler at +2, 424Bh at +6) to our
; handler, which is then taken out of the chain where it is reached from.
; The vector is read and written through DOS (functions 35h and 25h).
;
;   bool ChainUnlink(uint8 interrupt, uint16 handler, uint8 change,
;                    FarPointer next)        (KOVA_STACK_ARGS)
;
; True when the chain leads to `handler` (in our segment) so, or reaches
; another handler of ours first (a slot numbered higher, on the same
; interrupt, stands in front: it is taken out first). With `change` not 0
; and the chain so, what led to `handler` leads to `next` from then on: the
; vector, or a header's field in one store. False: a
; handler without the header stands in between; nothing is changed.

bits 16
cpu 386

global ChainUnlink

section .text.resident.ChainUnlink progbits alloc exec nowrite align=1
ChainUnlink:
        push ebx
        push esi
        push edi
        push es
        ; [esp+18] interrupt, [esp+22] handler, [esp+26] change, [esp+30] next
        mov al, [esp+18]
        mov ah, 35h
        int 21h
        mov si, bx                      ; ES:SI where the vector leads
        xor bx, bx
        mov fs, bx                      ; FS 0: what leads on is the vector
        mov di, cs
        mov cx, 64                      ; a chain that loops ends here
        jmp short .look
.walk:
        les si, [fs:bx]                 ; where the header at FS:BX-2 leads
.look:
        mov ax, es
        cmp ax, di
        jne .foreign
        cmp si, [esp+22]
        jne .yes                        ; ours, standing in front
        cmp byte [esp+26], 0
        je .yes
        mov ax, fs
        test ax, ax
        jnz .header
        mov al, [esp+18]
        mov ah, 25h
        push ds
        lds dx, [esp+32]
        int 21h
        pop ds
        jmp short .yes
.header:
        mov eax, [esp+30]
        mov [fs:bx], eax
.yes:
        mov eax, 1
        jmp short .done
.foreign:
        cmp byte [es:si], 0EBh
        jne .no
        cmp word [es:si + 6], 424Bh
        jne .no
        lea bx, [si + 2]
        mov fs, ax
        loop .walk
.no:
        xor eax, eax
.done:
        pop es
        pop edi
        pop esi
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
