; Stands in for a resident program loaded earlier that puts the signature
; "SKBI" in front of its INT 08h handler. The bench writes the signature and
; the handler (a far jump to the previous handler) and sets the vector; this
; program then stays resident with the paragraphs the bench gives in DX.

%include "traps.inc"

        bits 16
        org 100h

start:
        TRAP T_SK_INSTALL       ; DX := paragraphs to keep
        mov ax, 3100h
        int 21h
