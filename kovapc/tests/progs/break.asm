; DOS's break checking (INT 21h 33h) as DOS keeps it, and what it changes:
; with it on, a Ctrl-C waiting (here the BIOS's break flag, 0040:0071h bit 7)
; is served on any call past the console functions (2Fh here), with it off
; only by those (0Bh). Exit code 0 when all holds, otherwise the number of
; the first check that failed.
        org 100h
        mov dx, count_break
        mov ax, 2523h
        int 21h
        mov bl, 1
        mov ax, 3300h
        int 21h
        cmp dl, 0
        jne fail                ; off at first
        mov bl, 2
        mov ax, 3301h
        mov dl, 1
        int 21h
        mov dl, 0FFh
        mov ax, 3300h
        int 21h
        cmp dl, 1
        jne fail                ; on once set
        mov bl, 3
        call raise_flag
        mov ah, 2Fh
        int 21h
        cmp byte [breaks], 1
        jne fail                ; served by 2Fh with checking on
        mov bl, 4
        call flag_raised
        jnz fail                ; and the flag cleared
        mov bl, 5
        mov ax, 3301h
        mov dl, 0
        int 21h
        mov dl, 0FFh
        mov ax, 3300h
        int 21h
        cmp dl, 0
        jne fail                ; off again
        mov bl, 6
        call raise_flag
        mov ah, 2Fh
        int 21h
        cmp byte [breaks], 1
        jne fail                ; not served by 2Fh with checking off
        mov bl, 7
        call flag_raised
        jz fail                 ; the flag still up
        mov bl, 8
        mov ah, 0Bh
        int 21h
        cmp byte [breaks], 2
        jne fail                ; served by 0Bh all the same
        mov ax, 4C00h
        int 21h
fail:   mov al, bl
        mov ah, 4Ch
        int 21h

raise_flag:
        push ds
        mov ax, 40h
        mov ds, ax
        or byte [71h], 80h
        pop ds
        ret
; Zero flag clear when bit 7 of 0040:0071h is set.
flag_raised:
        push ds
        mov ax, 40h
        mov ds, ax
        test byte [71h], 80h
        pop ds
        ret

count_break:
        inc byte [cs:breaks]
        iret
breaks  db 0
