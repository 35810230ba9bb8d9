// The calibrated delay: a busy loop counted against the timer tick at
// start-up. Only the start-up calibrates it; the kit's DelayMs runs it.
#include "screen/screen.h"

namespace {

uint16_t TickLow() { return PeekWord(0x0040, 0x6C); }

}  // namespace

// One millisecond step: the busy loop the delay is calibrated in.
KOVA_STARTUP void DelayStep() {
    uint16_t n = Console.DelayLoopsPerMs;
    asm volatile(
        "jcxz 2f\n"
        "1:\tloop 1b\n"
        "2:"
        : "+c"(n));
}

KOVA_STARTUP void CalibrateDelay() {
    Console.DelayLoopsPerMs = 55;
    uint16_t start = TickLow();
    while (TickLow() == start) {}
    start = TickLow();
    uint16_t steps = 0;
    // A machine fast enough to run more steps than 16 bits hold keeps the
    // largest count rather than wrapping to a tiny one.
    while (TickLow() == start) {
        DelayStep();
        if (steps != 0xFFFF) ++steps;
    }
    Console.DelayLoopsPerMs = steps;
}
