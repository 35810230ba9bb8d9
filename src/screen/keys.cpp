// Keys by the keyboard BIOS: waiting, peeking, the shift state, and the
// character reader of the console driver. Waiting and reading the next key
// word are in screen/keys.asm.
#include "screen/screen.h"

bool KeyWaiting() { return !(BiosCall(0x0100, 0, 0, 0, KeyboardBios).Flags & ZeroFlag); }

bool PeekKeyWord(uint16_t& keyWord) {
    RegisterBlock r = BiosCall(0x0100, 0, 0, 0, KeyboardBios);
    if (r.Flags & ZeroFlag) return false;
    keyWord = r.AX;
    return true;
}

uint8_t ShiftFlags() { return BiosCall(0x0200, 0, 0, 0, KeyboardBios).AL; }

KOVA_STARTUP char ReadChar() {
    char ch;
    if (Console.PendingScanCode) {
        ch = char(Console.PendingScanCode);
        Console.PendingScanCode = 0;
    } else {
        IdleUntilKey();
        RegisterBlock r = BiosCall(0, 0, 0, 0, KeyboardBios);
        ch = char(r.AL);
        if (!ch) {
            Console.PendingScanCode = r.AH;
            // The BIOS stores 0000h for Ctrl-Break.
            if (!r.AH) ch = 3;
        }
    }
    ServeBreak();
    return ch;
}

bool KeyAvailable() { return Console.PendingScanCode || KeyWaiting(); }
