// Cursor, keys, Ctrl-Break recording, the speaker and the delay, without the
// console driver.
#include "TSKIT.h"

using namespace check;
using namespace tskit;

namespace {

uint16_t BiosCursor() {
    RegisterBlock r{};
    r.AH = 0x03;
    CallInterrupt(0x10, r);
    return r.DX;
}

void Cursor() {
    GotoScreenXY(12, 7);
    SetCursorShape(0x04, 0x07);
    CursorPosition pos = 0;
    CursorShape shape = 0;
    SaveCursor(pos, shape);
    Equal(pos, 0x070C, "SaveCursor position, 1-based");
    Equal(shape, 0x0407, "SaveCursor shape");
    Equal(CursorColumn() * 1000 + CursorRow(), 12007, "CursorColumn and CursorRow");
    Equal(CursorStartLine() * 1000 + CursorEndLine(), 4007, "CursorStartLine and CursorEndLine");
    HideCursor();
    Equal(ReadCursorShape(), 0x2000, "HideCursor");
    GotoScreenXY(70, 20);
    RestoreCursor(pos, shape);
    Equal(ReadCursorShape(), 0x0407, "RestoreCursor brings back the shape");
    Equal(BiosCursor(), 0x060B, "RestoreCursor brings back the position");
    SetCursorShape(0x06, 0x07);

    SetWindow(11, 6, 30, 11);
    GotoWindowXY(3, 2);
    Equal(BiosCursor(), 0x060C, "GotoWindowXY inside the window");
    Equal(WindowColumn() * 1000 + WindowRow(), 3002, "WindowColumn and WindowRow");
    struct Outside {
        uint8_t x, y;
    };
    static const Outside outside[] = {{0, 1}, {1, 0}, {21, 1}, {1, 7}, {255, 1}, {1, 255}};
    for (const Outside& o : outside) {
        GotoWindowXY(o.x, o.y);
        if (!Equal(BiosCursor(), 0x060C, "GotoWindowXY outside the window leaves the cursor"))
            Num(o.x), Text(","), Num(o.y), WriteLine(Output);
    }
    GotoWindowXY(20, 6);
    Equal(BiosCursor(), 0x0A1D, "GotoWindowXY at the window's bottom-right cell");
    RefreshScreenState();
}

void CursorRepair() {
    struct Case {
        uint8_t mode;
        uint16_t before, after;
    };
    static const Case cases[] = {
        {7, 0x0607, 0x0B0C}, {3, 0x0607, 0x0607}, {3, 0x0067, 0x0607},          {7, 0x0067, 0x0607},
        {7, 0x0B0C, 0x0B0C}, {3, 0x0507, 0x0507}, {7, 0x0067 | 0x0100, 0x0167},
    };
    uint16_t kept = PeekWord(0x40, 0x60);
    for (const Case& c : cases) {
        Screen.VideoMode = c.mode;
        PokeWord(0x40, 0x60, c.before);
        RepairCursorType();
        if (!Equal(PeekWord(0x40, 0x60), c.after, "RepairCursorType"))
            Text("  mode "), Num(c.mode), Text(" type "), Hex(c.before, 4), WriteLine(Output);
    }
    PokeWord(0x40, 0x60, kept);
    RefreshScreenState();
}

void Keys() {
    CountingHandler idle;
    FarPointer kept28;
    GetVector(0x28, kept28);
    idle.Install(0x28);

    EmptyKeys();
    StuffKey(0x3B00);
    StuffKey(0x1C0D);
    Equal(ReadKeyWord(), 0x3B00, "ReadKeyWord F1");
    Equal(idle.count, 1, "ReadKeyWord gives DOS idle time before it looks for a key");
    Equal(ReadKeyWord(), 0x1C0D, "ReadKeyWord Enter");
    StuffKey(0x0000);
    Equal(ReadKeyWord(), 0x0000, "ReadKeyWord passes the Ctrl-Break key word on");

    uint16_t word = 0xBEEF;
    That(!PeekKeyWord(word) && word == 0xBEEF, "PeekKeyWord with no key leaves KeyWord");
    StuffKey(0x2D78);
    That(PeekKeyWord(word) && word == 0x2D78, "PeekKeyWord sees the waiting key");
    That(PeekKeyWord(word), "PeekKeyWord leaves the key in the buffer");
    Equal(ReadKeyWord(), 0x2D78, "the peeked key is read next");

    // A key that comes while ReadKeyWord waits: an idle call on every pass.
    LateKeyHandler late;
    late.Install(0x3B00);
    Equal(ReadKeyWord(), 0x3B00, "ReadKeyWord returns the key that came while it waited");
    Equal(late.count, 3, "one idle call on every pass of the wait");
    SetVector(0x28, kept28);

    uint8_t shifts = PeekByte(0x40, 0x17);
    PokeByte(0x40, 0x17, 0x05);
    Equal(ShiftFlags(), 0x05, "ShiftFlags");
    PokeByte(0x40, 0x17, shifts);
}

void Breaks() {
    FarPointer before;
    GetVector(0x1B, before);
    InstallBreakHandler();
    That(SameFar(Console.SavedBreakVector, before), "InstallBreakHandler keeps the vector it found");
    FarPointer now;
    GetVector(0x1B, now);
    That(SameFar(now, FarAddress(CtrlBreakHandler)), "INT 1Bh leads to CtrlBreakHandler");

    RegisterBlock r{};
    r.AX = 0x1234;
    r.BX = 0x5678;
    Console.BreakPending = false;
    CallInterrupt(0x1B, r);
    That(Console.BreakPending, "Ctrl-Break is recorded");
    That(r.AX == 0x1234 && r.BX == 0x5678, "the handler keeps the registers");
    Console.BreakEnabled = false;
    CallInterrupt(0x1B, r);
    That(!Console.BreakPending, "a Ctrl-Break while disabled records nothing");
    Console.BreakEnabled = true;
    CallInterrupt(0x1B, r);

    ExitProcedure head = ExitChainHead();
    Console.SavedExitProcedure = FarAddress(Cursor);
    SetExitChainHead(ScreenExitProcedure);
    ScreenExitProcedure();
    GetVector(0x1B, now);
    That(SameFar(now, before), "ScreenExitProcedure gives INT 1Bh back");
    That(!Console.BreakPending, "ScreenExitProcedure clears the recorded break");
    That(ExitChainHead() == Cursor, "ScreenExitProcedure hands on to the procedure it displaced");
    SetExitChainHead(head);
}

void Sound() {
    uint8_t gate = InPort(0x61);
    StartTone(18);
    Equal(InPort(0x61) & 3, gate & 3, "StartTone ignores 18 Hz");
    StartTone(1000);
    Equal(InPort(0x61) & 3, 3, "StartTone switches the speaker on");
    StopTone();
    Equal(InPort(0x61) & 3, 0, "StopTone switches it off");

    // On a machine so fast that a tick holds more steps than 16 bits count,
    // the count stays at the largest value.
    SlowTickHandler fast;
    fast.Install();
    CalibrateDelay();
    fast.Remove();
    Equal(Console.DelayLoopsPerMs, 0xFFFF, "CalibrateDelay on a very fast machine");

    CalibrateDelay();
    That(Console.DelayLoopsPerMs > 0 && Console.DelayLoopsPerMs < 0xFFFF, "CalibrateDelay counts steps");
    uint16_t t0 = PeekWord(0x40, 0x6C);
    DelayMs(0);
    Equal(PeekWord(0x40, 0x6C) - t0 <= 1, 1, "DelayMs(0) returns at once");
    // Start on a tick edge; 275 ms is five ticks. The calibration counts its own
    // loop overhead as delay, so a delay comes out somewhat short.
    t0 = PeekWord(0x40, 0x6C);
    while (PeekWord(0x40, 0x6C) == t0) {}
    t0 = PeekWord(0x40, 0x6C);
    DelayMs(275);
    uint16_t ticks = uint16_t(PeekWord(0x40, 0x6C) - t0);
    if (!That(ticks >= 3 && ticks <= 6, "DelayMs(275) lasts about five ticks")) Num(ticks), WriteLine(Output);
}

}  // namespace

extern "C" void ProgramMain() {
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    Cursor();
    CursorRepair();
    Keys();
    Breaks();
    Sound();
    Done("TSKEYS");
}
