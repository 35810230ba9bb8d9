; The ROM of the emulated PC: BIOS and DOS entry points, segment F000h.
;
; Everything that must stay interruptible or that issues nested interrupts is
; real code here (timer tick, keyboard interrupt, waiting for a key, disk
; calls that take ticks, DOS console input). The rest traps to the bench's C++
; side with TRAP n. The image starts with a table of entry offsets that the
; bench reads at boot; its order is the RomEntry enumeration in src/rom.h.

%include "traps.inc"

        bits 16
        org 0

rom_table:
        dw (rom_table_end - rom_table - 2) / 2
        dw v08, v09, v10, v13, v16, v11, v12, v14
        dw v15, v17, v1a, viret, virq, virq2, v21, v20
        dw v25, v26, v27, v23, v24, v28, v29, v2f
        dw dos_01, dos_02, dos_06, dos_07, dos_09, dos_0a, dos_0b, dos_40
        dw v05, dos_crit, v00, v06, dos_08, dos_break, dos_0a.break, int21_look
rom_table_end:

; ---------------------------------------------------------------- timer
int08:
        sti                     ; as the PC's BIOS: IRQ0 stays in service until the EOI
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        add word [6Ch], 1
        adc word [6Eh], 0
        cmp word [6Eh], 18h
        jne .same_day
        cmp word [6Ch], 0B0h
        jne .same_day
        mov word [6Ch], 0
        mov word [6Eh], 0
        mov byte [70h], 1
.same_day:
        int 1Ch
        cli
        mov al, 20h
        out 20h, al
        pop ds
        pop ax
        iret

; ---------------------------------------------------------------- keyboard
int09:
        push ax
        in al, 60h
        sti
        TRAP T_KBD_IRQ          ; AH bit 0: Ctrl-Break, bit 1: Print Screen
        push ax
        in al, 61h
        mov ah, al
        or al, 80h
        out 61h, al
        xchg ah, al
        out 61h, al
        pop ax
        test ah, 1
        jz .no_break
        int 1Bh
.no_break:
        test ah, 2
        jz .no_print
        int 05h
.no_print:
        cli
        mov al, 20h
        out 20h, al
        pop ax
        iret

int16:
        sti
        cmp ah, 00h
        je .read
        cmp ah, 10h
        je .read
        TRAP T_KEY_SVC
        iret
.read:
        sti
.again:
        cli
        TRAP T_KEY_READ         ; ZF clear: AX holds the key word
        jnz .got
        sti
        hlt
        jmp .again
.got:
        iret

; ---------------------------------------------------------------- video
int10:
        sti
        TRAP T_VIDEO
        iret

; ---------------------------------------------------------------- disk
; disk_wait: lets CX timer ticks pass with interrupts enabled.
disk_wait:
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        jcxz .done
.tick:
        mov ax, [6Ch]
.same:
        cmp ax, [6Ch]
        jne .next
        hlt
        jmp .same
.next:
        loop .tick
.done:
        pop ds
        pop ax
        ret

int13:
        sti
        push cx
        TRAP T_DISK_BEGIN       ; CX := ticks the call takes
        call disk_wait
        pop cx
        TRAP T_DISK_END         ; AH := 0, carry clear in the caller's flags
        iret

int25:
int26:
        sti
        push cx
        TRAP T_DISK_BEGIN
        call disk_wait
        pop cx
        TRAP T_DISK25_END       ; AX := 0
        clc
        retf                    ; the caller's flags stay on its stack

; ---------------------------------------------------------------- processor faults
; A divide error or an invalid opcode that no program handles stops the
; machine with a message naming the place (AL: the vector).
int00:
        mov al, 00h
        TRAP T_CPU_FAULT
int06:
        mov al, 06h
        TRAP T_CPU_FAULT

; ---------------------------------------------------------------- small services
int05:
        iret
int11:
        TRAP T_INT11
        iret
int12:
        TRAP T_INT12
        iret
int14:
        TRAP T_INT14
        iret
int15:
        TRAP T_INT15
        iret
int17:
        TRAP T_INT17
        iret
int1a:
        TRAP T_INT1A
        iret
iret_only:
        iret
irq_master:
        push ax
        mov al, 20h
        out 20h, al
        pop ax
        iret
