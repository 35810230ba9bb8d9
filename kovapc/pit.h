// The timer (8253/8254) and the speaker: ports 40h-43h and 61h. Channel 0's
// tick is the machine's clock (Machine::run); channel 2 drives the speaker.
#pragma once

#include "kovapc/device.h"

namespace kovapc {

class Pit : public PortDevice {
  public:
    uint8_t in(uint16_t port, uint64_t now) override;
    void out(uint16_t port, uint8_t value, uint64_t now) override;

    uint16_t tone_divisor() const { return divisor2_; }
    bool tone_on() const { return (port61_ & 3) == 3; }  // both gate bits set
    unsigned tones() const { return tones_; }  // times the speaker was switched on

  private:
    uint8_t port61_ = 0;
    uint16_t divisor2_ = 0;
    uint8_t low2_ = 0;
    uint8_t access2_ = 3;  // the bytes of channel 2's count its command named
    int phase2_ = 0;  // 1 after the low byte of channel 2's divisor
    unsigned tones_ = 0;
};

}  // namespace kovapc
