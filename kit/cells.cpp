// Direct writes to the active page of video memory, with the retrace waits a
// colour graphics adapter needs to show no snow, and the current attribute.
#include "kit/kit.h"

const uint8_t MonoColourMap[16] = {0x00, 0x01, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
                                   0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x0F};

namespace {

uint16_t CellOffset(uint8_t row, uint8_t col) { return uint16_t(((row - 1) * Screen.ScreenColumns + (col - 1)) * 2); }

// Only the CGA's own memory at B800h..B8FFh shows snow.
bool WaitsOnPage() { return Screen.AvoidSnow && (Screen.VideoSegment >> 8) == 0xB8; }

// One access to video memory: the wait and the access alone run with
// interrupts disabled.
void PokeCellByte(uint16_t off, uint8_t v, bool wait) {
    if (wait) {
        DisableInterrupts();
        WaitRetrace();
    }
    PokeByte(Screen.VideoSegment, off, v);
    if (wait) EnableInterrupts();
}

}  // namespace

void WriteAtInWindow(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr) {
    WriteAt(s, uint8_t(row + Screen.TextWindow.Top), uint8_t(col + Screen.TextWindow.Left), MapColour(attr));
}

void WriteCharsAt(const CountedString& s, uint8_t row, uint8_t col) {
    uint16_t off = CellOffset(row, col);
    bool wait = WaitsOnPage();
    for (unsigned i = 0; i < s.Length; ++i, off += 2) PokeCellByte(off, uint8_t(s.Chars[i]), wait);
}

void ChangeAttrAt(uint16_t count, uint8_t row, uint8_t col, uint8_t attr) {
    uint16_t off = uint16_t(CellOffset(row, col) + 1);
    bool wait = WaitsOnPage();
    for (; count; --count, off += 2) PokeCellByte(off, attr, wait);
}

void ReadScreenString(uint8_t count, uint8_t row, uint8_t col, CountedString& s) {
    uint16_t off = CellOffset(row, col);
    bool wait = WaitsOnPage();
    for (unsigned i = 0; i < count; ++i, off += 2) {
        if (wait) {
            DisableInterrupts();
            WaitRetrace();
        }
        s.Chars[i] = char(PeekByte(Screen.VideoSegment, off));
        if (wait) EnableInterrupts();
    }
    s.Length = count;
}

uint8_t MapColour(uint8_t attr) {
    if (!MapMonoColours) return attr;
    uint8_t fore = attr & 0x0F;
    uint8_t back = attr >> 4;
    uint8_t mode = uint8_t(Screen.VideoMode);
    if (mode == 0 || mode == 2 || mode == 7) {
        fore = MonoColourMap[fore];
        back = MonoColourMap[back];
    }
    if (mode == 7) {
        back &= 7;
        if (fore || back) {
            if (fore == 0 || back == 7) {
                fore = 0;
                back = 7;
            } else {
                back = 0;
            }
        }
        if (attr & 0x80) back |= 8;
    }
    return uint8_t(fore | back << 4);
}

void SetLowIntensity() { Screen.CurrentAttribute &= 0x77; }

void SetForeground(uint8_t colour) {
    if (colour & 0xF0) colour = uint8_t((colour & 0x0F) | 0x80);
    Screen.CurrentAttribute = uint8_t((Screen.CurrentAttribute & 0x70) | colour);
}

void SetBackground(uint8_t colour) {
    Screen.CurrentAttribute = uint8_t((Screen.CurrentAttribute & 0x8F) | (colour & 7) << 4);
}
