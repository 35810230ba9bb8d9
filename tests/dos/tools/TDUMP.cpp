// Writes DUMP.TXT: the 16 text colours as "colour I palette PP rgb R G B"
// lines, the attribute controller's mode control and overscan registers as
// "attribute mode MM overscan OO" (bit 3 of the mode: the top attribute bit
// blinks), then the 25 rows of the active text page (at B000h in mode 7). Used
// to look into a real DOS machine from a test, so it reads the card's own
// registers and not through KOVA's palette routines or the video BIOS: the
// attribute controller's palette registers at 3C0h/3C1h and the DAC at
// 3C7h/3C9h. On QEMU the BIOS's palette register read turns the picture off
// in mode 7; here the attribute index, with its picture-on bit, is put back
// as it was found, and the flip-flop left at the index.
#include "../check.h"

namespace {

uint16_t handle;
check::TextLine line;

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
    for (unsigned i = 0; i < s.Length; ++i) line.Add(s.Chars[i]);
}
void Flush() {
    line.Add("\r\n");
    line.Write(handle);
    line.Used = 0;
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

    // The status port that resets the attribute controller's flip-flop:
    // 3BAh or 3DAh, as the miscellaneous output register's bit 0 decodes.
    uint16_t status = (InPort(0x3CC) & 1) ? 0x3DA : 0x3BA;
    uint8_t palette[16], rgb[16][3], mode, overscan;
    asm volatile("cli");
    InPort(status);
    uint8_t index = InPort(0x3C0);
    for (unsigned i = 0; i < 16; ++i) {
        InPort(status);
        OutPort(0x3C0, uint8_t(i));
        palette[i] = InPort(0x3C1) & 0x3F;
    }
    InPort(status);
    OutPort(0x3C0, 0x10);
    mode = InPort(0x3C1);
    InPort(status);
    OutPort(0x3C0, 0x11);
    overscan = InPort(0x3C1);
    InPort(status);
    OutPort(0x3C0, index);
    InPort(status);  // the flip-flop back at the index, where the BIOS left it
    asm volatile("sti");
    for (unsigned i = 0; i < 16; ++i) {
        OutPort(0x3C7, palette[i]);
        for (unsigned k = 0; k < 3; ++k) rgb[i][k] = InPort(0x3C9) & 0x3F;
    }
    for (unsigned i = 0; i < 16; ++i) {
        line.Add("colour ");
        AddNumber(i, false);
        line.Add(" palette ");
        AddNumber(palette[i], true);
        line.Add(" rgb ");
        AddNumber(rgb[i][0], false);
        line.Add(" ");
        AddNumber(rgb[i][1], false);
        line.Add(" ");
        AddNumber(rgb[i][2], false);
        Flush();
    }
    line.Add("attribute mode ");
    AddNumber(mode, true);
    line.Add(" overscan ");
    AddNumber(overscan, true);
    Flush();
    uint8_t videoMode = PeekByte(0x40, 0x49) & 0x7F;
    uint16_t segment = videoMode == 7 ? 0xB000 : 0xB800;
    uint16_t columns = PeekByte(0x40, 0x4A) == 40 ? 40 : 80;
    uint16_t start = PeekWord(0x40, 0x4E);
    for (unsigned row = 0; row < 25; ++row) {
        line.Add('|');
        for (unsigned col = 0; col < columns; ++col)
            line.Add(char(PeekByte(segment, uint16_t(start + (row * columns + col) * 2))));
        line.Add('|');
        Flush();
    }
    r = RegisterBlock{};
    r.AH = 0x3E;
    r.BX = handle;
    CallDos(r);
}
