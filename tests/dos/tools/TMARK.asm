; Puts 16 fixed cells at B800:1000 (the start of video page 1, not shown), by
; which a test finds the video memory inside an emulator's own memory. Cell I
; is character MARK[I] with attribute (16 - I) xor 5Ah. Then the same for
; the memory itself: byte I of the BIOS's inter-application area at
; 0040:00F0 is MARK[I] xor (16 - I) xor 5Ah, so that the test can read the
; BIOS data area (the video mode, its columns, the active page). 8086 code.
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
        mov ax, 40h
        mov es, ax
        mov di, 0F0h
        mov si, mark
        mov cx, 16
low:    lodsb
        xor al, cl
        xor al, 5Ah
        stosb
        loop low
        mov ax, 4C00h
        int 21h
mark    db 'KOVA-PEER-MARK!!'
