// Screen and keyboard: the description of the display, direct writes to video
// memory, text windows and saved regions, cursor, keys, Ctrl-Break, sound and
// the console driver behind standard input and output.
//
// Two global records hold the subsystem's state: `Screen` (a ScreenState) and
// `Console` (a ConsoleState). Screen coordinates passed between routines are
// 1-based unless a routine says 0-based; TextWindow is held 0-based.
#pragma once

#include "rt/rt.h"

// ---- screen state ---------------------------------------------------------------

enum : uint8_t { AdapterMono = 0, AdapterCga = 1, AdapterMcga = 2, AdapterEga = 3, AdapterVga = 4 };
enum : uint16_t { Font8x8 = 0x0100 };

struct WindowRect {
    uint8_t Left, Top, Right, Bottom;
};

struct ScreenState {
    bool WriteDirect;
    bool AvoidSnow;
    uint8_t CurrentAttribute;
    WindowRect TextWindow;
    uint16_t VideoMode;  // low byte BIOS mode, bit 8 Font8x8
    uint8_t ActivePage;
    uint16_t ScreenColumns;
    uint16_t LastRow;
    uint8_t AdapterType;
    bool InTextMode;
    uint8_t StartupAttribute;
    uint16_t VideoSegment;
    bool ShadowBufferActive;
    bool SnowFreeRom;
};
extern "C" ScreenState Screen;
// Offsets the cell routines in NASM use (screen/console.inc holds the same).
static_assert(__builtin_offsetof(ScreenState, WriteDirect) == 0, "WriteDirect at 0");
static_assert(__builtin_offsetof(ScreenState, AvoidSnow) == 1, "AvoidSnow at 1");
static_assert(__builtin_offsetof(ScreenState, CurrentAttribute) == 2, "CurrentAttribute at 2");
static_assert(__builtin_offsetof(ScreenState, TextWindow) == 3, "TextWindow at 3");
static_assert(__builtin_offsetof(ScreenState, VideoMode) == 8, "VideoMode at 8");
static_assert(__builtin_offsetof(ScreenState, ActivePage) == 10, "ActivePage at 10");
static_assert(__builtin_offsetof(ScreenState, ScreenColumns) == 12, "ScreenColumns at 12");
static_assert(__builtin_offsetof(ScreenState, LastRow) == 14, "LastRow at 14");
static_assert(__builtin_offsetof(ScreenState, AdapterType) == 16, "AdapterType at 16");
static_assert(__builtin_offsetof(ScreenState, InTextMode) == 17, "InTextMode at 17");
static_assert(__builtin_offsetof(ScreenState, VideoSegment) == 20, "VideoSegment at 20");
static_assert(__builtin_offsetof(ScreenState, ShadowBufferActive) == 22, "ShadowBufferActive at 22");
static_assert(__builtin_offsetof(ScreenState, SnowFreeRom) == 23, "SnowFreeRom at 23");
// The window's corners in the order of the BIOS scroll call's CL, CH, DL, DH.
static_assert(__builtin_offsetof(WindowRect, Top) == 1 && __builtin_offsetof(WindowRect, Bottom) == 3,
              "WindowRect as Left, Top, Right, Bottom");
static_assert(__builtin_offsetof(TextStream, BufPos) == 6, "BufPos at 6");
static_assert(__builtin_offsetof(TextStream, BufPtr) == 12, "BufPtr at 12");

// Ask a multitasker for its shadow video buffer when reading the mode. The
// cursor and cell routines in NASM read the BIOS data area's cursor words and
// write video memory with no shadow buffer in mind.
constexpr bool ProbeShadowBuffer = false;
static_assert(!ProbeShadowBuffer, "the NASM screen routines know no shadow buffer");

void DetectSnowFreeRom();
void TakeStartupAttribute();
void RepairCursorType();
// In NASM (screen/state.asm), as are the cursor, window, scroll and console
// routines (screen/console.asm), under their C++ names: arguments in EAX,
// EDX, ECX, then the stack.
uint8_t ReadVideoMode();
void DetectAdapter();
void RefreshScreenState();
void SetTextMode(uint16_t mode);
void SetFont8x8(bool on);
bool InFont8x8Mode();
uint8_t CurrentVideoMode();
void SetActivePage(uint8_t page);

// ---- direct screen writing ------------------------------------------------------

