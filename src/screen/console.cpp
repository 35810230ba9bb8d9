// The console driver behind standard input and output, serving a Ctrl-Break,
// the Ctrl-Break handler's installation and the subsystem's start-up and exit
// procedure. The INT 1Bh handler itself is in screen/ctrlbreak.asm.
#include "screen/screen.h"

extern "C" ConsoleState Console;
// Only the start-up writes to the console and takes Ctrl-Break through it.
KOVA_STARTUP_VARIABLE ConsoleState Console = {true, false, {0, 0}, false, TextBufferSize - 2, 0, {0, 0}, 55};

namespace {

uint16_t LineRoom(const TextStream& t) { return uint16_t(t.BufSize - 2); }

KOVA_STARTUP void EraseOne(uint16_t& pos) {
    if (!pos) return;
    PutConsoleChar('\b');
    PutConsoleChar(' ');
    PutConsoleChar('\b');
    --pos;
}

// Puts back the character of the previous line at pos, if there is one.
KOVA_STARTUP bool RecallOne(TextStream& t, uint16_t& pos, uint16_t recallEnd) {
    if (pos >= recallEnd || uint8_t(t.BufPtr[pos]) < 0x20) return false;
    PutConsoleChar(t.BufPtr[pos]);
    ++pos;
    return true;
}

}  // namespace

// ---- console ----------------------------------------------------------------------

KOVA_STARTUP void WaitRetrace() {
    asm volatile("movw $0x3DA, %%dx\n\tcall screen_retrace_wait" : : : "eax", "ebx", "ecx", "edx", "memory", "cc");
}

// In video memory while writing directly in a text mode, each cell after a
// retrace where snow is avoided; else by the BIOS (INT 10h AH=09h).
KOVA_STARTUP void PutCellAtCursor(char ch) {
    CursorPosition at = ReadCursorPosition();
    uint8_t attr = Screen.CurrentAttribute;
    if (!Screen.WriteDirect || !Screen.InTextMode) {
        BiosCall(uint16_t(0x0900 | uint8_t(ch)), uint16_t(Screen.ActivePage << 8 | attr), 1);
        return;
    }
    uint16_t cell = uint16_t(attr << 8 | uint8_t(ch));
    uint8_t row = uint8_t((at >> 8) - 1), col = uint8_t(at - 1);
    uint16_t off = uint16_t((row * uint8_t(Screen.ScreenColumns) + col) * 2);
    if (!Screen.AvoidSnow) {
        PokeWord(Screen.VideoSegment, off, cell);
        return;
    }
    // Interrupts are off across the one wait and the store only.
    DisableInterrupts();
    WaitRetrace();
    PokeWord(Screen.VideoSegment, off, cell);
    EnableInterrupts();
}

// The character at the cursor within the text window: CR, LF, backspace and
// bell act, a tab moves on to the next column of eight as DOS's console does
// (a catalog's message may hold one), anything else is written; the window
// scrolls up at its bottom.
KOVA_STARTUP void PutConsoleChar(char ch) {
    const WindowRect& w = Screen.TextWindow;
    CursorPosition at = ReadCursorPosition();
    uint8_t row = uint8_t((at >> 8) - 1), col = uint8_t(at - 1);
    switch (ch) {
    case '\r': col = w.Left; break;
    case '\b':
        if (col == w.Left) return;
        --col;
        break;
    case '\a': BiosCall(0x0E07); return;
    case '\t':
        do PutConsoleChar(' ');
        while ((uint8_t(ReadCursorPosition()) - 1 - w.Left) & 7);
        return;
    default:
        PutCellAtCursor(ch);
        if (++col <= w.Right) break;
        col = w.Left;
        [[fallthrough]];
    case '\n':
        if (++row <= w.Bottom) break;
        row = w.Bottom;
        BiosCall(0x0601, uint16_t(Screen.CurrentAttribute << 8), uint16_t(w.Top << 8 | w.Left),
                 uint16_t(w.Bottom << 8 | w.Right));
    }
    PlaceCursor(row, col);
}

