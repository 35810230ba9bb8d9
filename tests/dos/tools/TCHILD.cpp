// A program for KOVA /R to run: reads colour 0 as it starts, sets mode 3
// itself (which puts the BIOS's standard colours back unless a resident KOVA
// keeps its own), reads colour 0 again, and reports both, its command tail
// and the paragraphs of its memory block (the end its PSP gives, less its
// PSP), on the screen and in CHILD.TXT, and in a second line the blink state
// (the attribute controller's mode control register, bit 3) and the border
// (its overscan register, hex) as it starts and after the mode set, read at
// the card's ports:
//
//   TCHILD [tail] start R G B mode3 R G B memory N
//   TCHILD blink on|off border OO mode3 blink on|off border OO
//
// A number in the tail is its exit code; a W makes it wait for a key through
// DOS function 01h first, where a Ctrl-C ends it through the INT 23h handler
// it was started with; a B makes it open B:\CHILD.TXT last, which on a drive
// without a diskette is a critical error, met by the INT 24h handler it was
// started with.
#include "../check.h"

namespace {

char line[300];
unsigned used;

void Add(const char* z) {
    while (*z) line[used++] = *z++;
}
void AddNumber(int32_t v) {
    CountedString s;
    NumberToText(v, 0, s);
    for (unsigned i = 0; i < s.Length; ++i) line[used++] = s.Chars[i];
}
void AddColour(const char* label) {
    RegisterBlock r = BiosCall(0x1007, 0x0000);
    r = BiosCall(0x1015, r.BH);
    Add(label);
    AddNumber(r.DH);
    Add(" ");
    AddNumber(r.CH);
    Add(" ");
    AddNumber(r.CL);
}
// The attribute controller's register `index` (10h the mode control, 11h
// the overscan), read at its ports; the index left with the picture on.
uint8_t Attribute(uint8_t index) {
    uint16_t status = (InPort(0x3CC) & 1) ? 0x3DA : 0x3BA;
    asm volatile("cli");
    InPort(status);
    OutPort(0x3C0, uint8_t(0x20 | index));
    uint8_t value = InPort(0x3C1);
    InPort(status);
    asm volatile("sti");
    return value;
}
char extras[2][40];
void ReadExtras(char* out) {
    static const char digits[] = "0123456789ABCDEF";
    const char* blink = Attribute(0x10) & 8 ? "blink on border " : "blink off border ";
    while (*blink) *out++ = *blink++;
    uint8_t overscan = Attribute(0x11);
    *out++ = digits[overscan >> 4];
    *out++ = digits[overscan & 15];
    *out = 0;
}
void Write(uint16_t handle) {
    RegisterBlock r{};
    r.AH = 0x40;
    r.BX = handle;
    r.CX = uint16_t(used);
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(line));
    CallDos(r);
}

}  // namespace

extern "C" void ProgramMain() {
    uint16_t psp = PspSegment();
    unsigned length = PeekByte(psp, 0x80);
    int code = -1;
    bool wait = false, driveB = false;
    Add("TCHILD [");
    for (unsigned i = 0; i < length && PeekByte(psp, uint16_t(0x81 + i)) != '\r'; ++i) {
        char c = char(PeekByte(psp, uint16_t(0x81 + i)));
        line[used++] = c;
        if (c >= '0' && c <= '9') code = (code < 0 ? 0 : code * 10) + (c - '0');
        if ((c | 0x20) == 'w') wait = true;
        if ((c | 0x20) == 'b') driveB = true;
    }
    Add("]");
    AddColour(" start ");
    ReadExtras(extras[0]);
    BiosCall(0x0003);
    AddColour(" mode3 ");
    ReadExtras(extras[1]);
    Add(" memory ");
    AddNumber(PeekWord(psp, 2) - psp);
    Add("\r\nTCHILD ");
    Add(extras[0]);
    Add(" mode3 ");
    Add(extras[1]);
    Add("\r\n");
    Write(1);

    static const char name[] = "CHILD.TXT";
    RegisterBlock r{};
    r.AH = 0x3C;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(name));
    CallDos(r);
    if (!(r.Flags & CarryFlag)) {
        uint16_t handle = r.AX;
        Write(handle);
        r = RegisterBlock{};
        r.AH = 0x3E;
        r.BX = handle;
        CallDos(r);
    }
    if (wait) {
        // The Ctrl-C handler it was started with, not the run-time's own:
        // a program that takes none.
        SetVector(0x23, StartupVector(0x23));
        r = RegisterBlock{};
        r.AH = 0x01;
        CallDos(r);
    }
    if (driveB) {
        static const char onB[] = "B:\\CHILD.TXT";
        SetVector(0x24, StartupVector(0x24));
        r = RegisterBlock{};
        r.AX = 0x3D00;
        r.DS = OwnSegment();
        r.DX = uint16_t(uintptr_t(onB));
        CallDos(r);
    }
    Halt(uint8_t(code < 0 ? 0 : code));
}
