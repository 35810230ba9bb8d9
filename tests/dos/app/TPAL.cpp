// Palette access. Without arguments: reads the usual VGA text palette and
// sets colour 6 and colour 3. With the argument "shared": makes palette
// register 9 name DAC register 1 first, then edits colour 9.
#include "app/palette.h"
#include "../check.h"

using namespace check;

namespace {

bool SharedCase() {
    uint8_t len = PeekByte(PspSegment(), 0x80);
    return len >= 7 && PeekByte(PspSegment(), 0x82) == 's';
}

void ReadDac(uint16_t reg, DacColour& c) {
    RegisterBlock r{};
    r.AX = 0x1015;
    r.BX = reg;
    CallInterrupt(0x10, r);
    c = DacColour{r.DH, r.CH, r.CL};
}

bool Same(const DacColour& a, const DacColour& b) { return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue; }

void UsualPalette() {
    static const uint8_t usual[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    ReadPalette();
    for (unsigned i = 0; i < 16; ++i) {
        Equal(PaletteRegisters[i], usual[i], "palette register");
        That(Same(CurrentColours[i], DefaultColours[i]), "power-on colour is the usual text colour");
        That(Same(PopupColours[i], CurrentColours[i]), "PopupColours equal CurrentColours");
    }
    DacColour dac6;
    ReadDac(6, dac6);
    SetDacColour(6, 10, 20, 30);
    DacColour after6, dac14;
    ReadDac(6, after6);
    ReadDac(0x14, dac14);
    That(Same(dac14, DacColour{10, 20, 30}), "colour 6 is set through DAC register 14h");
    That(Same(after6, dac6), "DAC register 6 itself is left alone");
    // Components are taken modulo 64.
    SetDacColour(3, 64 + 5, 128 + 7, 200);
}

void SharedRegister() {
    RegisterBlock r{};
    r.AX = 0x1000;
    r.BL = 9;
    r.BH = 0x01;
    CallInterrupt(0x10, r);
    ReadPalette();
    Equal(PaletteRegisters[9], 1, "palette register 9 names DAC register 1");
    That(Same(CurrentColours[9], CurrentColours[1]), "colours 1 and 9 read the same DAC register");
    SetDacColour(9, 63, 0, 0);
    // Colour 1's entry is not brought up to date until the next read.
    That(Same(CurrentColours[1], DefaultColours[1]), "colour 1's entry unchanged");
}

}  // namespace

extern "C" void ProgramMain() {
    if (SharedCase())
        SharedRegister();
    else
        UsualPalette();
    Done("TPAL");
}
