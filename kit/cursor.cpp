// The cursor in screen and window coordinates, its shape, and the character
// under it.
#include "kit/kit.h"

void LocateCursor(uint8_t& row, uint8_t& col) {
    CursorPosition p = ReadCursorPosition();
    row = uint8_t((p >> 8) - 1);
    col = uint8_t(p - 1);
}

void ProgramCursor(uint8_t row, uint8_t col) {
    bool direct = Screen.WriteDirect;
    Screen.WriteDirect = true;
    PlaceCursor(row, col);
    Screen.WriteDirect = direct;
}

CursorShape ReadCursorShape() { return BiosCall(0x0300, uint16_t(Screen.ActivePage << 8)).CX; }

uint8_t CursorColumn() { return uint8_t(ReadCursorPosition()); }
uint8_t CursorRow() { return uint8_t(ReadCursorPosition() >> 8); }
uint8_t CursorStartLine() { return uint8_t(ReadCursorShape() >> 8); }
uint8_t CursorEndLine() { return uint8_t(ReadCursorShape()); }

void GotoScreenXY(uint8_t x, uint8_t y) { PlaceCursor(uint8_t(y - 1), uint8_t(x - 1)); }

void GotoWindowXY(uint8_t x, uint8_t y) {
    const WindowRect& w = Screen.TextWindow;
    unsigned row = unsigned(uint8_t(y - 1)) + w.Top;
    unsigned col = unsigned(uint8_t(x - 1)) + w.Left;
    if (row > 255 || row > w.Bottom || col > 255 || col > w.Right) return;
    PlaceCursor(uint8_t(row), uint8_t(col));
}

uint8_t WindowColumn() { return uint8_t(CursorColumn() - Screen.TextWindow.Left); }
uint8_t WindowRow() { return uint8_t(CursorRow() - Screen.TextWindow.Top); }

char CharAtCursor() { return char(BiosCall(0x0800, uint16_t(Screen.ActivePage << 8)).AL); }
