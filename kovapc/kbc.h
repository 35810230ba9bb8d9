// The keyboard controller (8042): ports 60h and 64h. It holds one scan code
// until the processor reads it.
#pragma once

#include "kovapc/device.h"

namespace kovapc {

class Kbc : public PortDevice {
  public:
    uint8_t in(uint16_t port, uint64_t now) override;
    void out(uint16_t, uint8_t, uint64_t) override {}

    void put(uint8_t code) {
        data_ = code;
        full_ = true;
    }
    bool full() const { return full_; }
    uint8_t data() const { return data_; }

  private:
    uint8_t data_ = 0;
    bool full_ = false;
};

}  // namespace kovapc