constexpr bool MapMonoColours = true;
extern const uint8_t MonoColourMap[16];

// Waits for a display retrace as a CGA needs before touching video memory.
extern "C" KOVA_STACK_ARGS void WaitRetrace();

extern "C" KOVA_STACK_ARGS void WriteAt(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
void WriteAtInWindow(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
void WriteCharsAt(const CountedString& s, uint8_t row, uint8_t col);
void ReadScreenString(uint8_t count, uint8_t row, uint8_t col, CountedString& s);
void ChangeAttrAt(uint16_t count, uint8_t row, uint8_t col, uint8_t attr);
// Copies count cells; an overlapping move to a higher address of the same
// segment runs backwards.
extern "C" KOVA_STACK_ARGS void MoveCells(FarPointer source, FarPointer dest, uint16_t count);
uint8_t MapColour(uint8_t attr);
void PutCellAtCursor(char ch);
// 0-based screen row and column of the cursor of the active page.
void PlaceCursor(uint8_t row, uint8_t col);
// The direct form: the BIOS data area's position word and the CRT controller.
extern "C" KOVA_STACK_ARGS void ProgramCursor(uint8_t row, uint8_t col);
void LocateCursor(uint8_t& row, uint8_t& col);

// ---- windows, frames and saved regions -----------------------------------------

struct WindowSave {
    FarPointer Cells;
};

extern const uint8_t FrameChars[6];
constexpr bool UseBiosScroll = true;
static_assert(UseBiosScroll, "ScrollRegion in NASM scrolls by the BIOS");

void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void ClearWindow();
void ResetWindow();
// The cells of a rectangle to (toScreen False) or from a buffer, row after row.
extern "C" KOVA_STACK_ARGS void CopyRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, FarPointer cells,
                                           bool toScreen);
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
extern "C" KOVA_STACK_ARGS void DrawFrame(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t frameAttr,
                                          uint8_t titleAttr, const CountedString& title);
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

// ---- cursor, keyboard and sound -------------------------------------------------

// Low byte column, high byte row, both 1-based.
using CursorPosition = uint16_t;
// High byte start scan line, low byte end scan line; start bit 5 hides it.
using CursorShape = uint16_t;

struct ConsoleState {
    bool BreakEnabled;
    bool CtrlZEndsInput;
    FarPointer SavedBreakVector;
    bool BreakPending;
    uint16_t InputLineLimit;
    uint8_t PendingScanCode;
    FarPointer SavedExitProcedure;
    uint16_t DelayLoopsPerMs;
};
extern "C" ConsoleState Console;

// Offsets the INT 1Bh handler uses (screen/console.inc holds the same).
static_assert(__builtin_offsetof(ConsoleState, BreakEnabled) == 0, "BreakEnabled at 0");
static_assert(__builtin_offsetof(ConsoleState, BreakPending) == 6, "BreakPending at 6");

void HideCursor();
void SaveCursor(CursorPosition& position, CursorShape& shape);
void RestoreCursor(CursorPosition position, CursorShape shape);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
CursorShape ReadCursorShape();
CursorPosition ReadCursorPosition();
uint8_t CursorColumn();
uint8_t CursorRow();
uint8_t CursorStartLine();
uint8_t CursorEndLine();
void GotoScreenXY(uint8_t x, uint8_t y);
void GotoWindowXY(uint8_t x, uint8_t y);
uint8_t WindowColumn();
uint8_t WindowRow();
char CharAtCursor();

uint16_t ReadKeyWord();
bool PeekKeyWord(uint16_t& keyWord);
uint8_t ShiftFlags();

// The INT 1Bh handler: records the break in BreakPending.
extern "C" void CtrlBreakHandler();
void InstallBreakHandler();
void ScreenExitProcedure();

void StartTone(uint16_t hz);
void StopTone();
void DelayMs(uint16_t count);
void CalibrateDelay();

// ---- console driver and start-up ------------------------------------------------

void InitScreen();

char ReadChar();
bool KeyAvailable();
void ServeBreak();

void AttachConsole(TextStream& t);
uint16_t ConsoleOpen(TextStream& t);
uint16_t ConsoleWrite(TextStream& t);
uint16_t ConsoleReadLine(TextStream& t);
void PutConsoleChar(char ch);

void SetHighIntensity();
void RestoreStartupAttribute();
void SetLowIntensity();
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
