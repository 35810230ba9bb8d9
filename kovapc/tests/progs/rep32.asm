; A REP string instruction with 32-bit addresses (KIND):
;  1: MOVSB with ECX = 98000001h from offset 0125h: beyond 64 KB long before
;     ECX runs out (a general-protection fault on a 386);
;  2: STOSB of 16 bytes up to offset FFFFh: fits;   3: of 17 bytes: faults;
;  4: STOSB downwards of 16 bytes from 000Fh: fits (but the emulator faults
;     when EDI passes below 0 after the last store, so no test runs it);
;  5: downwards, 17 bytes: faults;
;  6: REPNE SCASB with ECX = FFFFFFFFh finding the zero byte of a string.
; Ends with 4Ch and AL = 0 when the instruction is done.
        org 100h
        cpu 386
        push ds
        pop es
%if KIND == 1
        mov ecx, 98000001h
        mov esi, 0125h
        mov edi, 08F5h
        rep a32 movsb
%elif KIND == 2 || KIND == 3
        mov ecx, KIND + 14
        mov edi, 0FFF0h
        rep a32 stosb
%elif KIND == 4 || KIND == 5
        std
        mov ecx, KIND + 12
        mov edi, 000Fh
        rep a32 stosb
        cld
%else
        mov ecx, -1
        mov edi, text
        xor al, al
        repne a32 scasb
%endif
        mov ax, 4C00h
        int 21h
text    db 'a string', 0
