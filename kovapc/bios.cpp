// The C++ half of the ROM BIOS: the BIOS data area, the video services of
// the five adapters, the palette and DAC, and the keyboard translation.
#include <x86emu.h>

#include <algorithm>
#include <cstring>

#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

namespace {

constexpr uint32_t BDA = 0x400;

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
    case Adapter::Vga: return vga_.dac[vga_.palette[c]];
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

// ------------------------------------------------------------ initialisation

void Machine::bios_init() {
    bool mono = adapter_is(Adapter::Mono) || options_.mode == 7;
    poke16(BDA + 0x10, uint16_t(0x0021 | (mono ? 0x30 : 0x20)));  // one floppy, video, no coprocessor
    poke16(BDA + 0x13, 640);
    poke16(BDA + 0x1A, 0x001E);
    poke16(BDA + 0x1C, 0x001E);
    poke16(BDA + 0x80, 0x001E);
    poke16(BDA + 0x82, 0x003E);
    poke16(BDA + 0x72, 0x1234);
    poke8(BDA + 0x75, 1);
    poke8(BDA + 0x96, 0x10);  // enhanced keyboard
    pic_.set_mask(0xB8);  // timer, keyboard, cascade, IRQ6 enabled
    video_init();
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
        if (mi.text)
            std::copy(std::begin(kTextPalette), std::end(kTextPalette), vga_.palette.begin());
        else
            for (int i = 0; i < 16; ++i) vga_.palette[i] = uint8_t(i);
        vga_.overscan = 0;
    }
    if (adapter_is(Adapter::Vga)) {
        if (mode == 0x13)
            load_dac_256();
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
            case 0x03: return;
            default: break;
            }
        }
        if (vga) {
            switch (al) {
            case 0x07: r.R_BH = r.R_BL < 16 ? vga_.palette[r.R_BL] : r.R_BL == 0x11 ? vga_.overscan : r.R_BH; return;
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

// ------------------------------------------------------------ keyboard

namespace {

struct KeyWords {
    uint16_t plain, shift, ctrl, alt;
};

// Key words of the main block for a US layout; 0 where the key gives none.
bool main_key(uint8_t sc, KeyWords* k) {
    static const char* letters = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if ((sc >= 0x10 && sc <= 0x19) || (sc >= 0x1E && sc <= 0x26) || (sc >= 0x2C && sc <= 0x32)) {
        char c = letters[sc - 0x10];
        uint16_t hi = uint16_t(sc << 8);
        *k = {uint16_t(hi | uint8_t(c)), uint16_t(hi | uint8_t(c - 32)), uint16_t(hi | uint8_t(c - 0x60)), hi};
        return true;
    }
    if (sc >= 0x3B && sc <= 0x44) {
        *k = {uint16_t(sc << 8), uint16_t((sc + 0x19) << 8), uint16_t((sc + 0x23) << 8), uint16_t((sc + 0x2D) << 8)};
        return true;
    }
    static const struct {
        uint8_t sc;
        KeyWords w;
    } table[] = {
        {0x01, {0x011B, 0x011B, 0x011B, 0x0100}}, {0x02, {0x0231, 0x0221, 0, 0x7800}},
        {0x03, {0x0332, 0x0340, 0x0300, 0x7900}}, {0x04, {0x0433, 0x0423, 0, 0x7A00}},
        {0x05, {0x0534, 0x0524, 0, 0x7B00}},      {0x06, {0x0635, 0x0625, 0, 0x7C00}},
        {0x07, {0x0736, 0x075E, 0x071E, 0x7D00}}, {0x08, {0x0837, 0x0826, 0, 0x7E00}},
        {0x09, {0x0938, 0x092A, 0, 0x7F00}},      {0x0A, {0x0A39, 0x0A28, 0, 0x8000}},
        {0x0B, {0x0B30, 0x0B29, 0, 0x8100}},      {0x0C, {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
        {0x0D, {0x0D3D, 0x0D2B, 0, 0x8300}},      {0x0E, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
        {0x0F, {0x0F09, 0x0F00, 0x9400, 0xA500}}, {0x1A, {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},
        {0x1B, {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}}, {0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
        {0x27, {0x273B, 0x273A, 0, 0x2700}},      {0x28, {0x2827, 0x2822, 0, 0x2800}},
        {0x29, {0x2960, 0x297E, 0, 0x2900}},      {0x2B, {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},
        {0x33, {0x332C, 0x333C, 0, 0x3300}},      {0x34, {0x342E, 0x343E, 0, 0x3400}},
        {0x35, {0x352F, 0x353F, 0, 0x3500}},      {0x37, {0x372A, 0x372A, 0x9600, 0x3700}},
        {0x39, {0x3920, 0x3920, 0x3920, 0x3920}}, {0x4A, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
        {0x4E, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}}, {0x57, {0x8500, 0x8700, 0x8900, 0x8B00}},
        {0x58, {0x8600, 0x8800, 0x8A00, 0x8C00}},
    };
    for (auto& t : table)
        if (t.sc == sc) {
            *k = t.w;
            return true;
        }
    return false;
}

// The navigation keys 47h..53h: index into the tables below.
int pad_index(uint8_t sc) {
    static const int idx[13] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, 9, 10};
    return sc >= 0x47 && sc <= 0x53 ? idx[sc - 0x47] : -1;
}
const uint8_t kPadScan[11] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
const uint8_t kPadDigit[11] = {'7', '8', '9', '4', '5', '6', '1', '2', '3', '0', '.'};
const uint8_t kPadCtrl[11] = {0x77, 0x8D, 0x84, 0x73, 0x8F, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
const uint8_t kPadAlt[11] = {0x97, 0x98, 0x99, 0x9B, 0, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

}  // namespace

bool Machine::buffer_put(uint16_t word) {
    uint16_t head = peek16(BDA + 0x1A), tail = peek16(BDA + 0x1C);
    uint16_t start = peek16(BDA + 0x80), end = peek16(BDA + 0x82);
    uint16_t next = uint16_t(tail + 2);
    if (next >= end) next = start;
    if (next == head) return false;
    poke16(BDA + tail, word);
    poke16(BDA + 0x1C, next);
    return true;
}

bool Machine::buffer_get(uint16_t* word, bool remove) {
    uint16_t head = peek16(BDA + 0x1A), tail = peek16(BDA + 0x1C);
    if (head == tail) return false;
    *word = peek16(BDA + head);
    if (remove) {
        uint16_t next = uint16_t(head + 2);
        if (next >= peek16(BDA + 0x82)) next = peek16(BDA + 0x80);
        poke16(BDA + 0x1A, next);
    }
    return true;
}

void Machine::keyboard_irq(x86emu_t* e) {
    uint8_t code = e->x86.R_AL;
    e->x86.R_AH = 0;
    uint8_t f96 = peek8(BDA + 0x96);
    if (code == 0xE0) {
        poke8(BDA + 0x96, f96 | 0x02);
        return;
    }
    if (code == 0xE1) return;
    bool e0 = f96 & 0x02;
    f96 &= uint8_t(~0x02);
    bool release = code & 0x80;
    uint8_t sc = code & 0x7F;
    uint8_t s17 = peek8(BDA + 0x17), s18 = peek8(BDA + 0x18);
    auto store = [&] {
        // Ctrl and Alt are held when either key of the pair is.
        s17 = uint8_t((s17 & ~0x0C) | (((s18 & 1) || (f96 & 4)) ? 4 : 0) | (((s18 & 2) || (f96 & 8)) ? 8 : 0));
        poke8(BDA + 0x17, s17);
        poke8(BDA + 0x18, s18);
        poke8(BDA + 0x96, f96);
    };
    if (e0 && (sc == 0x2A || sc == 0x36)) {  // the enhanced keyboard's fake shifts
        store();
        return;
    }
    switch (sc) {
    case 0x36:
        s17 = release ? (s17 & ~0x01) : (s17 | 0x01);
        store();
        return;
    case 0x2A:
        s17 = release ? (s17 & ~0x02) : (s17 | 0x02);
        store();
        return;
    case 0x1D:
        if (e0)
            f96 = release ? (f96 & ~0x04) : (f96 | 0x04);
        else
            s18 = release ? (s18 & ~0x01) : (s18 | 0x01);
        store();
        return;
    case 0x38:
        if (e0)
            f96 = release ? (f96 & ~0x08) : (f96 | 0x08);
        else
            s18 = release ? (s18 & ~0x02) : (s18 | 0x02);
        store();
        return;
    default: break;
    }
    bool ctrl = (s18 & 1) || (f96 & 4), alt = (s18 & 2) || (f96 & 8);
    bool shift = s17 & 0x03;
    // Ctrl-Break: Ctrl with Scroll Lock, or the enhanced keyboard's E0 46.
    if (sc == 0x46 && ctrl) {
        if (!release) {
            poke8(BDA + 0x71, peek8(BDA + 0x71) | 0x80);
            poke16(BDA + 0x1A, peek16(BDA + 0x80));
            poke16(BDA + 0x1C, peek16(BDA + 0x80));
            buffer_put(0x0000);
            e->x86.R_AH |= 1;
        }
        store();
        return;
    }
    auto lock = [&](uint8_t toggle, uint8_t held) {
        if (release) {
            s18 &= uint8_t(~held);
        } else if (!(s18 & held)) {
            s17 ^= toggle;
            s18 |= held;
        }
        store();
    };
    if (sc == 0x3A) return lock(0x40, 0x40);
    if (sc == 0x45 && !e0) {
        if (ctrl) {
            store();
            return;
        }  // Pause
        return lock(0x20, 0x20);
    }
    if (sc == 0x46) return lock(0x10, 0x10);
    bool numeric = !e0 && (((s17 & 0x20) != 0) != shift);
    if (sc == 0x52 && !alt && !ctrl && !numeric) {
        if (release) {
            s18 &= uint8_t(~0x80);
        } else if (!(s18 & 0x80)) {
            s17 ^= 0x80;
            s18 |= 0x80;
        }
    }
    store();
    if (release) return;
    if (e0 && sc == 0x37) {  // Print Screen
        e->x86.R_AH |= 2;
        return;
    }
    if (ctrl && alt && sc == 0x53) return;  // no reboot here
    uint16_t word = 0;
    int pi = pad_index(sc);
    if (pi >= 0) {
        uint8_t s = kPadScan[pi];
        if (alt)
            word = e0 ? uint16_t(kPadAlt[pi] << 8) : 0;
        else if (ctrl)
            word = uint16_t(kPadCtrl[pi] << 8 | (e0 ? 0xE0 : 0));
        else if (e0)
            word = uint16_t(s << 8 | 0xE0);
        else if (numeric)
            word = uint16_t(s << 8 | kPadDigit[pi]);
        else
            word = sc == 0x4C ? 0 : uint16_t(s << 8);
    } else if (e0 && sc == 0x1C) {
        word = alt ? 0xA600 : ctrl ? 0xE00A : 0xE00D;
    } else if (e0 && sc == 0x35) {
        word = alt ? 0xA400 : ctrl ? 0x9500 : 0xE02F;
    } else {
        KeyWords k;
        if (!main_key(sc, &k)) return;
        bool letter = (sc >= 0x10 && sc <= 0x19) || (sc >= 0x1E && sc <= 0x26) || (sc >= 0x2C && sc <= 0x32);
        bool caps = s17 & 0x40;
        if (alt)
            word = k.alt;
        else if (ctrl)
            word = k.ctrl;
        else if (letter)
            word = (shift != caps) ? k.shift : k.plain;
        else
            word = shift ? k.shift : k.plain;
        if (word == 0) return;
    }
    if (word == 0) return;
    buffer_put(word);
}

namespace {
// What the original functions 00h and 01h make of an enhanced key word; false
// for a key they do not know.
bool classic_key(uint16_t* w) {
    if (*w == 0xFFFF) return true;  // the bench's own word that ends a foreground program
    uint8_t hi = *w >> 8, lo = *w & 0xFF;
    if (hi == 0xE0)
        hi = (lo == 0x0D || lo == 0x0A) ? 0x1C : 0x35;
    else if (lo == 0xE0 && hi != 0)
        lo = 0;
    if (hi > 0x84) return false;
    *w = uint16_t(hi << 8 | lo);
    return true;
}
}  // namespace

bool Machine::key_read(x86emu_t* e) {
    bool extended = e->x86.R_AH == 0x10;
    uint16_t w;
    while (buffer_get(&w, true)) {
        if (!extended && !classic_key(&w)) continue;
        e->x86.R_AX = w;
        return true;
    }
    return false;
}

bool Machine::key_service(x86emu_t* e) {
    auto& r = e->x86;
    switch (r.R_AH) {
    case 0x01:
    case 0x11: {
        uint16_t w;
        for (;;) {
            if (!buffer_get(&w, false)) {
                set_stacked_flags(e, F_ZF, F_ZF);
                return false;
            }
            if (r.R_AH == 0x01 && !classic_key(&w)) {
                buffer_get(&w, true);
                continue;
            }
            r.R_AX = w;
            set_stacked_flags(e, F_ZF, 0);
            return true;
        }
    }
    case 0x02: r.R_AL = peek8(BDA + 0x17); return true;
    case 0x12: {
        r.R_AL = peek8(BDA + 0x17);
        uint8_t s18 = peek8(BDA + 0x18), f96 = peek8(BDA + 0x96);
        r.R_AH = uint8_t((s18 & 0x03) | (f96 & 0x0C) | (s18 & 0x70) | (s18 & 0x04 ? 0x80 : 0));
        return true;
    }
    case 0x05: r.R_AL = buffer_put(r.R_CX) ? 0 : 1; return true;
    default: return false;
    }
}

}  // namespace kovapc
