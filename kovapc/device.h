// A device on the I/O bus of the emulated PC: the machine routes each port
// to the device that owns it through one table.
#pragma once

#include <cstdint>

namespace kovapc {

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    // `now` is the emulated time in instructions, for devices whose state
    // runs with the clock.
    virtual uint8_t in(uint16_t port, uint64_t now) = 0;
    virtual void out(uint16_t port, uint8_t value, uint64_t now) = 0;
};

}  // namespace kovapc
