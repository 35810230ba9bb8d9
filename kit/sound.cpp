// The speaker tone and the delay in milliseconds.
#include "kit/kit.h"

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
