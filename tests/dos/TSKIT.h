// Fixtures shared by the screen and keyboard test programs.
#pragma once

#include "check.h"
#include "screen/screen.h"

namespace tskit {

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

// Puts a key word into the BIOS keyboard buffer as the keyboard interrupt would.
inline bool StuffKey(uint16_t keyWord) {
    uint16_t start = PeekWord(0x40, 0x80), end = PeekWord(0x40, 0x82);
    if (!start || !end) {
        start = 0x1E;
        end = 0x3E;
    }
    uint16_t tail = PeekWord(0x40, 0x1C);
    uint16_t next = uint16_t(tail + 2 == end ? start : tail + 2);
    if (next == PeekWord(0x40, 0x1A)) return false;
    PokeWord(0x40, tail, keyWord);
    PokeWord(0x40, 0x1C, next);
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
        const uint8_t body[10] = {0x2E, 0xFF, 0x06, uint8_t(at), uint8_t(at >> 8),
                                  0x2E, 0xA3, uint8_t(axAt), uint8_t(axAt >> 8), 0xCF};
        for (unsigned i = 0; i < sizeof body; ++i) code[i] = body[i];
        count = 0;
        ax = 0;
        SetVector(vector, FarAddress(code));
    }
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
