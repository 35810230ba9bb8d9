// The subsystem's one way into the BIOS: a register-block call with the four
// general registers given and the rest zero.
#pragma once

#include "dos/dos.h"

RegisterBlock BiosCall(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

inline RegisterBlock VideoCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return BiosCall(0x10, ax, bx, cx, dx);
}
inline RegisterBlock KeyboardCall(uint8_t function) { return BiosCall(0x16, uint16_t(function << 8)); }
// INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
void IdleUntilKey();
inline bool KeyWaiting() { return !(KeyboardCall(0x01).Flags & ZeroFlag); }
