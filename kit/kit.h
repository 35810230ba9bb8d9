// The kit: routines of the run-time, string and screen subsystems that
// complete their sets but that KOVA.COM does not call. They are built into
// the DOS test programs that exercise them (tests/dos) and stand ready for
// KOVA.COM to use; the link drops whatever it does not reach, so they cost it
// nothing. What KOVA is lies in src/; this folder includes only headers of
// src/ (screen, rt, dos, base), and nothing in src/ includes it.
//
// Screen coordinates are 1-based unless a routine says 0-based, as in
// screen/screen.h.
#pragma once

#include "screen/screen.h"

// ---- heap (kit/heap.cpp) -------------------------------------------------------------
// Over the run-time's heap pointers (rt/rt.h): blocks from the top pointer,
// and a free list at the top of the program's memory block.

// Allocates `size` bytes (rounded up to 8); false when no block is large enough.
bool GetMem(FarPointer& block, uint16_t size);
void FreeMem(FarPointer block, uint16_t size);
// Size of the largest block GetMem could give now.
uint32_t MaxAvail();

// ---- strings (kit/strings.cpp) ------------------------------------------------------

// `count` copies of `ch`; out must have room for count characters.
void RepeatChar(char ch, uint8_t count, CountedString& out);
// s filled on the right with `fill` up to `width`; never shortened.
void PadRight(const CountedString& s, char fill, uint8_t width, CountedString& out);
void PadRightBlanks(const CountedString& s, uint8_t width, CountedString& out);
// Decimal text without blanks, a minus sign for negative values.
void NumberText(int16_t value, CountedString& out);

// ---- the C faces of screen's NASM routines that only the kit calls ------------------

// The mode and the adapter read again (kit/video.cpp), as RefreshScreenState
// does for the pop-up, by the same helpers of screen/state.asm.
// ReadVideoMode returns the mode.
extern "C" uint8_t ReadVideoMode();
extern "C" void DetectAdapter();
// The shape of the active page's cursor (kit/cursor.cpp).
extern "C" CursorShape ReadCursorShape();

// ---- video modes (kit/video.cpp) --------------------------------------------------------

void SetTextMode(uint16_t mode);
void SetFont8x8(bool on);
bool InFont8x8Mode();
uint8_t CurrentVideoMode();
void SetActivePage(uint8_t page);

// ---- direct screen writing (kit/cells.cpp) -----------------------------------------------

constexpr bool MapMonoColours = true;
extern const uint8_t MonoColourMap[16];

void WriteAtInWindow(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
void WriteCharsAt(const CountedString& s, uint8_t row, uint8_t col);
void ReadScreenString(uint8_t count, uint8_t row, uint8_t col, CountedString& s);
void ChangeAttrAt(uint16_t count, uint8_t row, uint8_t col, uint8_t attr);
uint8_t MapColour(uint8_t attr);

void SetLowIntensity();
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);

// ---- windows, saved regions and scrolling (kit/window.cpp) -----------------------------

constexpr bool UseBiosScroll = true;
static_assert(UseBiosScroll, "the NASM console scrolls by the BIOS");

// Heap buffers for a rectangle; AllocateRegion changes nothing when it fails.
bool AllocateRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save);
void FreeRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save);

// Inline, so that a caller with its own buffer does not bring in the heap.
[[gnu::always_inline]] inline bool SaveRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, bool allocate,
                                              WindowSave& save) {
    if (allocate && !AllocateRegion(x1, y1, x2, y2, save)) return false;
    CopyRegion(x1, y1, x2, y2, save.Cells, false);
    return true;
}
[[gnu::always_inline]] inline void RestoreRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, bool deallocate,
                                                 WindowSave& save) {
    CopyRegion(x1, y1, x2, y2, save.Cells, true);
    if (deallocate) FreeRegion(x1, y1, x2, y2, save);
}

// 0-based corners; lines 0 blanks the whole rectangle. By the video BIOS
// (INT 10h AH=06h up, 07h down) while UseBiosScroll, else directly.
void ScrollRegion(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
[[gnu::always_inline]] inline void ScrollRegionUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                                                  uint8_t bottom, uint8_t right) {
    ScrollRegion(true, lines, attr, top, left, bottom, right);
}
[[gnu::always_inline]] inline void ScrollRegionDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                                                    uint8_t bottom, uint8_t right) {
    ScrollRegion(false, lines, attr, top, left, bottom, right);
}
// The same done in video memory instead of by the BIOS.
void ScrollRegionUpDirect(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void ScrollRegionDownDirect(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void ClearToLineEnd();
void InsertLine();
void DeleteLine();
void ScrollRectUp(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t lines);
void ScrollRectDown(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t lines);

// ---- cursor (kit/cursor.cpp) -------------------------------------------------------------

// 0-based screen row and column of the cursor of the active page.
void LocateCursor(uint8_t& row, uint8_t& col);
// PlaceCursor's direct form, whatever WriteDirect says: the BIOS data area's
// position word and the CRT controller.
void ProgramCursor(uint8_t row, uint8_t col);
uint8_t CursorColumn();
uint8_t CursorRow();
uint8_t CursorStartLine();
uint8_t CursorEndLine();
void GotoScreenXY(uint8_t x, uint8_t y);
void GotoWindowXY(uint8_t x, uint8_t y);
uint8_t WindowColumn();
uint8_t WindowRow();
char CharAtCursor();

// ---- keys (kit/keys.cpp) -------------------------------------------------------------------

// True when the BIOS has a key waiting (INT 16h AH=01h).
bool KeyWaiting();
bool PeekKeyWord(uint16_t& keyWord);
uint8_t ShiftFlags();
// A key waits, or the second half of an extended key read by ReadChar.
bool KeyAvailable();

// ---- sound and delay (kit/sound.cpp) ----------------------------------------------------

void StartTone(uint16_t hz);
void StopTone();
// Calibrated at start-up by CalibrateDelay (screen/screen.h).
void DelayMs(uint16_t count);
