// The subsystem's one way into the BIOS: a register-block call with the four
// general registers given and the rest zero; the video BIOS unless told.
#pragma once

#include "dos/dos.h"

RegisterBlock BiosCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint8_t number = 0x10);

constexpr uint8_t KeyboardBios = 0x16;

// True when the BIOS has a key waiting (INT 16h AH=01h).
bool KeyWaiting();
// INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
void IdleUntilKey();
