; The DAC's ports as a VGA has them: after three writes of 3C9h the write
; index has moved on to the next register, after three reads the read index
; has. Writes registers 20h and 21h in one run from 3C8h, reads them back in
; one run from 3C7h, and also through the BIOS (1015h). Exit code 0 when all
; holds, otherwise the number of the first check that failed.
        org 100h
        mov dx, 3C8h
        mov al, 20h
        out dx, al
        inc dx
        mov si, colours
        mov cx, 6
.write: lodsb
        out dx, al
        loop .write
        ; Through the BIOS: register 21h holds the second triple.
        mov ax, 1015h
        mov bx, 21h
        int 10h
        mov bl, 1
        cmp dh, [colours + 3]
        jne fail
        cmp ch, [colours + 4]
        jne fail
        cmp cl, [colours + 5]
        jne fail
        ; Through the ports: both registers in one run.
        mov dx, 3C7h
        mov al, 20h
        out dx, al
        mov dx, 3C9h
        mov si, colours
        mov bl, 2
        mov cx, 6
.read:  in al, dx
        cmp al, [si]
        jne fail
        inc si
        inc bl
        loop .read
        mov ax, 4C00h
        int 21h
fail:   mov al, bl
        mov ah, 4Ch
        int 21h
colours db 1, 2, 3, 61, 62, 63
