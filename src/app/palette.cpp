// Palette access through the video BIOS palette services.
#include "app/palette.h"

uint16_t PaletteRegisters[ColourCount];
DacColour CurrentColours[ColourCount];
DacColour PopupColours[ColourCount];
uint8_t HasDacServices;

const DacColour DefaultColours[ColourCount] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

void ReadPalette() {
    for (unsigned i = 0; i < ColourCount; ++i) {
        uint16_t reg = BiosCall(0x1007, uint16_t(i)).BH;
        PaletteRegisters[i] = reg;
        RegisterBlock d = BiosCall(0x1015, reg);
        DacColour c{d.DH, d.CH, d.CL};
        CurrentColours[i] = c;
        PopupColours[i] = c;
    }
}

void SetDacColour(uint16_t colour, uint16_t red, uint16_t green, uint16_t blue) {
    BiosCall(0x1010, PaletteRegisters[colour], uint16_t((green % 64) << 8 | (blue % 64)), uint16_t((red % 64) << 8));
}
