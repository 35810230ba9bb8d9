// Sets the attribute of every cell of the screen to the hex number given as
// its argument (e.g. "TATTR 17"), leaving the characters.
#include "../check.h"

namespace {
unsigned HexDigit(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

extern "C" void ProgramMain() {
    uint16_t psp = PspSegment();
    uint8_t attr = uint8_t(HexDigit(PeekByte(psp, 0x82)) << 4 | HexDigit(PeekByte(psp, 0x83)));
    for (unsigned i = 0; i < 80 * 25; ++i) PokeByte(0xB800, uint16_t(i * 2 + 1), attr);
}
