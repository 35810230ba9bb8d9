; KOVA /K /N, the colour keeper: a small image that the start-up fills in
; and copies into the unused end of the PSP (and just above it), where it
; stays resident alone, without the editor. It holds the module record and
; name that answer the module query, the INT 10h handler of /K, the service
; entry's query and keep functions, and the kept colours, blink state and
; border. Its addresses are those of the copy: KeeperOrigin in the PSP's
; segment, which is CS when it runs.
;
; It answers the multiplex interrupt (INT 2Dh) as the full KOVA does
; (app/multiplex.asm), on the first number free at start-up, with the same
; maker and product: 00h the install check, 01h the service entry, 02h the
; unload, 04h the list of its three hooks; 03h and 05h answer 00h, as for a
; program without a pop-up or hot keys. Its service entry's unload and the
; uninstall there are one routine, which gives back the vectors the hook
; list names, unlinks the module record and frees the block, or changes
; nothing when a vector leads elsewhere.
;
; The INT 10h handler is keep.asm's: after a mode set into a colour text
; mode (0 to 3) the kept colours go into the DAC registers the new mode's
; palette registers name, and the blink state and the border a palette file
; set come back; the caller gets the BIOS's registers and its own flags
; back; every other call costs three instructions. The INT 16h
; handler answers the module query and passes every other call on (three
; instructions). The service entry speaks the full KOVA's protocol
; (app/service.asm) for functions 1 to 3; its query reports /K in force and
; the keeper (ServiceKeepingFlag, ServiceKeeperFlag).

bits 16
cpu 386                                 ; as all of KOVA

%include "app/layout.inc"
%include "app/amis.inc"
%include "app/extras.inc"

global KeeperImage, KeeperImageSize, KeeperGoResident
global KeeperRecord, KeeperPrevInt10, KeeperPrevInt16
global KeeperColours, KeeperExtras
global KeeperPrevInt2D, KeeperNumber, KeeperVersion, KeeperHookCount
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
; The vectors found, in the order of k_hooks.
k_prev10: dd 0
k_prev16: dd 0
k_prev2d: dd 0
k_stamp: dw __stack_top                 ; ServiceBuildStamp of this build
k_version: dw 0
k_number: db 0
k_hook_count: db 2                      ; 3 with INT 2Dh taken
k_hooks:                                ; as INT 2Dh function 04h lists them
        db 10h
        dw K(k_int10)
        db 16h
        dw K(k_int16)
        db 2Dh
        dw K(k_int2d)
; The module name, "KOVA", is the maker's name of the signature.
k_name: db 4
k_signature: db AmisMakerProduct, 'Palette Changer: colour keeper', 0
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
        ; DI is at k_blink, after the colours.
        RESTORE_EXTRAS [cs:K(k_prev10)], [cs:di], [cs:K(k_border)]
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

k_int2d:
        cmp ah, [cs:K(k_number)]
        je .ours
        jmp far [cs:K(k_prev2d)]
.ours:
        cmp al, 1
        jb .check
        je .entry
        cmp al, 2
        je .uninstall
        cmp al, 4
        mov al, 0
        jne .done                       ; 03h, 05h and the rest: not here
        mov al, 4
        mov bx, K(k_hooks)
        jmp short .here
.check:
        mov cx, [cs:K(k_version)]
        mov di, K(k_signature)
        jmp short .yes
.entry:
        mov bx, K(k_service)
.yes:
        mov al, 0FFh
.here:
        mov dx, cs
.done:
        iret
.uninstall:
        call k_unload
        test al, al
        mov al, 0FFh
        jz .done
        mov al, 01h                     ; refused, nothing changed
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
        jne .unload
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
.unload:
        cmp al, ServiceUnload
        jne .other_build
        call k_unload
        mov ah, 0
        iret

; AL = ServiceDone: every vector of k_hooks given back, the record out of
; the chain of modules, the block freed; ServiceRefused, nothing changed:
; one of them leads elsewhere now. Every other register is kept.
k_unload:
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        push cs
        pop ds
        cld
        mov cl, [K(k_hook_count)]
        mov ch, 0
        push cx
        mov si, K(k_hooks)
.check:
        lodsb
        mov ah, 35h
        int 21h                         ; ES:BX the vector
        lodsw
        cmp ax, bx
        jne .refused
        mov ax, es
        mov bx, cs
        cmp ax, bx
        jne .refused
        loop .check
        pop cx
        mov si, K(k_hooks)
        mov di, K(k_prev10)
.give_back:
        lodsb
        inc si
        inc si
        mov ah, 25h
        push ds
        lds dx, [cs:di]
        int 21h
        pop ds
        add di, 4
        loop .give_back
        les di, [K(k_record) + 0Ah]     ; Older: its Newer := ours
        mov ax, es
        or ax, di
        jz .no_older
        mov si, K(k_record) + 0Eh
        add di, 0Eh
        movsw
        movsw
.no_older:
        les di, [K(k_record) + 0Eh]     ; Newer: its Older := ours
        mov ax, es
        or ax, di
        jz .no_newer
        mov si, K(k_record) + 0Ah
        add di, 0Ah
        movsw
        movsw
.no_newer:
        push cs
        pop es
        mov ah, 49h
        int 21h
        mov al, ServiceDone
        jmp short .end
.refused:
        pop cx
        mov al, ServiceRefused
.end:
        pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        ret
keeper_end:

; What the start-up fills in, and the later copy reads, at the copy's
; addresses.
KeeperImageSize equ keeper_end - keeper_image
KeeperRecord    equ K(k_record)
KeeperPrevInt10 equ K(k_prev10)
KeeperPrevInt16 equ K(k_prev16)
KeeperPrevInt2D equ K(k_prev2d)
KeeperNumber    equ K(k_number)
KeeperVersion   equ K(k_version)
KeeperHookCount equ K(k_hook_count)
KeeperColours   equ K(k_colours)
KeeperExtras    equ K(k_blink)       ; the blink state, then the border

%if k_blink - k_colours != KeepRequest_Path || k_border != k_blink + 1 || KeepRequest_Border != KeepRequest_Blink + 1
%error the blink state and the border must follow the colours, as in a KeepRequest
%endif
%if KeeperImageSize > 1024 - KeeperOrigin
%error the keeper does not fit its kilobyte
%endif

; KeeperGoResident(uint16 paragraphs): copies the image to KeeperOrigin,
; points the vectors of its hook list at it, closes the handles and stays resident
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
        mov si, K(k_hooks)
        mov cl, [K(k_hook_count)]
        mov ch, 0
.hook:  mov al, [si]
        mov dx, [si + 1]
        mov ah, 25h
        int 21h
        add si, 3
        loop .hook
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
