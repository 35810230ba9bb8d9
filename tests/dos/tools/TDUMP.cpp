// Writes DUMP.TXT: the 16 text colours as "colour I palette PP rgb R G B"
// lines, then the 25 rows of the text screen at B800h. Used to look into a
// real DOS machine (DOSBox) from a test.
#include "app/palette.h"
#include "../check.h"

namespace {

uint16_t handle;
char line[100];
unsigned used;

void Add(const char* z) {
    while (*z) line[used++] = *z++;
}
void AddNumber(int32_t v, bool hex) {
    CountedString s;
    if (hex) {
        static const char digits[] = "0123456789ABCDEF";
        s.Length = 2;
        s.Chars[0] = digits[(v >> 4) & 15];
        s.Chars[1] = digits[v & 15];
    } else {
        NumberToText(v, 0, s);
    }
    for (unsigned i = 0; i < s.Length; ++i) line[used++] = s.Chars[i];
}
void Flush() {
    line[used++] = '\r';
    line[used++] = '\n';
    RegisterBlock r{};
    r.AH = 0x40;
    r.BX = handle;
    r.CX = uint16_t(used);
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(line));
    CallDos(r);
    used = 0;
}

}  // namespace

extern "C" void ProgramMain() {
    static const char name[] = "DUMP.TXT";
    RegisterBlock r{};
    r.AH = 0x3C;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(name));
    CallDos(r);
    if (r.Flags & CarryFlag) Halt(2);
    handle = r.AX;

    ReadPalette();
    for (unsigned i = 0; i < ColourCount; ++i) {
        Add("colour ");
        AddNumber(i, false);
        Add(" palette ");
        AddNumber(PaletteRegisters[i], true);
        Add(" rgb ");
        AddNumber(CurrentColours[i].Red, false);
        Add(" ");
        AddNumber(CurrentColours[i].Green, false);
        Add(" ");
        AddNumber(CurrentColours[i].Blue, false);
        Flush();
    }
    for (unsigned row = 0; row < 25; ++row) {
        line[used++] = '|';
        for (unsigned col = 0; col < 80; ++col) line[used++] = char(PeekByte(0xB800, uint16_t((row * 80 + col) * 2)));
        line[used++] = '|';
        Flush();
    }
    r = RegisterBlock{};
    r.AH = 0x3E;
    r.BX = handle;
    CallDos(r);
}
