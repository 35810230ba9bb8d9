; Program entry: an 8086-safe processor check, then the start-up's stack, a
; cleared BSS, the fill pattern in the pop-ups' stack and the jump into the
; run-time's C++ start-up. Also the run-time's own handlers on INT 00h, 23h
; and 24h.

bits 16
cpu 8086

extern RtStart, RtDivideError, RtCtrlC
extern __bss_start, __bss_end, __stack_bottom, __stack_top, __startup_stack_top
global _start, RtInt00, RtInt23, RtInt24, RtCritErrResult

; Only the jump stays resident; the rest runs once, above the stack.
section .entry progbits alloc exec nowrite align=1
_start:
        jmp near start_up

section .startup_text progbits alloc exec write align=1
start_up:
        ; On an 8086/8088/80186 flag bits 12-15 cannot be cleared.
        pushf
        pop ax
        and ax, 0x0FFF
        push ax
        popf
        pushf
        pop ax
        and ax, 0xF000
        cmp ax, 0xF000
        je old_cpu
        ; An 80286 has no MOVZX: it raises INT 06h (invalid opcode), whose
        ; handler resumes at old_cpu.
        xor ax, ax
        mov es, ax
        cli
        push word [es:6*4]
        push word [es:6*4+2]
        mov word [es:6*4], invalid_opcode
        mov [es:6*4+2], cs
        sti
        db 0x0F, 0xB6, 0xC0             ; movzx ax, al
        cli
        pop word [es:6*4+2]
        pop word [es:6*4]
        sti
        push cs
        pop es

        ; The image, its data and stacks must lie inside the memory DOS gave.
        mov bx, __startup_stack_top
        add bx, 15
        mov cl, 4
        shr bx, cl
        mov ax, cs
        add ax, bx
        jc no_memory
        cmp ax, [2]
        ja no_memory

cpu 386
        cli
        mov esp, __startup_stack_top
        sti
        cld
        mov di, __bss_start
        mov cx, __bss_end
        sub cx, di
        xor al, al
        rep stosb
        ; The pop-ups' stack is not used before the first pop-up: what is
        ; left of this pattern shows how deep they went.
        mov di, __stack_bottom
        mov cx, __stack_top
        sub cx, di
        mov al, 0xA5                    ; StackFillByte
        rep stosb
        call dword RtStart
.hang:  jmp .hang

cpu 8086
invalid_opcode:
        add sp, 6                       ; the fault's frame
        xor ax, ax
        mov es, ax
        pop word [es:6*4+2]
        pop word [es:6*4]
        sti
old_cpu:
        mov dx, msg_cpu
        jmp fail
no_memory:
        mov dx, msg_memory
fail:  mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

msg_cpu:    db "KOVA requires an 80386 or later processor", 13, 10, "$"
msg_memory: db "Not enough memory", 13, 10, "$"

cpu 386
; Divide error and Ctrl-C both halt through the exit chain. They arrive while
; the program itself runs, on its own stack; going resident gives the vectors
; back, so they live with the start-up code. They set up only what compiled
; C++ assumes: the halt never comes back, so nothing is kept for a return,
; and the run-time lies below the manager's way in (resident/popthunk.asm).
RtInt00:
        mov bx, RtDivideError
        jmp short enter_halt
RtInt23:
        mov bx, RtCtrlC
enter_halt:
        mov ax, cs
        mov ds, ax
        mov es, ax
        movzx esp, sp
        cld
        sti
        movzx ebx, bx
        o32 call ebx
.hang:  jmp .hang

; A critical error fails the call (DOS 3.0 and later) or is ignored (2.x).
RtInt24:
        mov al, [cs:RtCritErrResult]
        iret

RtCritErrResult: db 3

section .note.GNU-stack noalloc noexec nowrite progbits
