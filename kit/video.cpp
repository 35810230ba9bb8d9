// Video modes, the 8x8 font and the active page, by the video BIOS.
#include "kit/kit.h"

namespace {

constexpr uint16_t BiosData = 0x0040;

uint8_t ModeByte() { return uint8_t(Screen.VideoMode); }

}  // namespace

uint8_t ReadVideoMode() {
    uint8_t mode;
    asm volatile("call screen_read_mode" : "=a"(mode) : : "ebx", "ecx", "edx", "memory", "cc");
    return mode;
}

void DetectAdapter() { asm volatile("call screen_detect_adapter" : : : "eax", "ebx", "ecx", "edx", "memory", "cc"); }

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
