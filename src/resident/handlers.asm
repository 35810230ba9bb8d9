; The resident manager's interrupt handlers, the start of a pop-up (TryPopup)
; and the DOS context switch around it, with the state they share.
;
; 8086 instructions only: this code runs inside whatever program is
; interrupted. Every handler is entered with that program's DS; the state is
; reached through CS, which in this one-segment program is also our data
; segment.

bits 16
cpu 8086

%include "resident/layout.inc"

global ManagerState, DosContext, PopupTable, DosPopupActive, EmergencyReturn
global OwnModuleRecord, ModuleAnnounced, ModuleQueryWord, DefaultServiceEntry
global Int05Handler, Int08Handler, Int09Handler, Int10Handler, Int13Handler
global Int14Handler, Int16Handler, Int17Handler, Int25Handler, Int26Handler
global Int28Handler, PopupCriticalErrorHandler, PopupBreakHandler, EmergencyResume
global PopupCriticalError

%define MS(f) (ManagerState + ManagerStateRecord_ %+ f)
%define DC(f) (DosContext + DosContextRecord_ %+ f)
%define PT(f) (PopupTable + PopupTableRecord_ %+ f)
%define ER(f) (EmergencyReturn + EmergencyReturnRecord_ %+ f)
%define BusyLow MS(BusyBits)
%define BusyHigh (MS(BusyBits) + 1)
; A busy bit of resident/layout.def as the mask of its byte.
%define LOW(bit) ((bit) & 0FFh)
%define HIGH(bit) ((bit) >> 8)

; ---- shared state ----------------------------------------------------------------

section .data.ManagerState progbits alloc noexec write align=2
ManagerState:
        times ManagerStateRecord_RequestTicks db 0
        dw 36                                   ; RequestTicks
        times ManagerStateRecord_Dos3OrLater - ManagerStateRecord_PopupRequest db 0
        db 1                                    ; Dos3OrLater
        dw 0                                    ; BusyBits
%if $ - ManagerState != ManagerStateRecord_size
%error ManagerState does not match its layout
%endif

; Where each handler keeps its caller's return address while the previous
; handler runs; its busy bit guarantees one use at a time.
section .bss.Ret08 nobits alloc noexec write align=2
Ret08:  resd 1
Ret09:  resd 1
Ret16:  resd 1
Ret25:  resd 1
Ret26:  resd 1
Ret28:  resd 1

section .bss.DosContext nobits alloc noexec write align=2
DosContext: resb DosContextRecord_size

section .bss.PopupTable nobits alloc noexec write align=2
PopupTable: resb PopupTableRecord_size

section .bss.EmergencyReturn nobits alloc noexec write align=2
EmergencyReturn: resb EmergencyReturnRecord_size

section .bss.OwnModuleRecord nobits alloc noexec write align=2
OwnModuleRecord: resb ModuleRecord_size

section .bss.ModuleAnnounced nobits alloc noexec write align=1
ModuleAnnounced: resb 1
DosPopupActive:  resb 1

section .data.PopupCriticalError progbits alloc noexec write align=1
PopupCriticalError: db 0FFh                     ; none yet

section .data.ModuleQueryWord progbits alloc noexec write align=2
ModuleQueryWord:     dw 0F0F0h
DefaultServiceEntry: db 0CFh                    ; IRET

section .text.resident.BiosDataSeg progbits alloc exec nowrite align=2
BiosDataSeg: dw 0040h

; ---- passing a service on ----------------------------------------------------------

; CALL_PREVIOUS busy-byte, mask, previous, return-cell: the caller's return
; address goes into the cell, the previous handler is far-called with the
; caller's Flags still on the stack, and its result flags are put into a new
; frame. Leaves interrupts disabled and the busy bit clear.
%macro CALL_PREVIOUS 4
        or byte [cs:%1], %2
        pop word [cs:%4]
        pop word [cs:%4+2]
        call far [cs:%3]
        pushf
        cli
        push word [cs:%4+2]
        push word [cs:%4]
        and byte [cs:%1], ~(%2) & 0FFh
%endmacro

