; KOVA /K /N, the colour keeper: a small image that the start-up fills in
; and copies into the unused end of the PSP (and just above it), where it
; stays resident alone, without the editor. It holds the module record and
; name that answer the module query, the INT 10h handler of /K, the service
; entry's query and keep functions, and the kept colours, blink state and
; border. Its addresses are those of the copy: KeeperOrigin in the PSP's
; segment, which is CS when it runs.
;
; The INT 10h handler is keep.asm's: after a mode set into a colour text
; mode (0 to 3) the kept colours go into the DAC registers the new mode's
; palette registers name, and the blink state and the border a palette file
; set come back; the caller gets the BIOS's registers and its own flags
; back; every other call costs three instructions. The INT 16h
; handler answers the module query and passes every other call on (three
; instructions). The service entry speaks the full KOVA's protocol
; (app/service.asm) for functions 1 and 2; its query reports /K in force and
; the keeper (ServiceKeepingFlag, ServiceKeeperFlag). A later copy unloads it
; itself (app/keeper.cpp): the vectors and the record are where it knows.

bits 16
cpu 386                                 ; as all of KOVA

%include "app/layout.inc"

global KeeperImage, KeeperImageSize, KeeperGoResident
global KeeperRecord, KeeperInt10, KeeperInt16, KeeperPrevInt10, KeeperPrevInt16
global KeeperColours, KeeperExtras
extern __stack_top

; An image address as the copy sees it.
%define K(label) (KeeperOrigin + (label) - keeper_image)

section .startup_data progbits alloc noexec write align=2
KeeperImage:
keeper_image:
k_record:                               ; ModuleRecord, filled by the start-up
        dw K(k_name), 0                 ; Name
        dw 0400h                        ; FormatTag
        dw K(k_service), 0              ; ServiceEntry
        dd 0                            ; Older
        dd 0                            ; Newer
k_name: db 4, 'KOVA'
k_prev10: dd 0
k_prev16: dd 0
k_stamp: dw __stack_top                 ; ServiceBuildStamp of this build
k_colours: times 48 db 0
; Beside the colours, as the keep function takes them: 0 bright
; backgrounds, 1 blink; the border's colour 0 to 15; FFh: no file said.
k_blink: db 0FFh
k_border: db 0FFh
k_mode: db 0

k_int10:
        test ah, ah
        jz .set_mode
        jmp far [cs:K(k_prev10)]
.set_mode:
        mov [cs:K(k_mode)], al
        pushf
        call far [cs:K(k_prev10)]
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        mov al, [cs:K(k_mode)]
        and al, 7Fh                     ; bit 7: keep the screen's contents
        cmp al, 3
        ja .done
        xor si, si
        mov di, K(k_colours)
.colour:
        mov ax, 1007h                   ; palette register BL into BH
        mov bx, si
        pushf
        call far [cs:K(k_prev10)]
        movzx bx, bh
        mov dh, [cs:di]
        mov ch, [cs:di + 1]
        mov cl, [cs:di + 2]
        mov ax, 1010h                   ; DAC register BX := DH, CH, CL
        pushf
        call far [cs:K(k_prev10)]
        add di, 3
        inc si
        cmp si, 16
        jb .colour
        mov bl, [cs:di]                 ; k_blink
        cmp bl, 1
        ja .border
        mov ax, 1003h
        pushf
        call far [cs:K(k_prev10)]
.border:
        mov bl, [cs:K(k_border)]
        cmp bl, 15
        ja .done
        mov ax, 1007h                   ; its palette register into BH
        pushf
        call far [cs:K(k_prev10)]
        mov ax, 1001h                   ; the overscan register := BH
        pushf
        call far [cs:K(k_prev10)]
.done:
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        iret

k_int16:
        cmp ax, 0F0F0h
        je .answer
        jmp far [cs:K(k_prev16)]
.answer:
        not ax
        push cs
        pop es
        mov di, K(k_record)
        and dword [cs:K(k_record) + 0Eh], 0     ; Newer := nil
        iret

k_service:
        cmp ah, ServiceCall
        jne .leave
        cmp cx, ServiceInterface
        jne .other_build
        cmp dx, [cs:K(k_stamp)]
        jne .other_build
        cmp al, ServiceQuery
        jne .keep
        mov bx, ServiceKeepingFlag | ServiceKeeperFlag
        jmp short .done
.keep:
        cmp al, ServiceKeep
        jne .other_build
        push cx
        push si
        push di
        push es
        push cs
        pop es
        mov di, K(k_colours)
        mov cx, KeepRequest_Path
        cld
        rep movsb
        ; The request's blink and border, after its path, come beside the
        ; colours here.
        add si, KeepRequest_Blink - KeepRequest_Path
        movsw
        pop es
        pop di
        pop si
        pop cx
.done:
        xor ax, ax
.leave:
        iret
.other_build:
        mov ax, ServiceWrongBuild
        iret
keeper_end:

; What the start-up fills in, and the later copy reads, at the copy's
; addresses.
KeeperImageSize equ keeper_end - keeper_image
KeeperRecord    equ K(k_record)
KeeperInt10     equ K(k_int10)
KeeperInt16     equ K(k_int16)
KeeperPrevInt10 equ K(k_prev10)
KeeperPrevInt16 equ K(k_prev16)
KeeperColours   equ K(k_colours)
KeeperExtras    equ K(k_blink)       ; the blink state, then the border

%if k_blink - k_colours != KeepRequest_Path || k_border != k_blink + 1 || KeepRequest_Border != KeepRequest_Blink + 1
%error the blink state and the border must follow the colours, as in a KeepRequest
%endif
%if KeeperImageSize > 1024 - KeeperOrigin
%error the keeper does not fit its kilobyte
%endif

; KeeperGoResident(uint16 paragraphs): copies the image to KeeperOrigin,
; points INT 10h and INT 16h at it, closes the handles and stays resident
; with `paragraphs` from the PSP on. What it overwrites (the command tail,
; the FCBs, the resident code above 100h) is not used again: nothing here
; calls it, and DOS is reached by INT 21h only. Does not come back.
section .startup_text progbits alloc exec nowrite align=1
KeeperGoResident:
        mov bx, [esp + 4]               ; paragraphs (the far return is 4 bytes)
        cld
        push cs
        pop es
        push cs
        pop ds
        mov si, keeper_image
        mov di, KeeperOrigin
        mov cx, KeeperImageSize
        cli
        rep movsb                       ; downwards: a forward copy is right
        sti
        mov ax, 2510h
        mov dx, KeeperInt10
        int 21h
        mov ax, 2516h
        mov dx, KeeperInt16
        int 21h
        ; The handles a plain end would close: nobody closes them later.
        xor bp, bp
.close: mov ah, 3Eh
        push bx
        mov bx, bp
        int 21h
        pop bx
        inc bp
        cmp bp, 20
        jb .close
        mov dx, bx
        mov ax, 3100h
        int 21h
.hang:  jmp .hang

section .note.GNU-stack noalloc noexec nowrite progbits
