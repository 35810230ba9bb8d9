// The interrupt controller (8259A, master only): ports 20h and 21h.
#pragma once

#include "kovapc/device.h"

namespace kovapc {

class Pic : public PortDevice {
  public:
    uint8_t in(uint16_t port, uint64_t now) override;
    void out(uint16_t port, uint8_t value, uint64_t now) override;

    void raise(int irq) { irr_ |= uint8_t(1 << irq); }
    // Some unmasked line is requesting (perhaps below one in service).
    bool requested() const { return (irr_ & ~imr_) != 0; }
    // The line the controller would give the processor now, or -1.
    int deliverable() const;
    // The processor takes `irq`: from requested to in service.
    void acknowledge(int irq);
    bool pending_or_in_service(int irq) const { return ((irr_ | isr_) >> irq) & 1; }
    void set_mask(uint8_t imr) { imr_ = imr; }

  private:
    uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
    int icw_ = 0;  // initialisation words still to come on port 21h
    bool read_isr_ = false;
};

}  // namespace kovapc
