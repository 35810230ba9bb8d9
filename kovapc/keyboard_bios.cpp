// The keyboard BIOS: INT 09h's translation of scan codes into key words
// and shift states (a US enhanced keyboard), the key buffer, INT 16h.
#include <x86emu.h>

#include "kovapc/bios.h"
#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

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