; A service that is only watched: busy while the previous handler runs. The
; previous handler is called with a copy of the caller's Flags, and its result
; flags go into the caller's frame: no return cell, 12 bytes less a handler
; than CALL_PREVIOUS and one instruction less. A call that comes in while the
; bit is set is passed straight on, so the bit is cleared only by the call
; that set it.
%macro BUSY_TRACKER 4               ; name, busy byte, mask, previous
section .text.resident.%1 progbits alloc exec nowrite align=1
%1:
        test byte [cs:%2], %3
        jnz %%nested
        or byte [cs:%2], %3
        push bp
        mov bp, sp
        push word [bp+6]                ; the caller's Flags
        call far [cs:%4]
        pushf
        pop word [bp+6]
        pop bp
        and byte [cs:%2], ~(%3) & 0FFh
        iret
%%nested:
        jmp far [cs:%4]
%endmacro

BUSY_TRACKER Int05Handler, BusyLow, LOW(BusyInt05), MS(PrevInt05)
BUSY_TRACKER Int10Handler, BusyLow, LOW(BusyInt10), MS(PrevInt10)
BUSY_TRACKER Int13Handler, BusyLow, LOW(BusyInt13), MS(PrevInt13)
BUSY_TRACKER Int14Handler, BusyLow, LOW(BusyInt14), MS(PrevInt14)
BUSY_TRACKER Int17Handler, BusyLow, LOW(BusyInt17), MS(PrevInt17)

; INT 25h and 26h return by a far return that leaves the caller's Flags word
; on the stack: their previous handler is called with that very word in
; place, and the return address waits in a cell.
%macro BUSY_TRACKER_RETF 5          ; name, busy byte, mask, previous, cell
section .text.resident.%1 progbits alloc exec nowrite align=1
%1:
        cli
        test byte [cs:%2], %3
        jnz %%nested
        CALL_PREVIOUS %2, %3, %4, %5
        iret
%%nested:
        jmp far [cs:%4]
%endmacro

BUSY_TRACKER_RETF Int25Handler, BusyHigh, HIGH(BusyInt25), MS(PrevInt25), Ret25
BUSY_TRACKER_RETF Int26Handler, BusyHigh, HIGH(BusyInt26), MS(PrevInt26), Ret26

; ---- timer ---------------------------------------------------------------------------

section .text.resident.Int08Handler progbits alloc exec nowrite align=1
Int08Handler:
        cmp word [cs:MS(PopupRequest)], 0
        jne .pending
        jmp far [cs:MS(PrevInt08)]
.pending:
        test byte [cs:BusyLow], LOW(BusyInt08)
        jnz .nested
        CALL_PREVIOUS BusyLow, LOW(BusyInt08), MS(PrevInt08), Ret08
        cmp word [cs:MS(PopupRequest)], 0
        je .done
        cmp word [cs:MS(BusyBits)], 0
        jne .count
        jmp TryPopup
.nested:
        ; A tick while the previous one is still being passed on: it is not
        ; passed on, but acknowledged, or no timer or lower interrupt would
        ; come any more.
        push ax
        mov al, 20h
        out 20h, al
        pop ax
.count:
        dec word [cs:MS(PopupRequest)]
        jnz .done
        push bx
        mov bl, [cs:MS(RequestedSlot)]
        xor bh, bh
        mov [cs:PT(Busy) - 1 + bx], bh
        pop bx
        ; A request turned down at DOS's question ends with its tone: bit 15
        ; is shifted out, and in again as 0.
        shl byte [cs:BusyHigh], 1
        jnc .quiet
        push ax
        in al, 61h
        and al, 0FCh                    ; the speaker off
        out 61h, al
        pop ax
.quiet:
        shr byte [cs:BusyHigh], 1
.done:
        iret

; ---- keyboard interrupt --------------------------------------------------------------

