; The editor window in 16-bit code: EditorPopup, EditPalette and the drawing
; of swatches, bars, knobs, values, the marker and the pointer. The same in
; C++ kept 2,030 resident bytes; the variables, the buffer for the screen
; under the window and the title stay in editor.cpp. The keys' scan codes and
; the attributes come from app/layout.def.
;
; The rules (EditPalette's key loop: keys, selection, values) stay here too.
; Written in C++ over these same drawing primitives they measured 260
; resident bytes more (16 paragraphs). Of what the resident path carries
; beyond an adapter with a DAC, dropping the snow avoidance of WriteAt and
; MoveCells would free 93 bytes, the full adapter detection of
; RefreshScreenState 128 and read_mode's monochrome branch 7: 228, which
; would leave at most 32 bytes of the 8,816 budget while taking from WriteAt,
; MoveCells and RefreshScreenState behaviours their tests assert (the
; start-up-only variables, 43 bytes, already went to the start-up).
;
; Everything is drawn with WriteAt at 1-based screen positions: L and T are
; WindowLeft and WindowTop, and every position is an offset from them.

bits 16
cpu 386

%include "screen/layout.inc"
%include "app/layout.inc"

global EditorPopup
extern WriteAt, DrawFrame, SetWindow, ClearWindow, CopyRegion, ReadKeyWord, RefreshScreenState
extern SaveCursor, RestoreCursor, SavePaletteFile, UnloadResident
extern HideCursor, ReadPalette, SetDacColour
extern Screen, CurrentColours, PopupColours, DefaultColours, KeptColours, HasDacServices
extern SelectedColour, ShownColour, SelectedComponent, ShownComponent, UnloadRequested
extern EditorTitle, EditorWindowSave

L               equ WindowLeft
T               equ WindowTop
R               equ WindowRight
B               equ WindowBottom
FullBlock       equ 0DBh
ReportRoom      equ 62                  ; a CountedString of up to 60 characters

section .data.BarText progbits alloc noexec write align=1
; One bar: its letter, then 32 full blocks.
BarText:        db BarEnd - BarText - 1, 'r'
                times 32 db FullBlock
BarEnd:
; One or two characters for put.
CellText:       db 0, 0, 0

section .rodata.Letters progbits alloc noexec nowrite align=1
Letters:        db "rgb"

section .text.EditorPopup progbits alloc exec nowrite align=1

; put: CL characters (1 or 2: AL, then AH) at row DH, column DL in attribute
; CH. Changes EAX, ECX, EDX.
put:
        mov [CellText], cl
        mov [CellText+1], ax
        movzx eax, ch
        push eax
        movzx eax, dl
        push eax
        movzx eax, dh
        push eax
        push dword CellText
        call dword WriteAt
        add sp, 16
        ret

; SI := the address of component BX of the selected colour.
component:
        imul si, [SelectedColour], 3
        lea si, [CurrentColours + bx + si]
        ret

; The knob of component BX at value AL: the left half for an even value, the
; right half for an odd one. Changes EAX, ECX, EDX.
DrawKnob:
        mov dl, al
        shr dl, 1
        add dl, L + 4
        mov dh, T + 4
        add dh, bl
        shr al, 1
        mov al, 0DDh
        adc al, 0                       ; 0DEh for an odd value
        mov cx, KnobAttr << 8 | 1
        jmp put

; The knob of component BX at its value, and its value as text.
knob_and_value:
        call component
        mov al, [si]
        call DrawKnob
        ; on into write_value
; The value of component BX as one digit and a blank, or two digits.
write_value:
        call component
        mov al, [si]
        aam                             ; AH tens, AL units
        add ax, '00'
        cmp ah, '0'
        jne .two
        mov ah, ' '
        jmp short .put
.two:
        xchg al, ah
.put:
        mov dh, T + 4
        add dh, bl
        mov dl, L + 37
        mov cx, PlainAttr << 8 | 2
        jmp put

; A full block where the knob of component BX stands: the bar whole again.
erase_knob:
        call component
        mov dl, [si]
        shr dl, 1
        add dl, L + 4
        mov dh, T + 4
        add dh, bl
        mov al, FullBlock
        mov cx, PlainAttr << 8 | 1
        jmp put

; The three component rows: letter and bar.
DrawBars:
        xor bx, bx
.row:
        mov al, [Letters + bx]
        mov [BarText + 1], al
        push dword PlainAttr
        push dword L + 3
        lea ax, [bx + T + 4]
        movzx eax, ax
        push eax
        push dword BarText
        call dword WriteAt
        add sp, 16
        inc bx
        cmp bx, 3
        jb .row
        ret

; The marker under the swatch of colour DI: two characters AL.
marker:
        mov ah, al
        mov dx, di
        shl dl, 1
        add dl, L + 4
        mov dh, T + 3
        mov cx, PlainAttr << 8 | 2
        jmp put

; The pointer at the row of component BX: the character AL.
pointer:
        mov dh, T + 4
        add dh, bl
        mov dl, L + 2
        mov cx, PlainAttr << 8 | 1
        jmp put

; SetDacColour for colour AX with the three components at SI.
set_dac:
        movzx eax, ax
        movzx edx, byte [si]
        movzx ecx, byte [si + 2]
        push ecx
        movzx ecx, byte [si + 1]
        call dword SetDacColour
        add sp, 4
        ret

; The frame with the title.
draw_frame:
        push dword EditorTitle
        push dword TitleAttr
        push dword PlainAttr
        push dword B
        push dword R
        push dword T
        push dword L
        call dword DrawFrame
        add sp, 28
        ret

; One beep by the video BIOS's bell.
beep:
        mov ax, 0E07h
        xor bx, bx
        int 10h
        ret

; The cells under the window to SaveBuffer (toScreen 0) or back (1).
copy_region:
        push eax
        push dword [EditorWindowSave]
        push dword B
        push dword R
        push dword T
        push dword L
        call dword CopyRegion
        add sp, 24
        ret

; EditorPopup(FarPointer savedRegisters): the window over an 80-column colour
; text mode of an adapter with the VGA palette services, else one beep. The
; interrupted program's registers are not used.
EditorPopup:
        push ebx
        push esi
        push edi
        push ebp
        call dword RefreshScreenState
        cmp byte [HasDacServices], 0
        je .beep
        cmp byte [Screen + ScreenState_InTextMode], 0
        je .beep
        cmp word [Screen + ScreenState_ScreenColumns], 80
        jne .beep
        ; Mode 7 on a VGA shows three greys, and QEMU's video BIOS turns
        ; the picture off when a palette register is read there.
        cmp byte [Screen + ScreenState_VideoMode], 7
        je .beep
        sub sp, 4                       ; the cursor's position, then shape
        movzx eax, sp
        lea edx, [eax + 2]
        call dword SaveCursor
        xor eax, eax
        call copy_region
        call EditPalette
        mov bx, sp
        movzx eax, word [bx]
        movzx edx, word [bx + 2]
        call dword RestoreCursor
        mov eax, 1
        call copy_region
        add sp, 4
        jmp short .done
.beep:
        call beep
.done:
        pop ebp
        pop edi
        pop esi
        pop ebx
        o32 ret

; The editing loop, until Enter, Esc or Alt+U U; then the colours put back
; (Esc, Alt+U U) or kept (Enter), and the unload when asked for.
EditPalette:
        call dword HideCursor
        mov byte [Screen + ScreenState_CurrentAttribute], TitleAttr
        push dword B
        mov eax, L
        mov edx, T
        mov ecx, R
        call dword SetWindow
        add sp, 4
        call dword ClearWindow
        call draw_frame
        call dword ReadPalette

        xor di, di
.swatch:
        mov ax, FullBlock << 8 | FullBlock
        mov dx, di
        shl dl, 1
        add dl, L + 4
        mov dh, T + 2
        mov cx, di
        mov ch, cl
        mov cl, 2
        call put
        inc di
        cmp di, 16
        jb .swatch

        xor ax, ax
        mov [SelectedComponent], ax
        mov [SelectedColour], ax
        mov al, NotShown
        mov [ShownComponent], ax
        mov [ShownColour], ax

.loop:
        mov ax, [SelectedColour]
        cmp ax, [ShownColour]
        je .component
        call DrawBars
        xor bx, bx
.values:
        call knob_and_value
        inc bx
        cmp bx, 3
        jb .values
        mov di, [ShownColour]
        cmp di, NotShown
        je .marker
        mov al, ' '
        call marker
.marker:
        mov di, [SelectedColour]
        mov al, 0DFh
        call marker
        mov [ShownColour], di
.component:
        mov bx, [ShownComponent]
        cmp bx, [SelectedComponent]
        je .always
        cmp bx, NotShown
        je .pointer
        mov al, ' '
        call pointer
.pointer:
        mov bx, [SelectedComponent]
        mov [ShownComponent], bx
        mov al, 10h
        call pointer
.always:
        mov bx, [SelectedComponent]
        call knob_and_value
        imul si, [SelectedColour], 3
        add si, CurrentColours
        mov ax, [SelectedColour]
        call set_dac

        call dword ReadKeyWord
        cmp al, 0Dh
        je .enter
        cmp al, 1Bh
        je .esc
        test al, al
        jnz .loop
        mov bp, ax                      ; BP: the key word, kept across calls
        mov bx, [SelectedComponent]
        mov al, ah
        cmp al, ScanLeft
        je .value
        cmp al, ScanRight
        je .value
        cmp al, ScanHome
        je .value
        cmp al, ScanEnd
        je .value
        cmp al, ScanUp
        je .up
        cmp al, ScanDown
        je .down
        cmp al, ScanPgUp
        je .pgup
        cmp al, ScanPgDn
        je .pgdn
        cmp al, ScanAltR
        je .reset
        cmp al, ScanAltD
        je .reset
        cmp al, ScanF2
        je .save
        cmp al, ScanAltU
        jne .loop
        ; Any second key but U is discarded, Enter and Esc included.
        call dword ReadKeyWord
        cmp ah, ScanAltU
        jne .loop
        mov byte [UnloadRequested], 1
        jmp .esc

.value:
        call erase_knob                 ; SI: the edited value
        mov ax, bp
        mov al, [si]
        cmp ah, ScanHome
        jne .not_home
        mov al, 0
.not_home:
        cmp ah, ScanEnd
        jne .not_end
        mov al, 63
.not_end:
        cmp ah, ScanRight
        jne .not_right
        inc al
.not_right:
        cmp ah, ScanLeft
        jne .not_left
        dec al
.not_left:
        and al, 63
        mov [si], al
        jmp .loop

.up:
        inc bx                          ; up: two steps forward of three
.down:
        inc bx
        cmp bx, 3
        jb .component_set
        sub bx, 3
.component_set:
        mov [SelectedComponent], bx
        jmp .loop

.pgup:
        add word [SelectedColour], 14
.pgdn:
        inc word [SelectedColour]
        and word [SelectedColour], 15
        jmp .loop

.reset:
        xor bx, bx
.erase:
        call erase_knob
        inc bx
        cmp bx, 3
        jb .erase
        xor di, di
.default:
        mov ax, bp
        cmp ah, ScanAltR
        jne .this_one
        cmp di, [SelectedColour]
        jne .next_default
.this_one:
        imul si, di, 3
        mov ax, [DefaultColours + si]
        mov [CurrentColours + si], ax
        mov al, [DefaultColours + si + 2]
        mov [CurrentColours + si + 2], al
        add si, DefaultColours
        mov ax, di
        call set_dac
.next_default:
        inc di
        cmp di, 16
        jb .default
        mov word [ShownColour], NotShown
        jmp .loop

.save:
        ; The colours as they stand go to the palette file; the frame's
        ; bottom row says where, or why not.
        sub sp, ReportRoom
        mov di, sp
        call SavePaletteFile
        call draw_frame
        mov bx, sp
        push dword TitleAttr
        mov al, R - L + 1
        sub al, [bx]
        shr al, 1
        add al, L
        movzx eax, al
        push eax
        push dword B
        movzx eax, bx
        push eax
        call dword WriteAt
        add sp, 16 + ReportRoom
        jmp .loop

.enter:
        ; What Enter keeps is what a mode set brings back under /K.
        mov si, CurrentColours
        mov di, KeptColours
        mov cx, 16 * 3
        rep movsb
        jmp short .unload

.esc:
        xor di, di
.put_back:
        imul si, di, 3
        add si, PopupColours
        mov ax, di
        call set_dac
        inc di
        cmp di, 16
        jb .put_back

.unload:
        cmp byte [UnloadRequested], 0
        je .leave
        call dword UnloadResident
        test al, al
        jnz .leave
        mov byte [UnloadRequested], 0
        call beep
.leave:
        ret

section .note.GNU-stack noalloc noexec nowrite progbits
