// Screen and keyboard as KOVA uses them: the description of the display,
// direct writes to video memory, windows and frames, the cursor, keys, the
// calibrated delay, and the console driver with its Ctrl-Break handler behind
// standard input and output. The rest of the set (video modes, the cursor in
// window terms, attributes, scrolling, saved regions on the heap, tones) is in
// the kit, kit/kit.h.
//
// Two global records hold the subsystem's state: `Screen` (a ScreenState) and
// `Console` (a ConsoleState). Screen coordinates passed between routines are
// 1-based unless a routine says 0-based; TextWindow is held 0-based.
//
// Why part of it is NASM: the routines the resident program draws and reads
// keys with (screen state, cells, windows, cursor, keys, console) were first
// C++, and clang's -m16 code carries 66h/67h prefixes on nearly every
// instruction; written in NASM they cut the resident size from 12,736 to
// 11,328 bytes. They reach the BIOS through the register-level entries of
// dos/interrupts.asm. The records NASM reads are laid out once, in
// screen/layout.def.
// Routines below marked "in screen/X.asm" are NASM; they follow the C++
// convention of base/base.h (EAX, EDX, ECX, then the stack) unless marked
// KOVA_STACK_ARGS.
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

extern "C" {
// In screen/state.asm.
void RefreshScreenState();
void ResetWindow();
}

// ---- direct screen writing (screen/cells.asm) and the attribute (screen/colour.cpp)

// The start-up's bright attribute for the banner, and its own back.
void SetHighIntensity();
void RestoreStartupAttribute();

extern "C" {
// In screen/cells.asm.
KOVA_STACK_ARGS void WriteAt(const CountedString& s, uint8_t row, uint8_t col, uint8_t attr);
// Copies count cells; an overlapping move to a higher address of the same
// segment runs backwards.
KOVA_STACK_ARGS void MoveCells(FarPointer source, FarPointer dest, uint16_t count);
}
extern "C" {
// Start-up: the console's. Waits for a display retrace as a CGA needs before
// touching video memory; the character in the current attribute at the cursor.
KOVA_STACK_ARGS void WaitRetrace();
void PutCellAtCursor(char ch);
}

// ---- windows, frames and saved regions (screen/window.cpp, screen/window.asm) ----

struct WindowSave {
    FarPointer Cells;
};

extern const uint8_t FrameChars[6];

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

// ---- cursor (screen/cursor.cpp, screen/cursor.asm) --------------------------------

// Low byte column, high byte row, both 1-based.
using CursorPosition = uint16_t;
// High byte start scan line, low byte end scan line; start bit 5 hides it.
using CursorShape = uint16_t;

// C++, called from app/editor.asm.
extern "C" void HideCursor();

extern "C" {
// In screen/cursor.asm.
void SaveCursor(CursorPosition& position, CursorShape& shape);
void RestoreCursor(CursorPosition position, CursorShape shape);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
}
extern "C" {
// Start-up (screen/cursor.cpp): the cursor of the active page to a 0-based
// screen row and column (by the BIOS data area and the CRT controller while
// WriteDirect, else by the BIOS), and its 1-based position.
void PlaceCursor(uint8_t row, uint8_t col);
CursorPosition ReadCursorPosition();
}

// ---- keys (screen/keys.cpp, screen/keys.asm) ---------------------------------------

constexpr uint8_t KeyboardBios = 0x16;

// The console's character reader: an extended key gives 0, then its scan code.
char ReadChar();

extern "C" {
// Start-up (screen/keys.cpp): INT 28h (DOS idle) and INT 16h AH=01h until a
// key waits.
void IdleUntilKey();
// In screen/keys.asm: the next key, scan code high.
uint16_t ReadKeyWord();
}

// ---- the calibrated delay (screen/pause.cpp) -------------------------------------

// Counts Console.DelayLoopsPerMs over one timer tick; DelayStep runs one
// millisecond's worth of the loop.
void CalibrateDelay();
void DelayStep();

// ---- console driver, Ctrl-Break and start-up (screen/console.cpp, screen/ctrlbreak.asm)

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
// The character at the cursor within the text window (CR, LF, backspace and
// bell act), scrolling the window up at its bottom.
void PutConsoleChar(char ch);
// A TextHandler: the stream's buffer to the screen, then ServeBreak.
uint16_t ConsoleWrite(TextStream& t);
// After a Ctrl-Break: the waiting keys dropped, "^C" and a new line shown, and
// the program's Ctrl-C handler (INT 23h) called.
void ServeBreak();
}

// In screen/ctrlbreak.asm: the INT 1Bh handler, which records the break in
// BreakPending.
extern "C" void CtrlBreakHandler();
