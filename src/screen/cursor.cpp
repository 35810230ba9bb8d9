// Cursor position and shape, key reading, Ctrl-Break recording, the speaker
// tone and the calibrated delay.
#include "screen/screen.h"
#include "screen/bios.h"

extern "C" ConsoleState Console;
ConsoleState Console = {true, false, {0, 0}, false, TextBufferSize - 2, 0, {0, 0}, 55};

namespace {

// One millisecond step: the busy loop the delay is calibrated in.
__attribute__((noinline)) void DelayStep() {
    uint16_t n = Console.DelayLoopsPerMs;
    asm volatile(
        "jcxz 2f\n"
        "1:\tloop 1b\n"
        "2:"
        : "+c"(n));
}

uint16_t TickLow() { return PeekWord(0x0040, 0x6C); }

}  // namespace

void HideCursor() { SetCursorShape(0x20, 0x00); }

uint8_t CursorColumn() { return uint8_t(ReadCursorPosition()); }
uint8_t CursorRow() { return uint8_t(ReadCursorPosition() >> 8); }
uint8_t CursorStartLine() { return uint8_t(ReadCursorShape() >> 8); }
uint8_t CursorEndLine() { return uint8_t(ReadCursorShape()); }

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

bool PeekKeyWord(uint16_t& keyWord) {
    RegisterBlock r = BiosCall(0x0100, 0, 0, 0, KeyboardBios);
    if (r.Flags & ZeroFlag) return false;
    keyWord = r.AX;
    return true;
}

uint8_t ShiftFlags() { return BiosCall(0x0200, 0, 0, 0, KeyboardBios).AL; }

KOVA_STARTUP void InstallBreakHandler() {
    GetVector(0x1B, Console.SavedBreakVector);
    SetVector(0x1B, FarAddress(CtrlBreakHandler));
}

KOVA_STARTUP void ScreenExitProcedure() {
    Console.BreakPending = false;
    SetVector(0x1B, Console.SavedBreakVector);
    SetExitChainHead(reinterpret_cast<ExitProcedure>(uintptr_t(Console.SavedExitProcedure.Offset)));
}

void StartTone(uint16_t hz) {
    if (hz <= 18) return;
    uint16_t divisor = uint16_t(0x1234DCu / hz);
    uint8_t gate = InPort(0x61);
    if (!(gate & 3)) {
        OutPort(0x61, gate | 3);
        OutPort(0x43, 0xB6);
    }
    OutPort(0x42, uint8_t(divisor));
    OutPort(0x42, uint8_t(divisor >> 8));
}

void StopTone() { OutPort(0x61, InPort(0x61) & 0xFC); }

void DelayMs(uint16_t count) {
    for (; count; --count) DelayStep();
}

KOVA_STARTUP void CalibrateDelay() {
    Console.DelayLoopsPerMs = 55;
    uint16_t start = TickLow();
    while (TickLow() == start) {}
    start = TickLow();
    uint16_t steps = 0;
    // A machine fast enough to run more steps than 16 bits hold keeps the
    // largest count rather than wrapping to a tiny one.
    while (TickLow() == start) {
        DelayStep();
        if (steps != 0xFFFF) ++steps;
    }
    Console.DelayLoopsPerMs = steps;
}
