// The subsystem's keyboard helpers; BIOS calls go through BiosCall (dos.h).
#pragma once

#include "dos/dos.h"

constexpr uint8_t KeyboardBios = 0x16;

// True when the BIOS has a key waiting (INT 16h AH=01h).
bool KeyWaiting();
// INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
void IdleUntilKey();
