; KOVA's service entry: the ServiceEntry of its ModuleRecord, through which a
; copy started later reaches the resident one (KOVA FILE, KOVA /U, the /K
; check). Entered like an interrupt handler (pushf, call far) with
;
;   AH = 4Bh ('K'), AL = the function, CX = 1 (the interface),
;   DX = the caller's build stamp (ServiceBuildStamp: the end of its stack)
;
;   AL = 1, query:  AX = 0, BX = flags (bit 0: /K in force)
;   AL = 2, keep:   DS:SI = a KeepRequest (16 colours red, green, blue, a
;                   zero-terminated path for F2, the blink state and the
;                   border); they become the kept colours, blink state and
;                   border, and the save target. AX = 0
;   AL = 3, unload: AX = 0 unloaded (every block freed), 1 refused (a vector
;                   was taken over since; nothing changed)
;
; AX = FFFFh: another build (interface or stamp differ), nothing done;
; AX = 2: the resident copy is busy in its pop-up. Other registers come back
; as they were (BX too, but for the query). An AH other than 4Bh returns at
; once with nothing changed, as the default entry (an IRET) does, so a copy
; finding AX still 4Bxxh knows that the resident one is another build.
;
; The unload runs on the pop-up's stack with the pop-up's slot marked busy,
; so the hot key cannot open the window meanwhile.

bits 16
cpu 386

%include "resident/layout.inc"
%include "app/layout.inc"

global KovaServiceEntry, KovaServiceUnload, ServiceBuildStamp, CallService
global KeptColours, PalettePath, KeptBlink, KeptBorder
extern KeepingColours
extern PopupTable, __stack_top
extern UnloadFromServiceEntry, ServiceUnloaded      ; app/app.h

; The editor's slot of the pop-up table (EditorSlot, app/layout.def): its
; busy flag and its stack, which the unload borrows.
%define EDITOR_BUSY (PopupTable + PopupTableRecord_Busy + EditorSlot - 1)
%define EDITOR_STACK (PopupTable + PopupTableRecord_StackTop + (EditorSlot - 1) * 4)

section .data.ServiceBuildStamp progbits alloc noexec write align=2
ServiceBuildStamp: dw __stack_top

; The resident copy's kept palette, laid out as a KeepRequest so that
; function 2 takes a later copy's in one move: the colours that Enter keeps
; and /K brings back (app/keep.asm), and the file F2 writes (app/palsave.asm).
section .bss.KeptColours nobits alloc noexec write align=2
KeptColours: resb KeepRequest_Path
PalettePath: resb KeepRequest_Blink - KeepRequest_Path
KeptBlink:   resb 1
KeptBorder:  resb 1

section .bss.CallerStack nobits alloc noexec write align=2
CallerStack: resd 1

section .text.resident.KovaServiceEntry progbits alloc exec nowrite align=1
KovaServiceEntry:
        cmp ah, ServiceCall
        jne .leave
        cmp cx, ServiceInterface
        jne .other_build
        cmp dx, [cs:ServiceBuildStamp]
        jne .other_build
        cmp al, ServiceQuery
        jne .keep
        mov bl, [cs:KeepingColours]
        mov bh, 0
        jmp short .done
.keep:
        cmp al, ServiceKeep
        jne .unload
        push si
        push di
        push es
        push cs
        pop es
        mov di, KeptColours
        mov cx, KeepRequest_size
        cld
        rep movsb
        mov byte [cs:PalettePath + PathRoom - 1], 0
        mov cx, ServiceInterface
        pop es
        pop di
        pop si
.done:
        xor ax, ax
.leave:
        iret
.other_build:
        mov ax, ServiceWrongBuild
        iret
.unload:
        cmp al, ServiceUnload
        jne .other_build
; Function 3 itself, where the multiplex interrupt's uninstall enters too.
KovaServiceUnload:
        ; The unload is C++, entered the pop-ups' way (UnloadFromServiceEntry,
        ; app/app.h): on the editor's stack, its slot marked busy meanwhile,
        ; and with our PSP for the handles it closes.
        cli
        cmp byte [cs:EDITOR_BUSY], 0
        jne .busy
        mov byte [cs:EDITOR_BUSY], 1
        mov [cs:CallerStack], sp
        mov [cs:CallerStack + 2], ss
        mov ss, [cs:EDITOR_STACK + 2]
        mov sp, [cs:EDITOR_STACK]
        sti
        push bx
        mov ah, 51h
        int 21h
        push bx                         ; the caller's PSP
        mov bx, cs                      ; a .COM program's PSP is its segment
        mov ah, 50h
        int 21h
        push dword 0                    ; the procedure's argument, not used
        push cs
        call UnloadFromServiceEntry
        pop bx
        mov ah, 50h
        int 21h
        pop bx
        mov al, [cs:ServiceUnloaded]
        xor al, 1                       ; True: 0, done; False: 1, refused
        mov ah, 0
        cli
        mov ss, [cs:CallerStack + 2]
        mov sp, [cs:CallerStack]
        mov byte [cs:EDITOR_BUSY], 0
        iret
.busy:
        sti
        mov ax, ServiceBusy
        iret

; CallService(FarPointer entry, uint32 ax, const void* si): the caller's side,
; at start-up. Returns AX, and BX in the upper half.
section .startup_text progbits alloc exec nowrite align=1
CallService:
        push ebx
        push esi
        push ebp
        ; [esp+16] entry, [esp+20] ax, [esp+24] si
        mov ax, [esp+20]
        mov si, [esp+24]
        mov cx, ServiceInterface
        mov dx, [ServiceBuildStamp]
        xor bx, bx
        pushf
        call far [ss:esp+18]
        cld
        movzx eax, ax
        shl ebx, 16
        or eax, ebx
        pop ebp
        pop esi
        pop ebx
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
