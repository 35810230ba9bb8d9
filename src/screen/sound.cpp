// The speaker tone and the calibrated delay.
#include "screen/screen.h"

namespace {

// One millisecond step: the busy loop the delay is calibrated in.
// Only the start-up's calibration uses it in the resident program.
KOVA_STARTUP void DelayStep() {
    uint16_t n = Console.DelayLoopsPerMs;
    asm volatile(
        "jcxz 2f\n"
        "1:\tloop 1b\n"
        "2:"
        : "+c"(n));
}

uint16_t TickLow() { return PeekWord(0x0040, 0x6C); }

}  // namespace

void StartTone(uint16_t hz) {
    if (hz <= 18) return;
    uint16_t divisor = uint16_t(0x1234DCu / hz);
    uint8_t gate = InPort(0x61);
    if (!(gate & 3)) {
        OutPort(0x61, gate | 3);
        OutPort(0x43, 0xB6);
    }
    OutPort(0x42, uint8_t(divisor));
    OutPort(0x42, uint8_t(divisor >> 8));
}

void StopTone() { OutPort(0x61, InPort(0x61) & 0xFC); }

void DelayMs(uint16_t count) {
    for (; count; --count) DelayStep();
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