section .text.resident.Int09Handler progbits alloc exec nowrite align=1
Int09Handler:
        push ax
        push ds
        mov ds, [cs:BiosDataSeg]
        mov ah, [17h]                   ; shift state; the lock bits do not count
        and ah, 0Fh
        jz .ordinary
        in al, 60h
        cmp al, HotKeyScanCodes - 1     ; releases and keys beyond the table
        ja .ordinary
        ; A key with a shift key held costs one table read: the mask of a
        ; scan code nobody registered is 0, which never equals AH here.
        push bx
        mov bx, PT(HotKeyShift)
        cs xlatb
        cmp al, ah
        jne .ordinary_bx
        cmp byte [cs:MS(PopupsEnabled)], 1
        jne .ordinary_bx
        in al, 60h
        mov bx, PT(HotKeySlot)
        cs xlatb
        test al, al
        jz .ordinary_bx
        mov bl, al
        xor bh, bh
        cmp byte [cs:PT(Busy) - 1 + bx], 0
        jne .ordinary_bx
        ; The hot key of slot BL: the BIOS never sees it.
        mov byte [cs:PT(Busy) - 1 + bx], 1
        in al, 61h
        mov ah, al
        or al, 80h
        out 61h, al
        mov al, ah
        out 61h, al
        mov [cs:MS(RequestedSlot)], bl
        mov ax, [cs:MS(RequestTicks)]
        mov [cs:MS(PopupRequest)], ax
        mov al, 20h
        out 20h, al
        pop bx
        pop ds
        pop ax
        iret
.ordinary_bx:
        pop bx
.ordinary:
        pop ds
        pop ax
        test byte [cs:BusyLow], LOW(BusyInt09)
        jnz .nested
        CALL_PREVIOUS BusyLow, LOW(BusyInt09), MS(PrevInt09), Ret09
        iret
.nested:
        jmp far [cs:MS(PrevInt09)]

; ---- keyboard services -----------------------------------------------------------------

section .text.resident.Int16Handler progbits alloc exec nowrite align=1
Int16Handler:
        ; The key checks (functions 01h and 11h) first: programs that poll
        ; call them most, and FreeDOS asks 11h for a Ctrl-C inside nearly
        ; every DOS call. One test takes both: of AH's bits 0, 5 and 6 an
        ; odd number is set in 01h and 11h, an even number in 00h, 10h and
        ; F0h, the functions served here; the other functions of even
        ; parity are passed on the longer way. A nested call that comes in
        ; before the busy bit is set ends before this one goes on; one that
        ; comes after it is passed on.
        test byte [cs:BusyLow], LOW(BusyInt16)
        jnz .busy
        test ah, 61h
        jpe .other
.call:
        ; As CALL_PREVIOUS, but interrupts are disabled only when a pop-up
        ; request is there to be tried: no interrupt can take the return
        ; cell while the busy bit is set.
        or byte [cs:BusyLow], LOW(BusyInt16)
        pop word [cs:Ret16]
        pop word [cs:Ret16+2]
        call far [cs:MS(PrevInt16)]
        pushf
        push word [cs:Ret16+2]
        push word [cs:Ret16]
        and byte [cs:BusyLow], ~LOW(BusyInt16) & 0FFh
        cmp word [cs:MS(PopupRequest)], 0
        jne .try
        iret
.try:
        cli
        jmp TryPopup

.other:
        cli
        cmp ax, 0F0F0h
        je .query
        test ah, ah
        jz .poll
        cmp ah, 10h
        je .extended_read
        jmp .call

.busy:
        ; The query is answered also while INT 16h is in use (a handler
        ; behind this one may ask it); everything else is passed on.
        cmp ax, 0F0F0h
        jne .pass_on
        cli
.query:
        cmp byte [cs:ModuleAnnounced], 0
        je .pass_on
        mov word [cs:OwnModuleRecord + ModuleRecord_Newer], 0
        mov word [cs:OwnModuleRecord + ModuleRecord_Newer + 2], 0
        not ax
        mov es, [cs:MS(ManagerDataSeg)]
        mov di, OwnModuleRecord
        iret
.pass_on:
        jmp far [cs:MS(PrevInt16)]

.extended_read:
        ; Function 10h waits like 00h where the keyboard is an enhanced one,
        ; so it is polled through 11h the same way.
        push ds
        mov ds, [cs:BiosDataSeg]
        test byte [96h], 10h
        pop ds
        jz .call
.poll:
        ; Wait by asking the BIOS whether a key is there (function 01h or 11h),
        ; giving a pending pop-up its chance between the questions.
        push ax
