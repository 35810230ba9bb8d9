// Sets the video mode given as its hex argument through INT 10h AH=00h, as
// any program that sets a mode does (e.g. "TMODE 03", "TMODE 13").
#include "../check.h"

namespace {
unsigned HexDigit(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

extern "C" void ProgramMain() {
    uint16_t psp = PspSegment();
    uint8_t mode = uint8_t(HexDigit(PeekByte(psp, 0x82)) << 4 | HexDigit(PeekByte(psp, 0x83)));
    BiosCall(mode);
}
