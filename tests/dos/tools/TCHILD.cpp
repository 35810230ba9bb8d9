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

check::TextLine line;

void AddColour(const char* label) {
    RegisterBlock r = BiosCall(0x1007, 0x0000);
    r = BiosCall(0x1015, r.BH);
    line.Add(label);
    line.AddNumber(r.DH);
    line.Add(" ");
    line.AddNumber(r.CH);
    line.Add(" ");
    line.AddNumber(r.CL);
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

}  // namespace

extern "C" void ProgramMain() {
    uint16_t psp = PspSegment();
    unsigned length = PeekByte(psp, 0x80);
    int code = -1;
    bool wait = false, driveB = false;
    line.Add("TCHILD [");
    for (unsigned i = 0; i < length && PeekByte(psp, uint16_t(0x81 + i)) != '\r'; ++i) {
        char c = char(PeekByte(psp, uint16_t(0x81 + i)));
        line.Add(c);
        if (c >= '0' && c <= '9') code = (code < 0 ? 0 : code * 10) + (c - '0');
        if ((c | 0x20) == 'w') wait = true;
        if ((c | 0x20) == 'b') driveB = true;
    }
    line.Add("]");
    AddColour(" start ");
    ReadExtras(extras[0]);
    BiosCall(0x0003);
    AddColour(" mode3 ");
    ReadExtras(extras[1]);
    line.Add(" memory ");
    line.AddNumber(PeekWord(psp, 2) - psp);
    line.Add("\r\nTCHILD ");
    line.Add(extras[0]);
    line.Add(" mode3 ");
    line.Add(extras[1]);
    line.Add("\r\n");
    line.Write(1);

    static const char name[] = "CHILD.TXT";
    RegisterBlock r{};
    r.AH = 0x3C;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(name));
    CallDos(r);
    if (!(r.Flags & CarryFlag)) {
        uint16_t handle = r.AX;
        line.Write(handle);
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
