// The video card's registers: the CRT controller (3B4h/3B5h, 3D4h/3D5h),
// the attribute controller's palette (3C0h/3C1h), the DAC (3C6h-3C9h), the
// miscellaneous output (3CCh) and the status port with its retrace timing
// (3BAh/3DAh). The video BIOS sets them directly, as its ROM would.
//
// As on a VGA, the status port answers only at the address the mode's port
// set decodes (3BAh in mode 7, 3DAh in the colour modes): a read of the
// other one returns FFh and leaves the attribute controller's flip-flop as
// it was. The attribute index register (read back at 3C0h) keeps bit 5, the
// palette address source: while it is clear the palette is open to the
// processor and the monitor shows no picture.
#pragma once

#include <array>

#include "kovapc/device.h"

namespace kovapc {

struct Rgb {
    uint8_t r, g, b;
};

class Vga : public PortDevice {
  public:
    // `bios_mode` is the BIOS's video mode byte (0040:0049), which tells the
    // colour and monochrome port sets apart when the card is not an MDA.
    Vga(bool mono_adapter, const uint8_t* bios_mode) : mono_adapter_(mono_adapter), bios_mode_(bios_mode) {}

    uint8_t in(uint16_t port, uint64_t now) override;
    void out(uint16_t port, uint8_t value, uint64_t now) override;

    // Display timing: one frame every kFrame instructions, the last
    // kVRetrace of them in vertical retrace; a line every kLine
    // instructions, the last kHRetrace of them in horizontal retrace.
    static constexpr uint64_t kFrame = 5200, kVRetrace = 260, kLine = 13, kHRetrace = 3;

    std::array<uint8_t, 32> crtc{};
    std::array<uint8_t, 16> palette{};  // attribute controller registers 00h-0Fh
    uint8_t overscan = 0;  // attribute controller register 11h
    // Attribute controller register 10h, the mode control: bit 3 set, the
    // attribute's top bit blinks; clear, it selects bright backgrounds.
    uint8_t mode_control = 0x0C;
    bool blink() const { return (mode_control & 0x08) != 0; }
    std::array<Rgb, 256> dac{};
    // Bit 5 of the attribute index: the palette drives the picture.
    bool picture_on() const { return (attr_index_ & 0x20) != 0; }
    // As a mode set leaves the attribute controller: the flip-flop at the
    // index, the index 20h (the picture on).
    void picture_after_mode_set() {
        attr_index_ = 0x20;
        attr_flip_ = false;
    }
    uint64_t dac_register_writes = 0;  // through port 3C9h or the video BIOS
    uint64_t retrace_reads = 0;  // of the status port

  private:
    bool mono_adapter_;
    const uint8_t* bios_mode_;
    uint8_t crtc_index_ = 0;
    bool mono_ports() const { return mono_adapter_ || (*bios_mode_ & 0x7F) == 7; }
    uint8_t attr_index_ = 0x20;  // bits 0-4 the register, bit 5 the picture
    bool attr_flip_ = false;  // 3C0h takes the data byte next
    uint8_t dac_write_ = 0, dac_read_ = 0;
    int dac_write_phase_ = 0, dac_read_phase_ = 0;
    uint8_t dac_mask_ = 0xFF;
};

}  // namespace kovapc
