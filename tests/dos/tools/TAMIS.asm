; A resident program that lives by both conventions of programs among
; others, for tests of KOVA beside it: it answers the multiplex interrupt
; (INT 2Dh) on the first free multiplex number, and every handler it puts
; in starts with the interrupt-sharing header, so that it, or a program
; loaded before it, can leave the chains in any order.
;   TAMIS      stays resident on 05h 08h 09h 13h 16h 25h 26h 28h and 2Dh
;              (errorlevel 1, nothing taken, when a copy is resident)
;   TAMIS U    asks the resident copy to remove itself (function 02h):
;              errorlevel 0 removed, 1 refused, 2 no copy resident
;   TAMIS T    errorlevel 0 when the resident copy's timer handler counts
;              two ticks on, 1 when it stands still, 2 no copy resident
; 8086 code.
        cpu 8086
        org 100h
        jmp start

; ---- what stays resident -----------------------------------------------------
signature       db 'KOVATEST', 'TAMIS   ', 'Sharing test resident', 0
mux             db 0
ticks           dw 0

hooks:                                  ; the hooked-interrupt list
        db 05h
        dw h05
        db 08h
        dw h08
        db 09h
        dw h09
        db 13h
        dw h13
        db 16h
        dw h16
        db 25h
        dw h25
        db 26h
        dw h26
        db 28h
        dw h28
        db 2Dh
        dw h2D
HOOK_COUNT equ ($ - hooks) / 3

; The sharing header: a short jump over it, the next handler, the
; signature 424Bh, the EOI flag, a short jump to a reset routine, reserved.
%macro HEADER 1
%%reset: retf
h%1:    jmp short %%body
next%1: dd 0
        dw 424Bh
        db 0
        jmp short %%reset
        times 7 db 0
%%body:
%endmacro

%macro PASS 1
        HEADER %1
        jmp far [cs:next%1]
%endmacro

        PASS 05
        HEADER 08
        inc word [cs:ticks]
        jmp far [cs:next08]
        PASS 09
        PASS 13
        PASS 16
        PASS 25
        PASS 26
        PASS 28

        HEADER 2D
        cmp ah, [cs:mux]
        je .ours
        jmp far [cs:next2D]
.ours:
        cmp al, 00h
        je .check
        cmp al, 02h
        je .uninstall
        cmp al, 04h
        je .hooks
        cmp al, 10h
        je .ticks
        mov al, 0                       ; not implemented
        iret
.check:
        mov al, 0FFh
        mov cx, 0100h
        mov dx, cs
        mov di, signature
        iret
.hooks:
        mov al, 04h
        mov dx, cs
        mov bx, hooks
        iret
.ticks:
        mov al, 0FFh
        mov cx, [cs:ticks]
        iret
.uninstall:
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        cli
        xor cx, cx                      ; first pass: look only
        call unhook_all
        mov al, 01h
        jc .uninstall_done
        inc cx                          ; second pass: take each out
        call unhook_all
        push cs
        pop es
        mov ah, 49h
        int 21h
        mov al, 0FFh
.uninstall_done:
        pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        iret

; For each entry of the list: finds who leads to our handler (the vector,
; or a handler with the sharing header), and with CX not 0 makes it lead to
; our next handler instead. Carry set when a chain is broken by a handler
; without the header (nothing is changed by the first pass).
unhook_all:
        mov si, hooks
.each:
        mov bl, [cs:si]
        xor bh, bh
        shl bx, 1
        shl bx, 1
        xor ax, ax
        mov ds, ax                      ; DS:BX the vector
        mov di, [cs:si + 1]             ; our handler
        ; the vector first
        cmp [bx], di
        jne .walk
        mov ax, [bx + 2]
        mov dx, cs
        cmp ax, dx
        je .found
.walk:
        push cx
        mov cx, 64                      ; a chain that loops ends here
.link:
        lds bx, [bx]
        cmp byte [bx], 0EBh
        jne .broken
        cmp word [bx + 6], 424Bh
        jne .broken
        add bx, 2                       ; DS:BX its next-handler field
        cmp [bx], di
        jne .on
        mov ax, [bx + 2]
        mov dx, cs
        cmp ax, dx
        je .found_walk
.on:    loop .link
.broken:
        pop cx
        stc
        ret
.found_walk:
        pop cx
.found:
        jcxz .next
        mov ax, [cs:di + 2]
        mov [bx], ax
        mov ax, [cs:di + 4]
        mov [bx + 2], ax
.next:
        add si, 3
        cmp si, hooks + 3 * HOOK_COUNT
        jb .each
        clc
        ret
resident_end:

; ---- start-up ----------------------------------------------------------------

; AH := our resident copy's multiplex number, carry clear; or carry set and
; BL the first free number (FFh none free: then BH is 0).
find_copy:
        xor bx, bx
        mov cx, 256
        xor ah, ah
.each:
        push ax
        push cx
        push bx
        xor al, al
        int 2Dh
        pop bx
        cmp al, 0FFh
        je .used
        test bh, bh
        jnz .next
        pop cx
        pop ax
        push ax
        push cx
        mov bl, ah
        inc bh
        jmp short .next
.used:
        push ds
        mov ds, dx
        mov si, di
        push cs
        pop es
        mov di, signature
        mov cx, 16
        cld
        repe cmpsb
        pop ds
        jne .next
        pop cx
        pop ax
        clc
        ret
.next:
        pop cx
        pop ax
        inc ah
        loop .each
        stc
        ret

start:
        mov si, 81h
        cld
.blank: lodsb
        cmp al, ' '
        je .blank
        and al, 0DFh
        cmp al, 'U'
        je remove
        cmp al, 'T'
        je count

        call find_copy
        jnc .loaded
        test bh, bh
        jz .loaded
        mov [mux], bl
        mov si, hooks
.hook:
        mov al, [si]
        mov ah, 35h
        int 21h
        mov di, [si + 1]
        mov [di + 2], bx
        mov [di + 4], es
        mov dx, di
        mov ah, 25h
        int 21h
        add si, 3
        cmp si, hooks + 3 * HOOK_COUNT
        jb .hook
        mov es, [2Ch]
        mov ah, 49h
        int 21h
        mov word [2Ch], 0
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h
.loaded:
        mov dx, loaded_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

remove:
        call find_copy
        mov al, 2
        jc quit
        mov al, 02h
        push cs
        pop dx
        mov bx, quit
        int 2Dh
        cmp al, 0FFh
        mov al, 0
        je quit
        mov al, 1
quit:
        mov ah, 4Ch
        int 21h

count:
        call find_copy
        mov al, 2
        jc quit
        push ax
        mov al, 10h
        int 2Dh
        mov dx, cx
        xor ax, ax
        mov es, ax
        sti
        mov bx, [es:46Ch]
.wait:  mov ax, [es:46Ch]
        sub ax, bx
        cmp ax, 2
        jb .wait
        pop ax
        push dx
        mov al, 10h
        int 2Dh
        pop dx
        cmp cx, dx
        mov al, 0
        jne quit
        mov al, 1
        jmp short quit

loaded_text     db 'TAMIS: already loaded', 13, 10, '$'
