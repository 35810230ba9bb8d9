// Saved screen regions on the heap and scrolling, by the BIOS or directly in
// video memory.
#include "kit/kit.h"

namespace {

FarPointer ScreenCell(uint8_t y, uint8_t x) {
    return MakeFar(Screen.VideoSegment, uint16_t(((y - 1) * Screen.ScreenColumns + x - 1) * 2));
}

uint16_t RegionBytes(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
    return uint16_t((y2 - y1 + 1) * (x2 - x1 + 1) * 2);
}

FarPointer WindowCell(uint8_t row, uint8_t col) { return ScreenCell(uint8_t(row + 1), uint8_t(col + 1)); }

// Fills one row of a rectangle with blanks in attr, each cell waiting for a
// retrace when the page shows snow.
void BlankRow(uint8_t row, uint8_t left, uint8_t width, uint8_t attr) {
    bool wait = Screen.AvoidSnow && (Screen.VideoSegment >> 8) == 0xB8;
    FarPointer p = WindowCell(row, left);
    uint16_t cell = uint16_t(attr << 8 | ' ');
    for (uint8_t i = 0; i < width; ++i, p.Offset += 2) {
        if (wait) {
            DisableInterrupts();
            WaitRetrace();
        }
        PokeWord(p.Segment, p.Offset, cell);
        if (wait) EnableInterrupts();
    }
}

void ScrollDirect(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    uint8_t height = uint8_t(bottom - top + 1);
    uint8_t width = uint8_t(right - left + 1);
    if (lines == 0 || lines > height) lines = height;
    for (uint8_t i = 0; i < height - lines; ++i) {
        uint8_t row = up ? uint8_t(top + i) : uint8_t(bottom - i);
        uint8_t from = up ? uint8_t(row + lines) : uint8_t(row - lines);
        MoveCells(WindowCell(from, left), WindowCell(row, left), width);
    }
    for (uint8_t i = 0; i < lines; ++i) BlankRow(up ? uint8_t(bottom - i) : uint8_t(top + i), left, width, attr);
}

}  // namespace

bool AllocateRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save) {
    uint16_t size = RegionBytes(x1, y1, x2, y2);
    FarPointer block;
    if (size > MaxAvail() || !GetMem(block, size)) return false;
    save.Cells = block;
    return true;
}

void FreeRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save) {
    FreeMem(save.Cells, RegionBytes(x1, y1, x2, y2));
    save.Cells = FarPointer{0, 0};
}

void ScrollRegion(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    // Not every BIOS blanks the rectangle when asked for more lines than it
    // has: then 0 lines asks for the blank, as the console's scroll does.
    if (lines > uint8_t(bottom - top + 1)) lines = 0;
    BiosCall(uint16_t((up ? 0x0600 : 0x0700) | lines), uint16_t(attr << 8), uint16_t(top << 8 | left),
             uint16_t(bottom << 8 | right));
}

void ScrollRegionUpDirect(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    ScrollDirect(true, lines, attr, top, left, bottom, right);
}

void ScrollRegionDownDirect(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    ScrollDirect(false, lines, attr, top, left, bottom, right);
}

void ClearToLineEnd() {
    uint8_t row, col;
    LocateCursor(row, col);
    ScrollRegionUp(0, Screen.CurrentAttribute, row, col, row, Screen.TextWindow.Right);
}

void InsertLine() {
    uint8_t row, col;
    LocateCursor(row, col);
    const WindowRect& w = Screen.TextWindow;
    ScrollRegionDown(1, Screen.CurrentAttribute, row, w.Left, w.Bottom, w.Right);
}

void DeleteLine() {
    uint8_t row, col;
    LocateCursor(row, col);
    const WindowRect& w = Screen.TextWindow;
    ScrollRegionUp(1, Screen.CurrentAttribute, row, w.Left, w.Bottom, w.Right);
}

void ScrollRectUp(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t lines) {
    ScrollRegionUp(lines, Screen.CurrentAttribute, uint8_t(y1 - 1), uint8_t(x1 - 1), uint8_t(y2 - 1), uint8_t(x2 - 1));
}

void ScrollRectDown(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t lines) {
    ScrollRegionDown(lines, Screen.CurrentAttribute, uint8_t(y1 - 1), uint8_t(x1 - 1), uint8_t(y2 - 1),
                     uint8_t(x2 - 1));
}
