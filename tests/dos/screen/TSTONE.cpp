// Starts a tone of the frequency in the command tail (decimal Hz) and leaves
// it sounding, so that a scenario can read the divisor loaded; with "s" after
// the number it is stopped again.
#include "TSKIT.h"

using namespace check;

extern "C" void ProgramMain() {
    uint16_t psp = PspSegment();
    uint8_t len = PeekByte(psp, 0x80);
    uint16_t hz = 0;
    bool stop = false;
    for (uint8_t i = 0; i < len; ++i) {
        char ch = char(PeekByte(psp, uint16_t(0x81 + i)));
        if (ch >= '0' && ch <= '9') hz = uint16_t(hz * 10 + (ch - '0'));
        if (ch == 's' || ch == 'S') stop = true;
    }
    StartTone(hz);
    if (stop) StopTone();
    Done("TSTONE");
}
