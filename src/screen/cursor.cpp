// The cursor hidden for the editor window; placed and read for the console at
// start-up through the resident helpers of screen/cursor.asm.
#include "screen/screen.h"

void HideCursor() { SetCursorShape(0x20, 0x00); }

KOVA_STARTUP void PlaceCursor(uint8_t row, uint8_t col) {
    uint16_t at = uint16_t(row << 8 | col);
    asm volatile("call screen_place" : "+d"(at) : : "eax", "ebx", "ecx", "memory", "cc");
}

KOVA_STARTUP CursorPosition ReadCursorPosition() {
    uint16_t at;
    asm volatile("call screen_locate" : "=d"(at) : : "eax", "ebx", "ecx", "memory", "cc");
    return uint16_t(at + 0x0101);
}