.again:
        sti
        pop ax
        push ax
        inc ah
        or byte [cs:BusyLow], LOW(BusyInt16)
        pushf
        cli
        call far [cs:MS(PrevInt16)]
        cli
        lahf                            ; ZF set: no key yet
        and byte [cs:BusyLow], ~LOW(BusyInt16) & 0FFh
        cmp word [cs:MS(BusyBits)], 0
        jne .no_popup
        pushf
        push cs
        call TryPopup
.no_popup:
        sahf
        jz .again
        pop ax
        jmp .call

; ---- starting a pop-up ---------------------------------------------------------------

; DosSwitchNeeded := UsesDos of the requested slot - DosPopupActive; AL gets
; that UsesDos, and the zero flag is set when it is 0. Changes AX and BX.
section .text.resident.set_dos_switch_needed progbits alloc exec nowrite align=1
set_dos_switch_needed:
        mov bl, [cs:MS(RequestedSlot)]
        xor bh, bh
        mov al, [cs:PT(UsesDos) - 1 + bx]
        mov ah, al
        sub ah, [cs:DosPopupActive]
        mov [cs:MS(DosSwitchNeeded)], ah
        test al, al
        ret

; The common tail of the timer, keyboard-service and DOS-idle handlers:
; entered with interrupts disabled and an interrupt frame on top of the
; stack, it always ends with an interrupt return through that frame.
section .text.resident.TryPopup progbits alloc exec nowrite align=1
TryPopup:
        cmp word [cs:MS(PopupRequest)], 0
        je .done
        cmp word [cs:MS(BusyBits)], 0
        jne .done
        push ax
        push bx
        call set_dos_switch_needed
        jz .start
        push ds
        lds bx, [cs:MS(InDosFlagPtr)]
        mov al, [bx]
.crit:                                  ; AL: InDOS, or 0 from DOS's idle call
        lds bx, [cs:MS(CritErrFlagPtr)]
        ; Where DOS keeps no flag of its own the flag is InDOS itself, and
        ; its question cannot be told from DOS at work.
        cmp bx, [cs:MS(InDosFlagPtr)]
        je .in_dos
        cmp byte [bx], 0
        jne .question
.in_dos:
        pop ds
        test al, al
        jnz .not_now                    ; DOS busy: the request stays
.start:
        pop bx
        pop ax
        jmp try_popup_start
.question:
        ; DOS asks its critical-error question. The window may not open
        ; now, and once the question is answered the user types at what
        ; follows: it may not open then either. The request is turned
        ; down with a short tone, and ends when the tone does, a few
        ; ticks later (BusyBits bit 15 meanwhile keeps every start away).
        pop ds
        or byte [cs:BusyHigh], HIGH(BusyRefusalTone)
        mov byte [cs:MS(PopupRequest)], 3
        mov al, 0A6h                    ; timer 2: a square wave, high byte
        out 43h, al
        mov al, 5                       ; divisor 0500h: about 930 Hz
        out 42h, al
        in al, 61h
        or al, 3                        ; the speaker on
        out 61h, al
.not_now:
        pop bx
        pop ax
.done:
        iret

; ---- DOS idle --------------------------------------------------------------------------

; Beside TryPopup, whose tests it shares in part: it is DOS's idle call, so
; neither InDOS nor the busy bits count; but DOS also makes it while its
; critical-error handler waits for the answer, and a pop-up that uses DOS is
; turned down there. While the tone of that sounds (bit 15) it passes on.
Int28Handler:
        ; Without a request DOS's idle call goes straight on: one read of
        ; the request word needs no interrupts disabled.
        cmp word [cs:MS(PopupRequest)], 0
        je .pass_on
        cli
        test byte [cs:BusyHigh], HIGH(BusyRefusalTone | BusyInt28)
        jnz .pass_on
        CALL_PREVIOUS BusyHigh, HIGH(BusyInt28), MS(PrevInt28), Ret28
        cmp word [cs:MS(PopupRequest)], 0
        je TryPopup.done
        push ax
        push bx
        call set_dos_switch_needed
        jz TryPopup.start
        push ds
        dec ax                          ; UsesDos 1 less 1: InDOS does not count
        jmp TryPopup.crit
.pass_on:
        jmp far [cs:MS(PrevInt28)]

