// The description of the current display, read from the video BIOS, the BIOS
// data area and the system ROM; no DOS call, so it is safe inside a pop-up.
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

void SetTextMode(uint16_t mode) {
    PokeByte(BiosData, 0x87, PeekByte(BiosData, 0x87) & 0xFE);
    BiosCall(uint8_t(mode));
    if (mode & Font8x8) SetFont8x8(true);
    ReadVideoMode();
    DetectAdapter();
    ResetWindow();
    TakeStartupAttribute();
}

void SetFont8x8(bool on) {
    DetectAdapter();
    if (Screen.AdapterType < AdapterEga) return;
    BiosCall(on ? 0x1112 : Screen.AdapterType == AdapterEga ? 0x1111 : 0x1114);
    uint8_t flags = PeekByte(BiosData, 0x87);
    PokeByte(BiosData, 0x87, on ? flags | 1 : flags & 0xFE);
    if (ModeByte() != ModeMono) BiosCall(0x0100, 0, on ? 0x0507 : 0x0607);
    DetectAdapter();
}

bool InFont8x8Mode() {
    ReadVideoMode();
    DetectAdapter();
    return Screen.VideoMode & Font8x8;
}

uint8_t CurrentVideoMode() { return ReadVideoMode(); }

void SetActivePage(uint8_t page) {
    BiosCall(uint16_t(0x0500 | page));
    ReadVideoMode();
}
