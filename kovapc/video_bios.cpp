// The video BIOS (INT 10h) of the five adapters: modes, text rows, the
// cursor, teletype and scrolling, the palette registers and the DAC; and
// what the machine reads back from the screen.
#include <x86emu.h>

#include <algorithm>
#include <cstring>

#include "kovapc/bios.h"
#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

namespace {

// The VGA's text-mode DAC: entries 0..63 as the EGA's rgbRGB colours.
Rgb ega_colour(int i) {
    auto c = [&](int hi, int lo) { return uint8_t(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21); };
    return {c(2, 5), c(1, 4), c(0, 3)};
}

const Rgb kCga[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// The VGA's 256-colour default palette.
Rgb default256(int i) {
    if (i < 16) return kCga[i];
    if (i < 32) {
        static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        uint8_t g = grey[i - 16];
        return {g, g, g};
    }
    if (i >= 248) return {0, 0, 0};
    static const uint8_t groups[9][5] = {{63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
                                         {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
                                         {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    int g = (i - 32) / 24, k = (i - 32) % 24;
    uint8_t H = groups[g][0], L = groups[g][1], q[3] = {groups[g][2], groups[g][3], groups[g][4]};
    auto up = [&](int s) { return s == 0 ? L : s == 4 ? H : q[s - 1]; };  // 0..4 from L to H
    int seg = k / 4, s = k % 4;
    switch (seg) {
    case 0: return {up(s), L, H};  // blue to magenta
    case 1: return {H, L, up(4 - s)};  // magenta to red
    case 2: return {H, up(s), L};  // red to yellow
    case 3: return {up(4 - s), H, L};  // yellow to green
    case 4: return {L, H, up(s)};  // green to cyan
    default: return {L, up(4 - s), H};  // cyan to blue
    }
}

const uint8_t kTextPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Mode 7 on a VGA: the palette registers send every colour but 0 and 8 to
// DAC 08h or 18h, and the DAC's first 64 entries are three greys by bits 3
// and 4 (none black, one 42, both 63), as the monochrome monitor showed
// normal and intense.
const uint8_t kMonoPalette[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                  0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
Rgb mono_colour(int i) {
    uint8_t v = (i & 0x18) == 0 ? 0 : (i & 0x18) == 0x18 ? 63 : 42;
    return {v, v, v};
}

struct ModeInfo {
    int mode, cols;
    bool text;
};

bool mode_info(int mode, ModeInfo* mi) {
    switch (mode) {
    case 0:
    case 1: *mi = {mode, 40, true}; return true;
    case 2:
    case 3:
    case 7: *mi = {mode, 80, true}; return true;
    case 4:
    case 5: *mi = {mode, 40, false}; return true;
    case 6: *mi = {mode, 80, false}; return true;
    case 0x13: *mi = {mode, 40, false}; return true;
    default: return false;
    }
}

}  // namespace

bool Machine::ega_or_better() const { return options_.adapter == Adapter::Ega || options_.adapter == Adapter::Vga; }

bool Machine::text_mode() const {
    int m = video_mode() & 0x7F;
    return m <= 3 || m == 7;
}

int Machine::columns() const { return peek8(BDA + 0x4A) ? peek8(BDA + 0x4A) : 80; }

int Machine::rows() const {
    if (ega_or_better() || adapter_is(Adapter::Mcga)) return peek8(BDA + 0x84) + 1;
    return 25;
}

uint32_t Machine::page_base() const {
    if ((video_mode() & 0x7F) == 7) return 0xB0000 + peek16(BDA + 0x4E);
    return 0xB8000 + peek16(BDA + 0x4E);
}

Cell Machine::cell(int row, int col) const {
    uint32_t a = page_base() + uint32_t(row * columns() + col) * 2;
    return {peek8(a), peek8(a + 1)};
}

Rgb Machine::dac(int i) const { return vga_.dac[i & 255]; }

Rgb Machine::shown_colour(int c) const {
    c &= 15;
    switch (options_.adapter) {
    case Adapter::Vga: return vga_.dac[picture_on() ? vga_.palette[c] : vga_.overscan];
    case Adapter::Mcga: return vga_.dac[c];
    case Adapter::Ega: return ega_colour(vga_.palette[c]);
    case Adapter::Cga: return kCga[c];
    case Adapter::Mono: {
        uint8_t v = c == 0 ? 0 : (c & 8) ? 63 : 42;
        return {v, v, v};
    }
    }
    return {0, 0, 0};
}

int Machine::cursor_row() const {
    int rel = (vga_.crtc[0x0E] << 8 | vga_.crtc[0x0F]) - (vga_.crtc[0x0C] << 8 | vga_.crtc[0x0D]);
    return rel / columns();
}

int Machine::cursor_col() const {
    int rel = (vga_.crtc[0x0E] << 8 | vga_.crtc[0x0F]) - (vga_.crtc[0x0C] << 8 | vga_.crtc[0x0D]);
    return ((rel % columns()) + columns()) % columns();
}

std::vector<std::string> Machine::screen_text() const {
    std::vector<std::string> out;
    if (!text_mode()) return out;
    int r = rows(), c = columns();
    for (int y = 0; y < r; ++y) {
        std::string line;
        for (int x = 0; x < c; ++x) line += cp437_utf8(cell(y, x).ch);
        out.push_back(line);
    }
    return out;
}

void Machine::load_dac_text() {
    for (int i = 0; i < 64; ++i) vga_.dac[i] = ega_colour(i);
}

void Machine::load_dac_256() {
    for (int i = 0; i < 256; ++i) vga_.dac[i] = default256(i);
}

void Machine::video_init() {
    int m = options_.mode;
    ModeInfo mi;
    bool ok = mode_info(m, &mi);
    switch (options_.adapter) {
    case Adapter::Mono: ok = m == 7; break;
    case Adapter::Cga: ok = ok && m <= 6; break;
    case Adapter::Ega: ok = ok && m <= 7; break;
    case Adapter::Mcga: ok = ok && m != 7; break;
    case Adapter::Vga: break;
    }
    if (!ok) fail("this adapter has no video mode " + std::to_string(m));
    for (int i = 0; i < 256; ++i) vga_.dac[i] = default256(i);
    load_dac_text();
    std::copy(std::begin(kTextPalette), std::end(kTextPalette), vga_.palette.begin());
    set_mode(m, true);
    if (options_.rows != 25) {
        if (!ega_or_better()) fail("only an EGA or a VGA shows other than 25 rows");
        if (adapter_is(Adapter::Ega) && (options_.rows == 28 || options_.rows == 50))
            fail("an EGA shows 25 or 43 rows");
        if (!mi.text || m == 7) fail("other row counts need a colour text mode");
        set_text_rows(options_.rows);
    }
}

// ------------------------------------------------------------ video

void Machine::set_mode(int mode, bool clear) {
    ModeInfo mi;
    if (!mode_info(mode, &mi)) return;
    switch (options_.adapter) {
    case Adapter::Mono:
        if (mode != 7) return;
        break;
    case Adapter::Cga:
        if (mode > 6) return;
        break;
    case Adapter::Ega:
        if (mode > 7) return;
        break;
    case Adapter::Mcga:
        if (mode == 7) return;
        break;
    case Adapter::Vga: break;
    }
    poke8(BDA + 0x49, uint8_t(mode));
    poke16(BDA + 0x4A, uint16_t(mi.cols));
    uint16_t page_size = mode == 0x13 ? 0xFA00 : !mi.text ? 0x4000 : mi.cols == 40 ? 0x0800 : 0x1000;
    poke16(BDA + 0x4C, page_size);
    poke16(BDA + 0x4E, 0);
    for (int i = 0; i < 16; ++i) poke8(BDA + 0x50 + i, 0);
    poke16(BDA + 0x60, mode == 7 ? 0x0B0C : 0x0607);
    poke8(BDA + 0x62, 0);
    poke16(BDA + 0x63, mode == 7 ? 0x3B4 : 0x3D4);
    poke8(BDA + 0x65, mode == 7 ? 0x29 : 0x29);
    poke8(BDA + 0x66, 0x30);
    int height = 8;
    if (adapter_is(Adapter::Vga))
        height = mi.text ? 16 : 8;
    else if (adapter_is(Adapter::Ega))
        height = mi.text ? 14 : 8;
    else if (adapter_is(Adapter::Mcga))
        height = mi.text ? 16 : 8;
    else if (adapter_is(Adapter::Mono))
        height = 14;
    if (ega_or_better() || adapter_is(Adapter::Mcga)) {
        poke8(BDA + 0x84, 24);
        poke16(BDA + 0x85, uint16_t(height));
    }
    if (ega_or_better()) {
        poke8(BDA + 0x87, uint8_t(0x60 | (clear ? 0 : 0x80)));
        poke8(BDA + 0x88, 0x09);
        poke8(BDA + 0x89, adapter_is(Adapter::Vga) ? 0x11 : 0x00);
    }
    if (clear) {
        if (mi.text) {
            uint32_t base = mode == 7 ? 0xB0000 : 0xB8000;
            uint32_t size = mode == 7 ? 0x1000 : 0x8000;
            for (uint32_t a = 0; a < size; a += 2) {
                mem_[base + a] = 0x20;
                mem_[base + a + 1] = 0x07;
            }
        } else if (mode == 0x13) {
            std::memset(&mem_[0xA0000], 0, 0xFA00);
        } else {
            std::memset(&mem_[0xB8000], 0, 0x4000);
        }
    }
    vga_.crtc[0x09] = uint8_t(height - 1);
    vga_.crtc[0x0A] = peek8(BDA + 0x61);
    vga_.crtc[0x0B] = peek8(BDA + 0x60);
    vga_.crtc[0x0C] = vga_.crtc[0x0D] = 0;
    vga_.crtc[0x0E] = vga_.crtc[0x0F] = 0;
    if (ega_or_better()) {
        if (mode == 7 && adapter_is(Adapter::Vga))
            std::copy(std::begin(kMonoPalette), std::end(kMonoPalette), vga_.palette.begin());
        else if (mi.text)
            std::copy(std::begin(kTextPalette), std::end(kTextPalette), vga_.palette.begin());
        else
            for (int i = 0; i < 16; ++i) vga_.palette[i] = uint8_t(i);
        vga_.overscan = 0;
        // As the IBM VGA sets it: text blinks (and mode 7 has its line
        // graphics), graphics do not.
        vga_.mode_control = mode == 7 ? 0x0E : mi.text ? 0x0C : mode == 0x13 ? 0x41 : 0x01;
        vga_.picture_after_mode_set();
    }
    if (adapter_is(Adapter::Vga)) {
        if (mode == 0x13)
            load_dac_256();
        else if (mode == 7)
            for (int i = 0; i < 64; ++i) vga_.dac[i] = mono_colour(i);
        else
            load_dac_text();
    } else if (adapter_is(Adapter::Mcga)) {
        if (mode == 0x13)
            load_dac_256();
        else
            for (int i = 0; i < 16; ++i) vga_.dac[i] = kCga[i];
    }
}

void Machine::set_text_rows(int rows) {
    int height = rows == 28 ? 14 : rows >= 43 ? 8 : adapter_is(Adapter::Ega) ? 14 : 16;
    poke8(BDA + 0x84, uint8_t(rows - 1));
    poke16(BDA + 0x85, uint16_t(height));
    int bytes = rows * columns() * 2;
    poke16(BDA + 0x4C, uint16_t((bytes + 0xFF) & ~0xFF));
    vga_.crtc[0x09] = uint8_t(height - 1);
}

void Machine::sync_crtc_cursor() {
    int page = peek8(BDA + 0x62);
    uint16_t pos = peek16(BDA + 0x50 + 2 * page);
    int row = pos >> 8, col = pos & 0xFF;
    uint16_t start = uint16_t(peek16(BDA + 0x4E) / 2);
    uint16_t addr = uint16_t(start + row * columns() + col);
    vga_.crtc[0x0C] = uint8_t(start >> 8);
    vga_.crtc[0x0D] = uint8_t(start);
    vga_.crtc[0x0E] = uint8_t(addr >> 8);
    vga_.crtc[0x0F] = uint8_t(addr);
}

void Machine::set_cursor(int page, int row, int col) {
    page &= 7;
    poke16(BDA + 0x50 + 2 * page, uint16_t(row << 8 | col));
    if (page == peek8(BDA + 0x62)) sync_crtc_cursor();
}

namespace {
uint32_t page_address(const Machine& m, int page) {
    uint32_t base = (m.video_mode() & 0x7F) == 7 ? 0xB0000 : 0xB8000;
    return base + uint32_t(page) * m.peek16(0x44C);
}
}  // namespace

void Machine::scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr, int page) {
    int cols = columns(), nrows = rows();
    right = std::min(right, cols - 1);
    bottom = std::min(bottom, nrows - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    uint32_t base = page_address(*this, page);
    auto at = [&](int r, int c) { return base + uint32_t(r * cols + c) * 2; };
    if (up) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                if (r + lines <= bottom)
                    poke16(at(r, c), peek16(at(r + lines, c)));
                else
                    poke16(at(r, c), uint16_t(attr << 8 | 0x20));
            }
    } else {
        for (int r = bottom; r >= top; --r)
            for (int c = left; c <= right; ++c) {
                if (r - lines >= top)
                    poke16(at(r, c), peek16(at(r - lines, c)));
                else
                    poke16(at(r, c), uint16_t(attr << 8 | 0x20));
            }
    }
}

void Machine::teletype(uint8_t ch, int page) {
    uint16_t pos = peek16(BDA + 0x50 + 2 * page);
    int row = pos >> 8, col = pos & 0xFF;
    int cols = columns(), last = rows() - 1;
    bool text = text_mode();
    switch (ch) {
    case 0x07: ++bells_; return;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    default:
        if (text) poke8(page_address(*this, page) + uint32_t(row * cols + col) * 2, ch);
        if (++col >= cols) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row > last) {
        if (text) {
            uint8_t attr = peek8(page_address(*this, page) + uint32_t(last * cols + col) * 2 + 1);
            scroll(true, 1, 0, 0, last, cols - 1, attr, page);
        }
        row = last;
    }
    set_cursor(page, row, col);
}

void Machine::console_write(const std::string& s) {
    for (char c : s) teletype(uint8_t(c), peek8(BDA + 0x62));
}

// QEMU's VGA BIOS reads an attribute register through the ports: the
// flip-flop reset at 3DAh, the index read back, the register's index
// written, its value read, reset again and the index put back. In mode 7
// the card does not decode 3DAh, so with the flip-flop at the index the
// register's index is written as the index (bit 5 clear: no picture) and
// the old index as the register's value.
uint8_t Machine::qemu_palette_read(uint8_t index) {
    vga_.in(0x3DA, 0);
    uint8_t old = vga_.in(0x3C0, 0);
    vga_.out(0x3C0, index, 0);
    uint8_t value = vga_.in(0x3C1, 0);
    vga_.in(0x3DA, 0);
    vga_.out(0x3C0, old, 0);
    return value;
}

void Machine::video_service(x86emu_t* e) {
    auto& r = e->x86;
    uint8_t ah = r.R_AH, al = r.R_AL;
    bool vga = adapter_is(Adapter::Vga), ega = adapter_is(Adapter::Ega), mcga = adapter_is(Adapter::Mcga);
    switch (ah) {
    case 0x00: set_mode(al & 0x7F, !(al & 0x80)); break;
    case 0x01:
        poke16(BDA + 0x60, r.R_CX);
        vga_.crtc[0x0A] = r.R_CH;
        vga_.crtc[0x0B] = r.R_CL;
        break;
    case 0x02: set_cursor(r.R_BH, r.R_DH, r.R_DL); break;
    case 0x03:
        r.R_DX = peek16(BDA + 0x50 + 2 * (r.R_BH & 7));
        r.R_CX = peek16(BDA + 0x60);
        break;
    case 0x04: r.R_AH = 0; break;
    case 0x05: {
        int page = al & 7;
        poke8(BDA + 0x62, uint8_t(page));
        poke16(BDA + 0x4E, uint16_t(page * peek16(BDA + 0x4C)));
        sync_crtc_cursor();
        break;
    }
    case 0x06:
    case 0x07:
        if (text_mode()) scroll(ah == 0x06, al, r.R_CH, r.R_CL, r.R_DH, r.R_DL, r.R_BH, peek8(BDA + 0x62));
        break;
    case 0x08: {
        if (!text_mode()) break;
        int page = r.R_BH & 7;
        uint16_t pos = peek16(BDA + 0x50 + 2 * page);
        uint32_t a = page_address(*this, page) + uint32_t((pos >> 8) * columns() + (pos & 0xFF)) * 2;
        r.R_AL = peek8(a);
        r.R_AH = peek8(a + 1);
        break;
    }
    case 0x09:
    case 0x0A: {
        if (!text_mode()) break;
        int page = r.R_BH & 7;
        uint16_t pos = peek16(BDA + 0x50 + 2 * page);
        uint32_t a = page_address(*this, page) + uint32_t((pos >> 8) * columns() + (pos & 0xFF)) * 2;
        uint32_t end = page_address(*this, page) + uint32_t(rows() * columns()) * 2;
        for (unsigned i = 0; i < r.R_CX && a < end; ++i, a += 2) {
            poke8(a, al);
            if (ah == 0x09) poke8(a + 1, r.R_BL);
        }
        break;
    }
    case 0x0C:
        if (video_mode() == 0x13 && r.R_CX < 320 && r.R_DX < 200) poke8(0xA0000 + r.R_DX * 320 + r.R_CX, al);
        break;
    case 0x0D:
        if (video_mode() == 0x13 && r.R_CX < 320 && r.R_DX < 200) r.R_AL = peek8(0xA0000 + r.R_DX * 320 + r.R_CX);
        break;
    case 0x0E: teletype(al, peek8(BDA + 0x62)); break;
    case 0x0F:
        r.R_AL = uint8_t(peek8(BDA + 0x49) | (peek8(BDA + 0x87) & 0x80));
        r.R_AH = uint8_t(columns());
        r.R_BH = peek8(BDA + 0x62);
        break;
    case 0x10:
        if (vga || ega) {
            switch (al) {
            case 0x00:
                if (r.R_BL < 16)
                    vga_.palette[r.R_BL] = r.R_BH & 0x3F;
                else if (r.R_BL == 0x10)
                    vga_.mode_control = r.R_BH;
                else if (r.R_BL == 0x11)
                    vga_.overscan = r.R_BH;
                return;
            case 0x01: vga_.overscan = r.R_BH; return;
            case 0x02: {
                uint32_t a = r.R_ES_BASE + r.R_DX;
                for (int i = 0; i < 16; ++i) vga_.palette[i] = peek8(a + i) & 0x3F;
                vga_.overscan = peek8(a + 16);
                return;
            }
            case 0x03:
                if (r.R_BL <= 1) vga_.mode_control = uint8_t((vga_.mode_control & ~0x08) | (r.R_BL << 3));
                return;
            default: break;
            }
        }
        if (vga) {
            switch (al) {
            case 0x07:
                if (options_.qemu_vgabios) {
                    if (r.R_BL <= 0x14) r.R_BH = qemu_palette_read(r.R_BL);
                    return;
                }
                r.R_BH = r.R_BL < 16 ? vga_.palette[r.R_BL] : r.R_BL == 0x11 ? vga_.overscan : r.R_BH;
                return;
            case 0x08: r.R_BH = vga_.overscan; return;
            case 0x09: {
                uint32_t a = r.R_ES_BASE + r.R_DX;
                for (int i = 0; i < 16; ++i) poke8(a + i, vga_.palette[i]);
                poke8(a + 16, vga_.overscan);
                return;
            }
            case 0x1A: r.R_BX = 0; return;
            default: break;
            }
        }
        if (vga || mcga) {
            switch (al) {
            case 0x10:
                vga_.dac[r.R_BX & 0xFF] = {uint8_t(r.R_DH & 63), uint8_t(r.R_CH & 63), uint8_t(r.R_CL & 63)};
                ++vga_.dac_register_writes;
                return;
            case 0x12: {
                uint32_t a = r.R_ES_BASE + r.R_DX;
                for (unsigned i = 0; i < r.R_CX; ++i)
                    vga_.dac[(r.R_BX + i) & 0xFF] = {uint8_t(peek8(a + 3 * i) & 63), uint8_t(peek8(a + 3 * i + 1) & 63),
                                                     uint8_t(peek8(a + 3 * i + 2) & 63)};
                vga_.dac_register_writes += r.R_CX;
                return;
            }
            case 0x15: {
                Rgb c = vga_.dac[r.R_BX & 0xFF];
                r.R_DH = c.r;
                r.R_CH = c.g;
                r.R_CL = c.b;
                return;
            }
            case 0x17: {
                uint32_t a = r.R_ES_BASE + r.R_DX;
                for (unsigned i = 0; i < r.R_CX; ++i) {
                    Rgb c = vga_.dac[(r.R_BX + i) & 0xFF];
                    poke8(a + 3 * i, c.r);
                    poke8(a + 3 * i + 1, c.g);
                    poke8(a + 3 * i + 2, c.b);
                }
                return;
            }
            default: break;
            }
        }
        break;
    case 0x11:
        if (!(vga || ega) || !text_mode() || video_mode() == 7) {
            if ((vga || ega) && al == 0x30) {
                r.R_CX = peek16(BDA + 0x85);
                r.R_DL = peek8(BDA + 0x84);
            }
            break;
        }
        switch (al) {
        case 0x01:
        case 0x11: set_text_rows(ega ? 25 : 28); break;
        case 0x02:
        case 0x12: set_text_rows(ega ? 43 : 50); break;
        case 0x04:
        case 0x14:
            if (vga) set_text_rows(25);
            break;
        case 0x30:
            r.R_CX = peek16(BDA + 0x85);
            r.R_DL = peek8(BDA + 0x84);
            r.R_ES = 0;
            r.R_ES_BASE = 0;
            r.R_BP = 0;
            break;
        default: break;
        }
        break;
    case 0x12:
        if (r.R_BL == 0x10 && (vga || ega)) {
            r.R_BH = vga ? (video_mode() == 7 ? 1 : 0) : 0;
            r.R_BL = 3;
            r.R_CH = 0;
            r.R_CL = 0x09;
        } else if (r.R_BL == 0x32 && (vga || mcga)) {
            r.R_AL = 0x12;
        } else if ((r.R_BL == 0x30 || r.R_BL == 0x31 || r.R_BL == 0x33 || r.R_BL == 0x34) && vga) {
            r.R_AL = 0x12;
        }
        break;
    case 0x13: {
        if (!text_mode()) break;
        int page = r.R_BH & 7;
        uint16_t saved = peek16(BDA + 0x50 + 2 * page);
        uint32_t src = r.R_ES_BASE + r.R_BP;
        poke16(BDA + 0x50 + 2 * page, uint16_t(r.R_DH << 8 | r.R_DL));
        for (unsigned i = 0; i < r.R_CX; ++i) {
            uint8_t ch = peek8(src++);
            uint8_t attr = r.R_BL;
            if (al & 2) attr = peek8(src++);
            uint16_t pos = peek16(BDA + 0x50 + 2 * page);
            if (ch == 7 || ch == 8 || ch == 10 || ch == 13) {
                teletype(ch, page);
            } else {
                uint32_t a = page_address(*this, page) + uint32_t((pos >> 8) * columns() + (pos & 0xFF)) * 2;
                poke8(a, ch);
                poke8(a + 1, attr);
                teletype(ch, page);
            }
        }
        if (!(al & 1)) set_cursor(page, saved >> 8, saved & 0xFF);
        break;
    }
    case 0x1A:
        if (vga || mcga) {
            if (al == 0x00) {
                r.R_AL = 0x1A;
                r.R_BX = mcga ? 0x000C : video_mode() == 7 ? 0x0007 : 0x0008;
            } else if (al == 0x01) {
                r.R_AL = 0x1A;
            }
        }
        break;
    case 0x1C:
        if (vga) {
            r.R_AL = 0x1C;
            r.R_BX = 0x000D;
        }
        break;
    default: break;
    }
}

}  // namespace kovapc