section .text.resident.try_popup_start progbits alloc exec nowrite align=1
try_popup_start:
        mov word [cs:MS(PopupRequest)], 0
        ; SavedRegisters, on the interrupted stack.
        pushf
        push es
        push ds
        push di
        push si
        push bp
        push dx
        push cx
        push bx
        push ax
        mov ds, [cs:MS(ManagerDataSeg)]
        mov bl, [cs:MS(RequestedSlot)]
        xor bh, bh
        mov cx, bx                      ; slot number
        shl bx, 1
        shl bx, 1
        push word [PT(Procedure) - 4 + 2 + bx]
        push word [PT(Procedure) - 4 + bx]
        mov ax, ss
        mov di, sp
        add di, 4                       ; AX:DI = SavedRegisters
        ; Onto the pop-up's stack. When what was interrupted already runs on
        ; that stack (our own start-up after EnablePopups, or an enclosing
        ; pop-up), the pop-up goes on below it instead of over it.
        mov dx, [PT(StackTop) - 4 + 2 + bx]
        mov si, [PT(StackTop) - 4 + bx]
        cmp dx, ax
        jne .switch
        cmp sp, si
        jae .switch
        mov si, sp
.switch:
        mov ss, dx
        mov sp, si
        sti
        push ax
        push di
        push cx
        cli
        push word [ER(StackSegment)]
        push word [ER(StackOffset)]
        push word [ER(ResumePoint)]
        push ax                         ; the procedure's argument
        push di
        cmp byte [cs:MS(DosSwitchNeeded)], 1
        jne .direct
        mov es, ax
        mov bx, di
        call RunWithDosContext
        jmp short .returned
.direct:
        mov [ER(StackSegment)], ss
        mov [ER(StackOffset)], sp
        mov word [ER(ResumePoint)], .returned
        sti
        call far [PT(Procedure) - 4 + bx]
.returned:
        cli
        mov ds, [cs:MS(ManagerDataSeg)]
        pop word [ER(ResumePoint)]
        pop word [ER(StackOffset)]
        pop word [ER(StackSegment)]
        pop bx
        mov byte [PT(Busy) - 1 + bx], 0
        pop di
        pop ax
        mov ss, ax
        mov sp, di
        pop ax
        pop bx
        pop cx
        pop dx
        pop bp
        pop si
        pop di
        pop ds
        pop es
        popf
        iret

; ---- the DOS context switch ------------------------------------------------------------

; SET_VECTOR n, cell: DOS function 25h.
%macro SET_VECTOR 2
        lds dx, [cs:%2]
        mov ax, 2500h + %1
        int 21h
%endmacro

; Near-called by TryPopup with our DS, ES:BX = SavedRegisters, the slot's
; procedure just below them and the procedure's argument on the stack under
; the return address. Comes back when the procedure has returned and the
; interrupted program's DOS context is in force again.
section .text.resident.RunWithDosContext progbits alloc exec nowrite align=1
RunWithDosContext:
        or byte [cs:BusyHigh], HIGH(BusyDosSwitch)
        mov byte [DosPopupActive], 1
        sti
        pop word [cs:DC(SwitchReturn)]
        mov ax, [es:bx - 4]
        mov [cs:DC(PopupProc)], ax
        mov ax, [es:bx - 2]
        mov [cs:DC(PopupProc) + 2], ax

        ; A Ctrl-Break pressed in the window is the window's own: the BIOS's
        ; break flag (0000:0471h, bit 7) is kept aside and clear meanwhile,
        ; so no DOS call sees a break, and goes back as the program left it.
        xor ax, ax
        mov ds, ax
        xchg al, [471h]
        mov [cs:DC(SavedBiosBreak)], al

        mov ax, 3300h
        int 21h
        mov [cs:DC(SavedBreakState)], dl
        mov ax, 3301h
        xor dl, dl
        int 21h

        ; 02h, 1Bh, 23h, 24h, 75h into SavedInt02 to SavedInt75.
        cld
        mov si, SwitchedVectors
        mov di, DC(SavedInt02)
