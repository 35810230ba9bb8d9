// Keys by the keyboard BIOS: waiting, peeking and the shift state.
#include "kit/kit.h"

bool KeyWaiting() { return !(BiosCall(0x0100, 0, 0, 0, KeyboardBios).Flags & ZeroFlag); }

bool PeekKeyWord(uint16_t& keyWord) {
    RegisterBlock r = BiosCall(0x0100, 0, 0, 0, KeyboardBios);
    if (r.Flags & ZeroFlag) return false;
    keyWord = r.AX;
    return true;
}

uint8_t ShiftFlags() { return BiosCall(0x0200, 0, 0, 0, KeyboardBios).AL; }

bool KeyAvailable() { return Console.PendingScanCode || KeyWaiting(); }
