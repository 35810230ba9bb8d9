; Puts 16 fixed cells at B800:1000 (the start of video page 1, not shown), by
; which a test finds the video memory inside an emulator's own memory. Cell I
; is character MARK[I] with attribute (16 - I) xor 5Ah. 8086 code.
        cpu 8086
        org 100h
        mov ax, 0B800h
        mov es, ax
        mov di, 1000h
        mov si, mark
        mov cx, 16
        cld
next:   lodsb
        mov ah, cl
        xor ah, 5Ah
        stosw
        loop next
        mov ax, 4C00h
        int 21h
mark    db 'KOVA-PEER-MARK!!'
