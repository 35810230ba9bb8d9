// The console driver behind standard input and output, the Ctrl-Break
// handler's installation and the subsystem's start-up and exit procedure.
// Writing to the console and serving a break are in screen/console.asm.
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
