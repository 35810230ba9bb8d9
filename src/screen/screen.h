// Screen and keyboard: the description of the display, direct writes to video
// memory, text windows and saved regions, cursor, keys, Ctrl-Break, sound and
// the console driver behind standard input and output.
//
// Two global records hold the subsystem's state: `Screen` (a ScreenState) and
// `Console` (a ConsoleState). Screen coordinates passed between routines are
// 1-based unless a routine says 0-based; TextWindow is held 0-based.
//
// Why part of it is NASM: the routines the resident program draws and reads
// keys with (screen state, cells, windows, cursor, keys, console) were first
// C++, and clang's -m16 code carries 66h/67h prefixes on nearly every
// instruction; written in NASM they cut the resident size from 12,736 to
// 11,328 bytes. Each topic is a pair of files of one name: state, cells,
// window, cursor, keys and console each have a .cpp and an .asm; bios.asm
// holds the NASM side's own BIOS calls and has no C++ face. The records NASM
// reads are laid out once, in screen/layout.def. Routines below marked "in
// screen/X.asm" are NASM; they follow the C++ convention of base/base.h
// (EAX, EDX, ECX, then the stack) unless marked KOVA_STACK_ARGS.
#pragma once

#include "rt/rt.h"

// ---- screen state (screen/state.cpp, screen/state.asm) ---------------------------

// The adapter types and the monochrome mode, as screen/layout.def gives them.
#define KOVA_FIELD(s, f, o)
#define KOVA_SIZE(s, n)
#define KOVA_VALUE(name, v) constexpr uint8_t name = v;
#include "screen/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
#undef KOVA_VALUE

enum : uint16_t { Font8x8 = 0x0100 };

// The window's corners in the order of the BIOS scroll call's CL, CH, DL, DH.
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

// Ask a multitasker for its shadow video buffer when reading the mode. The
// cursor and cell routines in NASM read the BIOS data area's cursor words and
// write video memory with no shadow buffer in mind.
constexpr bool ProbeShadowBuffer = false;
static_assert(!ProbeShadowBuffer, "the NASM screen routines know no shadow buffer");

void DetectSnowFreeRom();
void TakeStartupAttribute();
void RepairCursorType();
void SetTextMode(uint16_t mode);
void SetFont8x8(bool on);
bool InFont8x8Mode();
uint8_t CurrentVideoMode();
void SetActivePage(uint8_t page);

extern "C" {
// In screen/state.asm.
uint8_t ReadVideoMode();
void DetectAdapter();
void RefreshScreenState();
void ResetWindow();
}

// ---- direct screen writing (screen/cells.cpp, screen/cells.asm) ------------------

constexpr bool MapMonoColours = true;
extern const uint8_t MonoColourMap[16];

void WriteAtInWindow(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
void WriteCharsAt(const CountedString& s, uint8_t row, uint8_t col);
void ReadScreenString(uint8_t count, uint8_t row, uint8_t col, CountedString& s);
void ChangeAttrAt(uint16_t count, uint8_t row, uint8_t col, uint8_t attr);
uint8_t MapColour(uint8_t attr);

void SetHighIntensity();
void RestoreStartupAttribute();
void SetLowIntensity();
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);

extern "C" {
// In screen/cells.asm.
// Waits for a display retrace as a CGA needs before touching video memory.
KOVA_STACK_ARGS void WaitRetrace();
KOVA_STACK_ARGS void WriteAt(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
// Copies count cells; an overlapping move to a higher address of the same
// segment runs backwards.
KOVA_STACK_ARGS void MoveCells(FarPointer source, FarPointer dest, uint16_t count);
void PutCellAtCursor(char ch);
}

// ---- windows, frames and saved regions (screen/window.cpp, screen/window.asm) ----

struct WindowSave {
    FarPointer Cells;
};

extern const uint8_t FrameChars[6];
constexpr bool UseBiosScroll = true;
static_assert(UseBiosScroll, "the NASM console scrolls by the BIOS");

// Heap buffers for a rectangle; AllocateRegion changes nothing when it fails.
bool AllocateRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save);
void FreeRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, WindowSave& save);

extern "C" {
// In screen/window.asm.
// 1-based corners: an impossible window changes nothing; a new one takes the
// cursor to its corner.
void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void ClearWindow();
// The cells of a rectangle to (toScreen False) or from a buffer, row after row.
KOVA_STACK_ARGS void CopyRegion(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, FarPointer cells, bool toScreen);
KOVA_STACK_ARGS void DrawFrame(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t frameAttr, uint8_t titleAttr,
                               const CountedString& title);
}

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

// ---- cursor (screen/cursor.cpp, screen/cursor.asm) --------------------------------

// Low byte column, high byte row, both 1-based.
using CursorPosition = uint16_t;
// High byte start scan line, low byte end scan line; start bit 5 hides it.
using CursorShape = uint16_t;

// 0-based screen row and column of the cursor of the active page.
void LocateCursor(uint8_t& row, uint8_t& col);
// PlaceCursor's direct form, whatever WriteDirect says: the BIOS data area's
// position word and the CRT controller.
void ProgramCursor(uint8_t row, uint8_t col);
// C++, called from app/editor.asm too.
extern "C" void HideCursor();
uint8_t CursorColumn();
uint8_t CursorRow();
uint8_t CursorStartLine();
uint8_t CursorEndLine();
void GotoScreenXY(uint8_t x, uint8_t y);
void GotoWindowXY(uint8_t x, uint8_t y);
uint8_t WindowColumn();
uint8_t WindowRow();
char CharAtCursor();

extern "C" {
// In screen/cursor.asm.
// The cursor of the active page to a 0-based screen row and column: by the
// BIOS data area and the CRT controller while WriteDirect, else by the BIOS.
void PlaceCursor(uint8_t row, uint8_t col);
void SaveCursor(CursorPosition& position, CursorShape& shape);
void RestoreCursor(CursorPosition position, CursorShape shape);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
CursorShape ReadCursorShape();
CursorPosition ReadCursorPosition();
}

// ---- keys (screen/keys.cpp, screen/keys.asm) ---------------------------------------

constexpr uint8_t KeyboardBios = 0x16;

// True when the BIOS has a key waiting (INT 16h AH=01h).
bool KeyWaiting();
bool PeekKeyWord(uint16_t& keyWord);
uint8_t ShiftFlags();
char ReadChar();
bool KeyAvailable();

extern "C" {
// In screen/keys.asm.
// INT 28h (DOS idle) and INT 16h AH=01h until a key waits.
void IdleUntilKey();
// The next key, scan code high.
uint16_t ReadKeyWord();
}

// ---- sound and delay (screen/sound.cpp) --------------------------------------------

void StartTone(uint16_t hz);
void StopTone();
void DelayMs(uint16_t count);
void CalibrateDelay();

// ---- console driver, Ctrl-Break and start-up (screen/console.cpp, screen/console.asm)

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

void InstallBreakHandler();
void ScreenExitProcedure();

void InitScreen();

void AttachConsole(TextStream& t);
uint16_t ConsoleOpen(TextStream& t);
uint16_t ConsoleReadLine(TextStream& t);

extern "C" {
// In screen/console.asm.
// The INT 1Bh handler: records the break in BreakPending.
void CtrlBreakHandler();
void PutConsoleChar(char ch);
// A TextHandler: the stream's buffer to the screen, then ServeBreak.
uint16_t ConsoleWrite(TextStream& t);
// After a Ctrl-Break: the waiting keys dropped, "^C" and a new line shown, and
// the program's Ctrl-C handler (INT 23h) called.
void ServeBreak();
}
