; Puts its own INT 24h handler in (it asks DOS for the current PSP, so the
; call shows the critical-error flag raised, and answers "fail"), then opens a
; file on drive A:. Ends with the error DOS returned, FFh if the open worked.
        org 100h
        mov dx, handler
        mov ax, 2524h
        int 21h
        mov dx, name
        mov ax, 3D00h
        int 21h
        jnc opened
        mov ah, 4Ch
        int 21h
opened:
        mov ax, 4CFFh
        int 21h
handler:
        push bx
        mov ah, 51h
        int 21h
        pop bx
        mov al, 3
        iret
name    db 'A:\DATA.TXT', 0
