#include "kovapc/pit.h"

namespace kovapc {

uint8_t Pit::in(uint16_t port, uint64_t now) {
    switch (port) {
    case 0x40: return uint8_t(~(now * 60));
    case 0x61: return uint8_t((port61_ & 0x0F) | ((now >> 3) & 1) << 4);  // bit 4: refresh toggles
    case 0x42: return 0;
    default: return 0xFF;
    }
}

void Pit::out(uint16_t port, uint8_t v, uint64_t) {
    switch (port) {
    case 0x43:
        // Channel 2's command: bits 5-4 say which bytes of the count follow
        // (1 the low byte only, 2 the high byte only, 3 both); 0 latches.
        if ((v >> 6) == 2 && (v & 0x30)) {
            access2_ = uint8_t(v >> 4 & 3);
            phase2_ = 0;
        }
        break;
    case 0x42:
        if (access2_ == 1) {
            divisor2_ = v;
        } else if (access2_ == 2) {
            divisor2_ = uint16_t(v << 8);
        } else if (phase2_ == 0) {
            low2_ = v;
            phase2_ = 1;
        } else {
            divisor2_ = uint16_t(low2_ | v << 8);
            phase2_ = 0;
        }
        break;
    case 0x61: {
        bool was_on = tone_on();
        port61_ = v;
        if (!was_on && tone_on()) ++tones_;
        break;
    }
    default: break;
    }
}

}  // namespace kovapc
