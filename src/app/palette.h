// The colour hardware as the editor sees it: which DAC register shows each
// of the 16 text colours, and the colours those registers hold.
#pragma once

#include "dos/dos.h"

// Intensities 0..63 (6 bits), in this order.
struct DacColour {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};
static_assert(sizeof(DacColour) == 3, "DacColour is three bytes");

constexpr unsigned ColourCount = 16;

// Entry i: the DAC register through which attribute colour i is shown.
extern uint16_t PaletteRegisters[ColourCount];
// The colours being edited.
extern DacColour CurrentColours[ColourCount];
// The colours found when the editor window opened.
extern DacColour PopupColours[ColourCount];
// The usual text colours, the target of the reset keys.
extern const DacColour DefaultColours[ColourCount];
// The adapter has the VGA palette services (INT 10h AX=1A00h answers), as the
// start-up found: without them the editor's window does not open.
extern "C" uint8_t HasDacServices;

// C++ under C names: app/editor.asm calls these two.
extern "C" {
// Fills PaletteRegisters, CurrentColours and PopupColours from the adapter.
void ReadPalette();
// Sets the DAC register that shows attribute colour `colour` (as read by the
// last ReadPalette) to the given components, each taken modulo 64.
void SetDacColour(uint16_t colour, uint16_t red, uint16_t green, uint16_t blue);
}
