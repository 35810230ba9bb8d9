// The description of the current display at start-up: the snow-free ROMs,
// the attribute and the cursor type. The resident part, read again by every
// pop-up, is in screen/state.asm.
#include "screen/screen.h"

extern "C" ScreenState Screen;
ScreenState Screen = {true, false, 0x07, {0, 0, 79, 24}, 3, 0, 80, 24, AdapterVga, true, 0x07, 0xB800, false, false};

namespace {

constexpr uint16_t BiosData = 0x0040;

uint8_t ModeByte() { return uint8_t(Screen.VideoMode); }

// The signatures of machines whose own CGA shows no snow.
KOVA_STARTUP_DATA const char CompaqSignature[7] = "COMPAQ";
KOVA_STARTUP_DATA const char ZenithSignature[7] = "Zenith";

KOVA_STARTUP bool RomHolds(uint16_t seg, uint16_t off, const char (&sig)[7]) {
    return FarEqual(MakeFar(seg, off), sig, 6);
}

}  // namespace

KOVA_STARTUP void DetectSnowFreeRom() {
    Screen.SnowFreeRom = RomHolds(0xFFFE, 0x000A, CompaqSignature);
    if (RomHolds(0xFB00, 0x0000, ZenithSignature)) Screen.SnowFreeRom = true;
}

KOVA_STARTUP void TakeStartupAttribute() {
    uint8_t attr = BiosCall(0x0800, uint16_t(Screen.ActivePage << 8)).AH & 0x7F;
    Screen.CurrentAttribute = attr;
    Screen.StartupAttribute = attr;
}

KOVA_STARTUP void RepairCursorType() {
    uint16_t type = PeekWord(BiosData, 0x60);
    if (type == 0x0607 && ModeByte() == ModeMono)
        PokeWord(BiosData, 0x60, 0x0B0C);
    else if (type == 0x0067)
        PokeWord(BiosData, 0x60, 0x0607);
}
