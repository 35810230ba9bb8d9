// Palette access through the video BIOS palette services.
#include "app/palette.h"

uint16_t PaletteRegisters[ColourCount];
DacColour CurrentColours[ColourCount];
DacColour PopupColours[ColourCount];

const DacColour DefaultColours[ColourCount] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

void ReadPalette() {
    for (unsigned i = 0; i < ColourCount; ++i) {
        RegisterBlock r{};
        r.AX = 0x1007;
        r.BL = uint8_t(i);
        CallInterrupt(0x10, r);
        PaletteRegisters[i] = r.BH;

        RegisterBlock d{};
        d.AX = 0x1015;
        d.BX = PaletteRegisters[i];
        CallInterrupt(0x10, d);
        DacColour c{d.DH, d.CH, d.CL};
        CurrentColours[i] = c;
        PopupColours[i] = c;
    }
}

void SetDacColour(uint16_t colour, uint16_t red, uint16_t green, uint16_t blue) {
    RegisterBlock r{};
    r.AX = 0x1010;
    r.BX = PaletteRegisters[colour];
    r.DH = uint8_t(red % 64);
    r.CH = uint8_t(green % 64);
    r.CL = uint8_t(blue % 64);
    CallInterrupt(0x10, r);
}
