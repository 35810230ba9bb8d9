/*
 * Tracks interrupt lines as bit sets: a raised line waits in irr_ until deliverable() picks it,
 * acknowledge() moves it to isr_, and an EOI on port 20h releases it.
 */
#include "kovapc/pic.h"

namespace kovapc {

uint8_t Pic::in(uint16_t port, uint64_t) {
    if (port == 0x20) return read_isr_ ? isr_ : irr_;
    return imr_;
}

void Pic::out(uint16_t port, uint8_t v, uint64_t) {
    if (port == 0x21) {
        // Words still owed after ICW1 are counted and dropped, so they don't overwrite the mask.
        if (icw_ > 0)
            --icw_;
        else
            imr_ = v;
        return;
    }
    if (v & 0x10) {  // ICW1: initialisation; ICW2 and ICW4 follow on port 21h
        icw_ = (v & 1) ? 2 : 1;
        imr_ = 0;
        isr_ = 0;
        read_isr_ = false;
    } else if ((v & 0x18) == 0x08) {  // OCW3
        if (v & 2) read_isr_ = (v & 1) != 0;
    } else if ((v & 0xE0) == 0x20) {  // non-specific EOI
        // Clears the lowest set bit, the highest priority in service: 0Ah becomes 08h.
        if (isr_) isr_ &= uint8_t(isr_ - 1);
    } else if ((v & 0xE0) == 0x60) {  // specific EOI
        isr_ &= uint8_t(~(1 << (v & 7)));
    }
}

int Pic::deliverable() const {
    uint8_t req = irr_ & ~imr_;
    if (!req) return -1;
    int irq = __builtin_ctz(req);
    // With IRQ1 in service, IRQ0 still passes but IRQ1 and IRQ3 wait.
    if (isr_ && __builtin_ctz(isr_) <= irq) return -1;
    return irq;
}

void Pic::acknowledge(int irq) {
    irr_ &= uint8_t(~(1 << irq));
    isr_ |= uint8_t(1 << irq);
}

}  // namespace kovapc