KOVA_STARTUP uint16_t ConsoleWrite(TextStream& t) {
    uint16_t count = t.BufPos;
    t.BufPos = 0;
    for (uint16_t i = 0; i < count; ++i) PutConsoleChar(t.BufPtr[i]);
    ServeBreak();
    return 0;
}

KOVA_STARTUP void ServeBreak() {
    if (!Console.BreakPending) return;
    while (!(BiosCall(0x0100, 0, 0, 0, KeyboardBios).Flags & ZeroFlag)) BiosCall(0, 0, 0, 0, KeyboardBios);
    PutConsoleChar('^');
    PutConsoleChar('C');
    PutConsoleChar('\r');
    PutConsoleChar('\n');
    BiosCall(0, 0, 0, 0, 0x23);
}

KOVA_STARTUP void AttachConsole(TextStream& t) {
    t.Mode = ModeClosed;
    t.Name.Length = 0;
    t.OpenFunc = ConsoleOpen;
    Console.InputLineLimit = LineRoom(t);
}

KOVA_STARTUP uint16_t ConsoleOpen(TextStream& t) { return BindTextHandlers(t, ConsoleReadLine, ConsoleWrite); }

KOVA_STARTUP uint16_t ConsoleReadLine(TextStream& t) {
    uint16_t pos = 0;
    if (t.Handle == 0) {
        uint16_t recallEnd = t.BufPos;
        if (Console.InputLineLimit == 0 || Console.InputLineLimit > LineRoom(t)) Console.InputLineLimit = LineRoom(t);
        for (bool more = true; more;) {
            Console.PendingScanCode = 0;
            char ch = ReadChar();
            switch (ch) {
            case 0x08:
            case 0x13: EraseOne(pos); break;
            case 0x1B:
            case 0x7F:
            case 0x01:
                while (pos) EraseOne(pos);
                break;
            case 0x04: RecallOne(t, pos, recallEnd); break;
            case 0x06:
                while (RecallOne(t, pos, recallEnd)) {}
                break;
            case 0x1A:
                if (Console.CtrlZEndsInput) {
                    t.BufPtr[pos++] = 0x1A;
                    more = false;
                }
                break;
            case 0x0D:
                PutConsoleChar('\r');
                PutConsoleChar('\n');
                t.BufPtr[pos++] = '\r';
                t.BufPtr[pos++] = '\n';
                more = false;
                break;
            default:
                if (uint8_t(ch) < 0x20 || pos == Console.InputLineLimit) break;
                t.BufPtr[pos] = ch;
                PutConsoleChar(ch);
                if (++pos > recallEnd) recallEnd = pos;
            }
        }
    }
    Console.InputLineLimit = LineRoom(t);
    t.BufPos = 0;
    t.BufEnd = pos;
    return 0;
}

// ---- Ctrl-Break ---------------------------------------------------------------------

KOVA_STARTUP void InstallBreakHandler() {
    GetVector(0x1B, Console.SavedBreakVector);
    SetVector(0x1B, FarAddress(CtrlBreakHandler));
}

KOVA_STARTUP void ScreenExitProcedure() {
    Console.BreakPending = false;
    SetVector(0x1B, Console.SavedBreakVector);
    SetExitChainHead(reinterpret_cast<ExitProcedure>(uintptr_t(Console.SavedExitProcedure.Offset)));
}

// ---- start-up -----------------------------------------------------------------

KOVA_STARTUP void InitScreen() {
    Console.BreakEnabled = true;
    Console.CtrlZEndsInput = false;
    Screen.WriteDirect = true;
    DetectSnowFreeRom();
    Console.PendingScanCode = 0;
    Console.BreakPending = false;
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    TakeStartupAttribute();
    ExitProcedure head = HookExitProcedure(ScreenExitProcedure);
    Console.SavedExitProcedure = head ? FarAddress(head) : FarPointer{0, 0};
    InstallBreakHandler();
    CalibrateDelay();
    AttachConsole(Input);
    OpenText(Input, ModeInput);
    AttachConsole(Output);
    OpenText(Output, ModeOutput);
    RepairCursorType();
}