irq_slave:
        push ax
        mov al, 20h
        out 0A0h, al
        out 20h, al
        pop ax
        iret

; ---------------------------------------------------------------- DOS
int21:
        sti
        TRAP T_DOS              ; a function done at once falls through
        iret
; int21_look: INT 21h of a kernel that looks for a Ctrl-C through the
; keyboard services on entry to a function (FreeDOS's does, with function
; 11h): inside DOS, InDOS raised (T_DOS_LOOK, zero flag clear when the
; function looks), then the function as int21 does it. What the look finds
; is DOS's C++ side's to judge, from the same BIOS buffer.
int21_look:
        sti
        TRAP T_DOS_LOOK
        jz int21
        push ax
        mov ah, 11h
        int 16h
        pop ax
        TRAP T_DOS_LOOKED       ; InDOS as before the look
        jmp int21
dos_exit:
        TRAP T_DOS_EXIT
        iret
dos_exit_flags:
        TRAP T_DOS_EXIT_FL      ; carry and zero go to the caller's flags
        iret

int20:
        TRAP T_INT20
        iret
int27:
        TRAP T_INT27
        iret
int23:
        TRAP T_INT23
        iret
int24:
        TRAP T_INT24
        iret
int29:
        call con_out
        iret

; con_out: AL to the screen through the BIOS teletype on the active page.
con_out:
        push ax
        push bx
        push ds
        mov bx, 40h
        mov ds, bx
        mov bh, [62h]
        mov bl, 07h
        pop ds
        mov ah, 0Eh
        int 10h
        pop bx
        pop ax
        ret

; con_wait: waits for a key as DOS does (idle call, then a look at the
; keyboard), returns the key word in AX.
con_wait:
        int 28h
        mov ah, 1
        int 16h
        jz con_wait
        mov ah, 0
        int 16h
        ret

; con_wait_break: con_wait for the functions that serve a Ctrl-C (01h, 08h,
; 0Ah); carry set, nothing read, when a break is to be served first.
con_wait_break:
        TRAP T_BREAK_POLL       ; zero flag clear: a break is waiting
        jnz .break
        int 28h
        mov ah, 1
        int 16h
        jz con_wait_break
        TRAP T_BREAK_POLL
        jnz .break
        mov ah, 0
        int 16h
        clc
        ret
.break:
        stc
        ret

; dos_break: DOS serves a Ctrl-C in the call the registers still describe,
; under its INT 21h frame: "^C" and a new line, the keys waiting dropped and
; the BIOS's break flag cleared, InDOS lowered (T_BREAK), then INT 23h. A
; handler that returns with carry clear (IRET) has DOS make the call again;
; carry set ends the program.
dos_break:
        TRAP T_BREAK
        clc
        int 23h
        jnc int21
        TRAP T_INT23

dos_01:
        push bx
        mov bh, ah
        call con_wait_break
        jc .break
        or al, al
        jz .no_echo
        call con_out
.no_echo:
        mov ah, bh
        pop bx
        jmp dos_exit
.break:
        mov ah, bh
        pop bx
        jmp dos_break

dos_02:
        push ax
        mov al, dl
        call con_out
        pop ax
        mov al, dl
        jmp dos_exit

dos_06:
        cmp dl, 0FFh
        jne dos_02              ; output: the same as function 02h
.input:
        push bx
        mov bh, ah
        mov ah, 1
        int 16h
        jz .none
        mov ah, 0
        int 16h
        mov ah, bh
        pop bx
        push ax
        mov al, 1
        or al, al               ; zero flag clear: a character came
        pop ax
        jmp dos_exit_flags
.none:
        xor al, al              ; zero flag set: nothing waiting
        mov ah, bh
        pop bx
        jmp dos_exit_flags

dos_07:
        push bx
        mov bh, ah
        call con_wait
        mov ah, bh
        pop bx
        jmp dos_exit

dos_08:
        push bx
        mov bh, ah
        call con_wait_break
        mov ah, bh
        pop bx
        jnc .read
        jmp dos_break
.read:
        jmp dos_exit

dos_09:
        push si
        mov si, dx
.next:
        mov al, [si]
        inc si
        cmp al, '$'
        je .end
        call con_out
        jmp .next
.end:
        pop si
        jmp dos_exit

