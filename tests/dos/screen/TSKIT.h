// Fixtures shared by the screen and keyboard test programs.
#pragma once

#include "../check.h"
#include "kit/kit.h"

namespace tskit {

using check::StuffKey;

// The cell at 1-based (row, col) of the active page.
inline uint16_t CellAt(uint8_t row, uint8_t col) {
    return PeekWord(Screen.VideoSegment, uint16_t(((row - 1) * Screen.ScreenColumns + col - 1) * 2));
}
inline void SetCell(uint8_t row, uint8_t col, uint16_t cell) {
    PokeWord(Screen.VideoSegment, uint16_t(((row - 1) * Screen.ScreenColumns + col - 1) * 2), cell);
}

// Every cell of the page gets a character and attribute from its position,
// so a cell moved to the wrong place shows.
inline uint16_t PatternCell(uint8_t row, uint8_t col) {
    return uint16_t((((row * 7 + col * 3) & 0x7F) | 0x80) << 8 | uint8_t('!' + (row * 80 + col) % 90));
}
inline void FillPattern() {
    for (uint8_t r = 1; r <= Screen.LastRow + 1; ++r)
        for (uint8_t c = 1; c <= Screen.ScreenColumns; ++c) SetCell(r, c, PatternCell(r, c));
}
// True when cells from..to of the row all hold `cell`.
inline bool RowIs(uint8_t row, uint8_t from, uint8_t to, uint16_t cell) {
    for (uint8_t c = from; c <= to; ++c)
        if (CellAt(row, c) != cell) return false;
    return true;
}
// True when the rectangle still holds the pattern.
inline bool Untouched(uint8_t r1, uint8_t c1, uint8_t r2, uint8_t c2) {
    for (uint8_t r = r1; r <= r2; ++r)
        for (uint8_t c = c1; c <= c2; ++c)
            if (CellAt(r, c) != PatternCell(r, c)) return false;
    return true;
}

inline void StuffText(const char* z) {
    while (*z) StuffKey(uint16_t(uint8_t(*z++)));
}
inline void EmptyKeys() { PokeWord(0x40, 0x1C, PeekWord(0x40, 0x1A)); }

// An interrupt handler that counts its calls in `count`, keeps the AX it was
// called with in `ax` and returns at once.
struct CountingHandler {
    uint8_t code[10];
    volatile uint16_t count;
    volatile uint16_t ax;
    void Install(uint8_t vector) {
        uint16_t at = uint16_t(uintptr_t(&count)), axAt = uint16_t(uintptr_t(&ax));
        // inc word [cs:count]; mov [cs:ax], ax; iret
        const uint8_t body[10] = {0x2E, 0xFF, 0x06,          uint8_t(at),        uint8_t(at >> 8),
                                  0x2E, 0xA3, uint8_t(axAt), uint8_t(axAt >> 8), 0xCF};
        for (unsigned i = 0; i < sizeof body; ++i) code[i] = body[i];
        count = 0;
        ax = 0;
        SetVector(vector, FarAddress(code));
    }
};

// An INT 28h handler that counts its calls and, at the third, puts `key` into
// the BIOS keyboard buffer: a key that arrives while a reader idles.
struct LateKeyHandler {
    uint8_t code[50];
    volatile uint16_t count;
    void Install(uint16_t key) {
        uint16_t at = uint16_t(uintptr_t(&count));
        const uint8_t body[] = {
            0x2E,
            0xFF,
            0x06,
            uint8_t(at),
            uint8_t(at >> 8),  // inc word [cs:count]
            0x2E,
            0x83,
            0x3E,
            uint8_t(at),
            uint8_t(at >> 8),
            0x03,  // cmp word [cs:count], 3
            0x75,
            0x20,  // jne done
            0x1E,
            0x53,  // push ds; push bx
            0xBB,
            0x40,
            0x00,
            0x8E,
            0xDB,  // mov bx, 40h; mov ds, bx
            0x8B,
            0x1E,
            0x1C,
            0x00,  // mov bx, [1Ch]
            0xC7,
            0x07,
            uint8_t(key),
            uint8_t(key >> 8),  // mov word [bx], key
            0x83,
            0xC3,
            0x02,
            0x83,
            0xFB,
            0x3E,  // add bx, 2; cmp bx, 3Eh
            0x75,
            0x03,
            0xBB,
            0x1E,
            0x00,  // jne +3; mov bx, 1Eh
            0x89,
            0x1E,
            0x1C,
            0x00,  // mov [1Ch], bx
            0x5B,
            0x1F,  // pop bx; pop ds
            0xCF,  // done: iret
        };
        static_assert(sizeof body <= sizeof code, "room for the handler");
        for (unsigned i = 0; i < sizeof body; ++i) code[i] = body[i];
        count = 0;
        SetVector(0x28, FarAddress(code));
    }
};

// An INT 08h handler that passes only every 256th tick on to the BIOS, so
// that the tick count runs as on a machine 256 times faster.
struct SlowTickHandler {
    uint8_t code[24];
    uint8_t count;
    FarPointer previous;
    void Install() {
        GetVector(0x08, previous);
        uint16_t at = uint16_t(uintptr_t(&count)), prev = uint16_t(uintptr_t(&previous));
        const uint8_t body[] = {
            0x2E, 0xFE, 0x06, uint8_t(at),   uint8_t(at >> 8),  // inc byte [cs:count]
            0x74, 0x07,  // jz chain
            0x50, 0xB0, 0x20, 0xE6,          0x20,
            0x58,  // push ax; end of interrupt; pop ax
            0xCF,  // iret
            0x2E, 0xFF, 0x2E, uint8_t(prev), uint8_t(prev >> 8),  // chain: jmp far [cs:previous]
        };
        static_assert(sizeof body <= sizeof code, "room for the handler");
        for (unsigned i = 0; i < sizeof body; ++i) code[i] = body[i];
        count = 0;
        SetVector(0x08, FarAddress(code));
    }
    void Remove() { SetVector(0x08, previous); }
};

// Output through DOS again (after InitScreen bound it to the screen).
inline void ReportThroughDos() {
    AssignDosText(Output, 1);
    OpenText(Output, ModeOutput);
}

// The command tail's first character, or 0.
inline char TailLetter() {
    uint16_t psp = PspSegment();
    uint8_t len = PeekByte(psp, 0x80);
    for (uint8_t i = 0; i < len; ++i) {
        char ch = char(PeekByte(psp, uint16_t(0x81 + i)));
        if (ch != ' ') return ch;
    }
    return 0;
}

inline ShortString<80> Str(const char* z) {
    ShortString<80> s{};
    while (*z && s.Length < 80) s.Chars[s.Length++] = *z++;
    return s;
}

}  // namespace tskit