.get_vector:
        cs lodsb
        mov ah, 35h
        int 21h
        mov [cs:di], bx
        mov [cs:di + 2], es
        add di, 4
        cmp si, SwitchedVectors + 5
        jne .get_vector

        push cs
        pop ds
        mov dx, PopupBreakHandler
        mov ax, 251Bh
        int 21h
        mov ax, 2523h
        int 21h
        mov dx, PopupCriticalErrorHandler
        mov ax, 2524h
        int 21h
        SET_VECTOR 02h, MS(InstallInt02)
        SET_VECTOR 75h, MS(InstallInt75)

        mov ah, 2Fh
        int 21h
        mov [cs:DC(SavedDta)], bx
        mov [cs:DC(SavedDta) + 2], es
        lds dx, [cs:MS(ProgramDta)]
        mov ah, 1Ah
        int 21h

        call raise_crit_err_flag
        mov ax, 5100h
        int 21h
        mov [cs:DC(SavedPsp)], bx
        mov bx, [cs:MS(ProgramPsp)]
        mov ax, 5000h
        int 21h
        call lower_crit_err_flag

        mov ds, [cs:MS(ManagerDataSeg)]
        cli
        mov [ER(StackSegment)], ss
        mov [ER(StackOffset)], sp
        mov word [ER(ResumePoint)], .resume
        sti
        and byte [cs:BusyHigh], ~HIGH(BusyDosSwitch) & 0FFh
        call far [cs:DC(PopupProc)]
.resume:
        or byte [cs:BusyHigh], HIGH(BusyDosSwitch)
        push word [cs:DC(SwitchReturn)]

        call raise_crit_err_flag
        mov bx, [cs:DC(SavedPsp)]
        mov ax, 5000h
        int 21h
        call lower_crit_err_flag

        lds dx, [cs:DC(SavedDta)]
        mov ah, 1Ah
        int 21h

        mov si, SwitchedVectors
        mov di, DC(SavedInt02)
.set_vector:
        cs lodsb
        lds dx, [cs:di]
        mov ah, 25h
        int 21h
        add di, 4
        cmp si, SwitchedVectors + 5
        jne .set_vector

        mov dl, [cs:DC(SavedBreakState)]
        mov ax, 3301h
        int 21h

        xor ax, ax
        mov ds, ax
        mov al, [cs:DC(SavedBiosBreak)]
        mov [471h], al

        mov ds, [cs:MS(ManagerDataSeg)]
        mov byte [DosPopupActive], 0
        and byte [cs:BusyHigh], ~HIGH(BusyDosSwitch) & 0FFh
        ret

; The vectors the switch puts aside, in the order of their cells.
SwitchedVectors: db 02h, 1Bh, 23h, 24h, 75h

; On DOS 2.x the PSP calls are made with the critical-error flag set, so that
; DOS does not use the stack it is already on.
section .text.resident.raise_crit_err_flag progbits alloc exec nowrite align=1
raise_crit_err_flag:
        push ax
        mov al, 0FFh
        jmp short write_crit_err_flag
lower_crit_err_flag:
        push ax
        xor al, al
write_crit_err_flag:
        cmp byte [cs:MS(Dos3OrLater)], 1
        je .done
        push ds
        push bx
        lds bx, [cs:MS(CritErrFlagPtr)]
        mov [bx], al
        pop bx
        pop ds
.done:
        pop ax
        ret

; In force while a pop-up runs in its own DOS context.
section .text.resident.PopupCriticalErrorHandler progbits alloc exec nowrite align=1
PopupCriticalErrorHandler:
        push ax
        mov ax, di
        mov [cs:PopupCriticalError], al ; the error code, for the pop-up to report
        pop ax
        mov al, 3                       ; fail the call
        cmp byte [cs:MS(Dos3OrLater)], 1
        je .done
        xor al, al                      ; DOS 2.x knows no fail: ignore
.done:
        iret
PopupBreakHandler:
        iret

; Leaves the innermost pop-up procedure for good: the manager goes on where
; that procedure's call was to return.
section .text.resident.EmergencyResume progbits alloc exec nowrite align=1
EmergencyResume:
        cli
        mov ss, [cs:ER(StackSegment)]
        mov sp, [cs:ER(StackOffset)]
        sti
        add sp, 4                       ; the abandoned call's argument
        jmp word [cs:ER(ResumePoint)]

section .note.GNU-stack noalloc noexec nowrite progbits