dos_0a:
        push ax
        push bx
        push cx
        push si
        mov si, dx
        xor cx, cx
        cmp byte [si], 0
        je .out
.wait:
        TRAP T_INJECT           ; zero flag clear: the whole line was supplied;
        jnz .out                ; a Ctrl-C waiting goes on at .break
        int 28h
        mov ah, 1
        int 16h
        jz .wait
        TRAP T_BREAK_POLL
        jnz .break
        mov ah, 0
        int 16h
        cmp al, 0Dh
        je .enter
        cmp al, 08h
        je .back
        or al, al
        jz .wait
        mov bx, cx
        inc bx
        cmp bl, [si]
        jae .full
        mov bx, cx
        mov [si+bx+2], al
        inc cx
        call con_out
        jmp .wait
.full:
        mov al, 07h
        call con_out
        jmp .wait
.back:
        jcxz .wait
        dec cx
        mov al, 08h
        call con_out
        mov al, ' '
        call con_out
        mov al, 08h
        call con_out
        jmp .wait
.enter:
        mov bx, cx
        mov byte [si+bx+2], 0Dh
        mov [si+1], cl
        mov al, 0Dh
        call con_out
.out:
        pop si
        pop cx
        pop bx
        pop ax
        jmp dos_exit
.break:
        pop si
        pop cx
        pop bx
        pop ax
        jmp dos_break

dos_0b:
        push bx
        mov bh, ah
        mov ah, 1
        int 16h
        mov al, 0
        jz .none
        mov al, 0FFh
.none:
        mov ah, bh
        pop bx
        jmp dos_exit

dos_40:
        push cx
        push si
        mov si, dx
        jcxz .end
.next:
        mov al, [si]
        inc si
        call con_out
        loop .next
.end:
        pop si
        pop cx
        mov ax, cx
        clc
        jmp dos_exit_flags

; dos_crit: a critical error of the function in progress (a file on an empty
; floppy drive): DOS raises its critical-error flag and asks INT 24h.
; Under the handler's frame lie the caller's AX BX CX DX SI DI BP DS ES and
; its INT 21h frame, as DOS leaves them.
dos_crit:
        push es
        push ds
        push bp
        push di
        push si
        push dx
        push cx
        push bx
        push ax
        TRAP T_CRIT_BEGIN       ; AH, AL, DI, BP:SI as INT 24h gets them
        int 24h
        TRAP T_CRIT_END         ; AL: ignore, retry, abort or fail
        pop ax
        pop bx
        pop cx
        pop dx
        pop si
        pop di
        pop bp
        pop ds
        pop es
        TRAP T_CRIT_RESULT      ; the function's result, a retry or the end of the program
        jmp dos_exit

; ---------------------------------------------------------------- fixed entry points
%macro AT 1
        times (%1) - ($ - $$) db 0
%endmacro

        AT 0D000h               ; DOS
v20:    jmp int20
        AT 0D004h
v21:    jmp int21
        AT 0D008h
v23:    jmp int23
        AT 0D00Ch
v24:    jmp int24
        AT 0D010h
v25:    jmp int25
        AT 0D014h
v26:    jmp int26
        AT 0D018h
v27:    jmp int27
        AT 0D01Ch
v28:    jmp iret_only
        AT 0D020h
v29:    jmp int29
        AT 0D024h
v2f:    jmp iret_only

        AT 0E100h               ; processor faults, second interrupt controller
v00:    jmp int00
        AT 0E104h
v06:    jmp int06
        AT 0E108h
virq2:  jmp irq_slave
        AT 0E739h
v14:    jmp int14
        AT 0E82Eh
v16:    jmp int16
        AT 0E987h
v09:    jmp int09
        AT 0EC59h
v13:    jmp int13
        AT 0EFD2h
v17:    jmp int17
        AT 0F065h
v10:    jmp int10
        AT 0F841h
v12:    jmp int12
        AT 0F84Dh
v11:    jmp int11
        AT 0F859h
v15:    jmp int15
        AT 0FE6Eh
v1a:    jmp int1a
        AT 0FEA5h
v08:    jmp int08
        AT 0FF23h
virq:   jmp irq_master
        AT 0FF53h
viret:  iret
v05:    jmp int05
        AT 0FFF5h
        db '01/01/92'
        AT 0FFFEh
        db 0FCh                 ; model: AT
