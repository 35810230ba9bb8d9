// The description of the current display, read from the video BIOS, the BIOS
// data area and the system ROM; no DOS call, so it is safe inside a pop-up.
#include "screen/screen.h"

extern "C" ScreenState Screen;
ScreenState Screen = {true, false, 0x07, {0, 0, 79, 24}, 3, 0, 80, 24, AdapterVga, true, 0x07, 0xB800,
                      false, false};

namespace {

constexpr uint16_t BiosData = 0x0040;
constexpr uint8_t ModeMono = 7;

uint8_t ModeByte() { return uint8_t(Screen.VideoMode); }

RegisterBlock& Video(RegisterBlock& r) {
    CallInterrupt(0x10, r);
    return r;
}

bool RomHolds(uint16_t seg, uint16_t off, const char (&sig)[7]) {
    return FarEqual(MakeFar(seg, off), sig, 6);
}

}  // namespace

void DetectSnowFreeRom() {
    Screen.SnowFreeRom = RomHolds(0xFFFE, 0x000A, "COMPAQ");
    if (RomHolds(0xFB00, 0x0000, "Zenith")) Screen.SnowFreeRom = true;
}

void TakeStartupAttribute() {
    RegisterBlock r{};
    r.AH = 0x08;
    r.BH = Screen.ActivePage;
    uint8_t attr = Video(r).AH & 0x7F;
    Screen.CurrentAttribute = attr;
    Screen.StartupAttribute = attr;
}

void RepairCursorType() {
    uint16_t type = PeekWord(BiosData, 0x60);
    if (type == 0x0607 && ModeByte() == ModeMono)
        PokeWord(BiosData, 0x60, 0x0B0C);
    else if (type == 0x0067)
        PokeWord(BiosData, 0x60, 0x0607);
}

uint8_t ReadVideoMode() {
    RegisterBlock r{};
    r.AH = 0x0F;
    Video(r);
    uint8_t mode = r.AL & 0x7F;
    Screen.VideoMode = uint16_t((Screen.VideoMode & 0xFF00) | mode);
    // The high byte of the column count stays as start-up set it.
    reinterpret_cast<uint8_t&>(Screen.ScreenColumns) = r.AH;
    Screen.ActivePage = r.BH;
    Screen.InTextMode = true;
    if (mode == ModeMono) {
        Screen.VideoSegment = 0xB000;
    } else {
        Screen.VideoSegment = uint16_t(0xB800 + (PeekWord(BiosData, 0x4E) >> 4));
        if (mode > 3) Screen.InTextMode = false;
    }
    Screen.ShadowBufferActive = false;
    if (ProbeShadowBuffer) {
        RegisterBlock s{};
        s.AH = 0xFE;
        s.ES = Screen.VideoSegment;
        Video(s);
        if (s.ES != Screen.VideoSegment) {
            Screen.VideoSegment = s.ES;
            Screen.ShadowBufferActive = true;
        }
    }
    return mode;
}

void DetectAdapter() {
    Screen.LastRow = 24;
    Screen.VideoMode &= uint16_t(~Font8x8);
    Screen.AdapterType = AdapterVga;
    RegisterBlock r{};
    r.AX = 0x1C00;
    r.CX = 0xFFFF;
    if (Video(r).AL != 0x1C) {
        Screen.AdapterType = AdapterMcga;
        r = RegisterBlock{};
        r.AX = 0x1200;
        r.BL = 0x32;
        if (Video(r).AL == 0x12) return;
        Screen.AdapterType = AdapterEga;
    }
    r = RegisterBlock{};
    r.AX = 0x1200;
    r.BL = 0x10;
    r.BH = 0xFF;
    r.CX = 0xFFFF;
    Video(r);
    bool mono = ModeByte() == ModeMono;
    if (r.CX != 0xFFFF && r.BH <= 1 && (r.BH == 1) == mono) {
        Screen.LastRow = PeekByte(BiosData, 0x84);
        if (Screen.LastRow == 42 || Screen.LastRow == 49) Screen.VideoMode |= Font8x8;
        return;
    }
    if (Screen.AdapterType == AdapterEga) Screen.AdapterType = mono ? AdapterMono : AdapterCga;
}

void RefreshScreenState() {
    ReadVideoMode();
    DetectAdapter();
    Screen.AvoidSnow = Screen.AdapterType == AdapterCga && !Screen.SnowFreeRom;
    ResetWindow();
}

void SetTextMode(uint16_t mode) {
    PokeByte(BiosData, 0x87, PeekByte(BiosData, 0x87) & 0xFE);
    RegisterBlock r{};
    r.AL = uint8_t(mode);
    Video(r);
    if (mode & Font8x8) SetFont8x8(true);
    ReadVideoMode();
    DetectAdapter();
    ResetWindow();
    TakeStartupAttribute();
}

void SetFont8x8(bool on) {
    DetectAdapter();
    if (Screen.AdapterType < AdapterEga) return;
    RegisterBlock r{};
    r.AX = on ? 0x1112 : Screen.AdapterType == AdapterEga ? 0x1111 : 0x1114;
    Video(r);
    uint8_t flags = PeekByte(BiosData, 0x87);
    PokeByte(BiosData, 0x87, on ? flags | 1 : flags & 0xFE);
    if (ModeByte() != ModeMono) {
        r = RegisterBlock{};
        r.AH = 0x01;
        r.CX = on ? 0x0507 : 0x0607;
        Video(r);
    }
    DetectAdapter();
}

bool InFont8x8Mode() {
    ReadVideoMode();
    DetectAdapter();
    return Screen.VideoMode & Font8x8;
}

uint8_t CurrentVideoMode() { return ReadVideoMode(); }

void SetActivePage(uint8_t page) {
    RegisterBlock r{};
    r.AH = 0x05;
    r.AL = page;
    Video(r);
    ReadVideoMode();
}
