// The character reader of the console driver and its wait. Waiting and
// reading the next key word for the pop-up are in screen/keys.asm.
#include "screen/screen.h"

KOVA_STARTUP void IdleUntilKey() {
    asm volatile("call screen_idle_until_key" : : : "eax", "ebx", "ecx", "edx", "memory", "cc");
}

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
