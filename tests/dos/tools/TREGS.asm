; Sets the video mode given as two hex digits of the command tail (03 when
; there are none) through INT 10h AH=00h with known values in every other
; register, their upper halves and the flags included, and writes what the
; call returned as four lines to REGS.TXT and to standard output:
;   EAX=........ EBX=........ ECX=........
;   EDX=........ ESI=........ EDI=........
;   EBP=........ SS-CS=.... SP=.... FL=....
;   DS=.... ES=.... FS=.... GS=....
; SS is given relative to CS, since the program's segment differs with and
; without a resident program below it. Ends with errorlevel 2 when the file
; cannot be written. Needs a 386.
        cpu 386
        org 100h
        mov ax, 0003h
        cmp byte [80h], 3
        jb .set
        mov si, 82h
        call hexdigit
        mov ah, al
        call hexdigit
        shl ah, 4
        or al, ah
        xor ah, ah
.set:   mov [mode], ax
        mov [stack], sp
        mov [stack+2], ss
        mov eax, 0A1A20000h
        mov ax, [mode]
        mov ebx, 0B1B2B3B4h
        mov ecx, 0C1C2C3C4h
        mov edx, 0D1D2D3D4h
        mov esi, 51525354h
        mov edi, 61626364h
        mov ebp, 71727374h
        push word 0ABCDh
        pop es
        push word 0F5F5h
        pop fs
        push word 6767h
        pop gs
        push word 0AD7h         ; CF PF AF ZF SF IF OF set, DF and TF clear
        popf
        push word 0DCBAh
        pop ds
        int 10h
        pushf
        mov [cs:result.ds], ds
        pop word [cs:result.fl]
        push cs
        pop ds
        mov [result.eax], eax
        mov [result.ebx], ebx
        mov [result.ecx], ecx
        mov [result.edx], edx
        mov [result.esi], esi
        mov [result.edi], edi
        mov [result.ebp], ebp
        mov [result.es], es
        mov [result.fs], fs
        mov [result.gs], gs
        mov [result.sp], sp
        mov ax, ss
        mov bx, cs
        sub ax, bx
        mov [result.ss], ax
        cli
        mov ss, [stack+2]
        mov sp, [stack]
        sti
        push cs
        pop es
        cld

        mov di, text
        mov bx, fields
.field: mov si, [bx]            ; name
        test si, si
        jz .write
.name:  lodsb
        test al, al
        jz .value
        stosb
        jmp .name
.value: mov al, '='
        stosb
        mov si, [bx+2]
        mov cx, [bx+4]          ; hex digits: 4 or 8
        cmp cx, 8
        jne .word
        mov ax, [si+2]
        call hex4
.word:  mov ax, [si]
        call hex4
        mov al, [bx+6]          ; what follows: a blank or the line's end
        cmp al, ' '
        je .sep
        mov al, 13
        stosb
        mov al, 10
.sep:   stosb
        add bx, 7
        jmp .field

.write: sub di, text
        mov [length], di
        mov ah, 40h
        mov bx, 1
        mov cx, [length]
        mov dx, text
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .fail
        mov bx, ax
        mov ah, 40h
        mov cx, [length]
        mov dx, text
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C02h
        int 21h

; AL := the hex digit at [SI], SI past it.
hexdigit:
        lodsb
        or al, 20h
        sub al, '0'
        cmp al, 9
        jbe .done
        sub al, 'a' - '0' - 10
.done:  ret

; AX as four hex digits at ES:DI.
hex4:   mov cx, 4
.digit: rol ax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:   stosb
        pop ax
        loop .digit
        ret

; Name, value, hex digits, separator: a blank, or 0 for the line's end.
%macro field 4
        dw %%name, %2
        dw %3
        db %4
        section .rodata
%%name: db %1, 0
        section .text
%endmacro
fields:
        field 'EAX', result.eax, 8, ' '
        field 'EBX', result.ebx, 8, ' '
        field 'ECX', result.ecx, 8, 0
        field 'EDX', result.edx, 8, ' '
        field 'ESI', result.esi, 8, ' '
        field 'EDI', result.edi, 8, 0
        field 'EBP', result.ebp, 8, ' '
        field 'SS-CS', result.ss, 4, ' '
        field 'SP', result.sp, 4, ' '
        field 'FL', result.fl, 4, 0
        field 'DS', result.ds, 4, ' '
        field 'ES', result.es, 4, ' '
        field 'FS', result.fs, 4, ' '
        field 'GS', result.gs, 4, 0
        dw 0

name:   db 'REGS.TXT', 0

        section .bss
mode:   resw 1
stack:  resw 2
length: resw 1
result.eax: resd 1
result.ebx: resd 1
result.ecx: resd 1
result.edx: resd 1
result.esi: resd 1
result.edi: resd 1
result.ebp: resd 1
result.ss: resw 1
result.sp: resw 1
result.fl: resw 1
result.ds: resw 1
result.es: resw 1
result.fs: resw 1
result.gs: resw 1
text:   resb 200
