#include "kovapc/vga.h"

namespace kovapc {

uint8_t Vga::in(uint16_t port, uint64_t now) {
    switch (port) {
    case 0x3C0: return attr_index_;
    case 0x3C1: {
        int i = attr_index_ & 0x1F;
        return i < 16 ? palette[i] : i == 0x10 ? mode_control : i == 0x11 ? overscan : 0;
    }
    case 0x3C6: return dac_mask_;
    case 0x3C7: return dac_write_phase_ ? 0 : 3;
    case 0x3C8: return dac_write_;
    case 0x3C9: {
        Rgb c = dac[dac_read_];
        uint8_t v = dac_read_phase_ == 0 ? c.r : dac_read_phase_ == 1 ? c.g : c.b;
        if (++dac_read_phase_ == 3) {
            dac_read_phase_ = 0;
            ++dac_read_;
        }
        return v;
    }
    case 0x3CC: return mono_ports() ? 0x66 : 0x67;
    case 0x3B5:
    case 0x3D5: return crtc[crtc_index_ & 31];
    case 0x3B4:
    case 0x3D4: return crtc_index_;
    case 0x3BA:
    case 0x3DA: {
        if ((port == 0x3BA) != mono_ports()) return 0xFF;
        ++retrace_reads;
        attr_flip_ = false;
        bool vr = now % kFrame >= kFrame - kVRetrace;
        bool hr = vr || now % kLine >= kLine - kHRetrace;
        return uint8_t((hr ? 1 : 0) | (vr ? 8 : 0));
    }
    default: return 0xFF;
    }
}

void Vga::out(uint16_t port, uint8_t v, uint64_t) {
    switch (port) {
    case 0x3C0:
        if (!attr_flip_) {
            attr_index_ = v & 0x3F;
        } else {
            int i = attr_index_ & 0x1F;
            if (i < 16)
                palette[i] = v & 0x3F;
            else if (i == 0x10)
                mode_control = v;
            else if (i == 0x11)
                overscan = v;
        }
        attr_flip_ = !attr_flip_;
        break;
    case 0x3C6: dac_mask_ = v; break;
    case 0x3C7:
        dac_read_ = v;
        dac_read_phase_ = 0;
        break;
    case 0x3C8:
        dac_write_ = v;
        dac_write_phase_ = 0;
        break;
    case 0x3C9: {
        Rgb& c = dac[dac_write_];
        uint8_t x = v & 0x3F;
        if (dac_write_phase_ == 0)
            c.r = x;
        else if (dac_write_phase_ == 1)
            c.g = x;
        else
            c.b = x;
        if (++dac_write_phase_ == 3) {
            dac_write_phase_ = 0;
            ++dac_write_;
            ++dac_register_writes;
        }
        break;
    }
    case 0x3B4:
    case 0x3D4: crtc_index_ = v; break;
    case 0x3B5:
    case 0x3D5: crtc[crtc_index_ & 31] = v; break;
    default: break;
    }
}

}  // namespace kovapc
