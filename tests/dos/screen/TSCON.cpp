// The subsystem's start-up and the console driver: InitScreen's bindings,
// console output inside the window, serving Ctrl-Break, the character reader
// and the line editor. After InitScreen the checks report through DOS while a
// second console stream carries the output under test; the program's end
// checks that INT 1Bh was given back.
#include "TSKIT.h"

using namespace check;
using namespace tskit;

namespace {

FarPointer bootBreakVector;
TextStream con;

uint16_t BiosCursor() {
    RegisterBlock r{};
    r.AH = 0x03;
    r.BH = Screen.ActivePage;
    CallInterrupt(0x10, r);
    return r.DX;
}
uint16_t PageSum() {
    uint16_t sum = 0;
    for (uint16_t off = 0; off < 4000; off += 2) sum = uint16_t(sum * 31 + PeekWord(Screen.VideoSegment, off));
    return sum;
}
void Put(const char* z) {
    ShortString<80> s = Str(z);
    WriteString(con, s.Str());
}

// Runs when the program halts, after ScreenExitProcedure.
void FinalCheck() {
    FarPointer now;
    GetVector(0x1B, now);
    That(SameFar(now, bootBreakVector), "after the end INT 1Bh holds the vector found at start-up");
    That(SameFar(now, Console.SavedBreakVector), "after the end INT 1Bh holds SavedBreakVector");
    That(!Console.BreakPending, "the end clears the recorded break");
    Text("TSCON end ");
    Num(int32_t(failures));
    WriteLine(Output);
    RegisterBlock r{};
    r.AX = uint16_t(0x4C00 | (failures > 250 ? 250 : failures));
    CallDos(r);
}

void StartUp() {
    GetVector(0x1B, bootBreakVector);
    SetExitChainHead(FinalCheck);
    // The cell under the cursor decides the start-up attribute, blink cleared.
    uint16_t at = BiosCursor();
    PokeWord(0xB800, uint16_t(((at >> 8) * 80 + (at & 0xFF)) * 2), 0x9700 | ' ');
    Screen.ScreenColumns = 0xFF50;
    Screen.WriteDirect = false;

    InitScreen();

    bool bound = Output.OpenFunc == ConsoleOpen && Output.InOutFunc == ConsoleWrite &&
                 Output.FlushFunc == ConsoleWrite && Output.Mode == ModeOutput && Input.OpenFunc == ConsoleOpen &&
                 Input.InOutFunc == ConsoleReadLine && Input.Mode == ModeInput;
    FarPointer vector;
    GetVector(0x1B, vector);
    uint8_t startup = Screen.StartupAttribute, current = Screen.CurrentAttribute;
    uint16_t columns = Screen.ScreenColumns;
    bool direct = Screen.WriteDirect;
    ExitProcedure head = ExitChainHead();
    FarPointer saved = Console.SavedExitProcedure;

    ReportThroughDos();
    That(bound, "InitScreen binds standard input and output to the console driver");
    That(SameFar(vector, FarAddress(CtrlBreakHandler)), "InitScreen installs CtrlBreakHandler");
    That(SameFar(Console.SavedBreakVector, bootBreakVector), "SavedBreakVector");
    Equal(startup, 0x17, "StartupAttribute is the attribute under the cursor, blink cleared");
    Equal(current, 0x17, "CurrentAttribute starts as the start-up attribute");
    Equal(columns, 80, "ScreenColumns is a whole 16-bit 80");
    That(direct, "WriteDirect");
    That(head == ScreenExitProcedure, "ScreenExitProcedure heads the exit chain");
    Equal(saved.Offset, uint16_t(uintptr_t(FinalCheck)), "SavedExitProcedure is the head found");
    Equal(Console.InputLineLimit, TextBufferSize - 2, "InputLineLimit");
    That(Console.DelayLoopsPerMs > 0 && !Console.BreakPending && Console.PendingScanCode == 0 && Console.BreakEnabled &&
             !Console.CtrlZEndsInput,
         "console state after start-up");

    AssignDosText(con, 1);
    AttachConsole(con);
    OpenText(con, ModeOutput);
}

void Output_() {
    // A and B with the cursor in the window's bottom-right cell.
    FillPattern();
    SetWindow(11, 6, 30, 11);
    Screen.CurrentAttribute = 0x1E;
    GotoScreenXY(30, 11);
    Put("AB");
    Equal(CellAt(10, 30), 0x1E41, "A went into the bottom-right cell, then scrolled up");
    Equal(CellAt(11, 11), 0x1E42, "B starts the new bottom line");
    That(RowIs(11, 12, 30, 0x1E20), "the new bottom line is blank in CurrentAttribute");
    bool scrolled = true;
    for (uint8_t r = 6; r <= 9; ++r)
        for (uint8_t c = 11; c <= 30; ++c) scrolled = scrolled && CellAt(r, c) == PatternCell(uint8_t(r + 1), c);
    That(scrolled, "the window scrolled up by one line");
    That(Untouched(1, 1, 5, 80) && Untouched(12, 1, 25, 80) && Untouched(6, 10, 11, 10) && Untouched(6, 31, 11, 31),
         "nothing outside the window changes");
    Equal(BiosCursor(), 0x0A0B, "the cursor follows B");
    FillPattern();
    GotoScreenXY(29, 7);
    Put("XYZ");
    That(CellAt(7, 29) == 0x1E58 && CellAt(7, 30) == 0x1E59 && CellAt(8, 11) == 0x1E5A,
         "the window's right column is written before the wrap");

    // Control characters.
    FillPattern();
    GotoScreenXY(20, 8);
    Put("\r");
    Equal(BiosCursor(), 0x070A, "CR goes to the window's left column");
    Put("\n");
    Equal(BiosCursor(), 0x080A, "LF goes down and keeps the column");
    uint16_t sum = PageSum();
    Put("\b");
    Equal(BiosCursor(), 0x080A, "BS at the left column does nothing");
    GotoScreenXY(15, 9);
    Put("\b");
    Equal(BiosCursor(), 0x080D, "BS moves left");
    Equal(PageSum(), sum, "BS erases nothing");

    CountingHandler video;
    FarPointer kept10;
    GetVector(0x10, kept10);
    video.Install(0x10);
    Put("\a");
    SetVector(0x10, kept10);
    Equal(video.count, 1, "BEL makes one video BIOS call");
    Equal(video.ax, 0x0E07, "BEL rings through the BIOS teletype");
    Equal(PageSum(), sum, "BEL leaves the screen unchanged");
    Equal(BiosCursor(), 0x080D, "BEL leaves the cursor");
    Put("\a");  // and once for real

    // The banner: the start-up attribute with the intensity bit.
    RefreshScreenState();
    FillPattern();
    GotoScreenXY(1, 3);
    Screen.CurrentAttribute = Screen.StartupAttribute;
    SetHighIntensity();
    Put("KOVA");
    RestoreStartupAttribute();
    Put("!");
    That(CellAt(3, 1) == 0x1F4B && CellAt(3, 4) == 0x1F41, "banner in the start-up attribute, intensified");
    Equal(CellAt(3, 5), 0x1721, "text after the banner in the start-up attribute");

    struct Case {
        void (*set)(uint8_t);
        uint8_t before, colour, after;
    };
    static const Case cases[] = {
        {[](uint8_t) { SetLowIntensity(); }, 0xFF, 0, 0x77},
        {[](uint8_t) { SetLowIntensity(); }, 0x1E, 0, 0x16},
        {SetForeground, 0x4F, 0x05, 0x45},
        {SetForeground, 0xCF, 0x12, 0xC2},
        {SetForeground, 0x17, 0x8E, 0x1E | 0x80},
        {SetBackground, 0x8F, 0x0B, 0xBF},
        {SetBackground, 0x7F, 0x00, 0x0F},
    };
    for (const Case& c : cases) {
        Screen.CurrentAttribute = c.before;
        c.set(c.colour);
        if (!Equal(Screen.CurrentAttribute, c.after, "attribute setter"))
            Text("  from "), Hex(c.before, 2), Text(" colour "), Hex(c.colour, 2), WriteLine(Output);
    }
    Screen.CurrentAttribute = 0x07;
}

void Breaks() {
    CountingHandler cc;
    FarPointer kept23;
    GetVector(0x23, kept23);
    cc.Install(0x23);
    FillPattern();
    GotoScreenXY(1, 21);
    EmptyKeys();
    StuffText("qw");
    RegisterBlock r{};
    CallInterrupt(0x1B, r);
    Put("x");
    Equal(cc.count, 1, "a recorded break raises INT 23h after the write");
    That(CellAt(21, 1) == 0x0778 && CellAt(21, 2) == 0x075E && CellAt(21, 3) == 0x0743, "the write ends with ^C");
    Equal(BiosCursor(), 0x1500, "^C is followed by a new line");
    uint16_t word;
    That(!PeekKeyWord(word), "the keyboard buffer is emptied");
    That(Console.BreakPending, "the break stays recorded when INT 23h returns");
    Put("y");
    Equal(cc.count, 2, "the next write serves it again");
    That(CellAt(22, 1) == 0x0779 && CellAt(22, 2) == 0x075E, "again with ^C");
    StuffText("k");
    Equal(ReadChar(), 'k', "ReadChar returns its key");
    Equal(cc.count, 3, "ReadChar serves the break after its key");
    Console.BreakPending = false;
    Put("z");
    Equal(cc.count, 3, "no break, no INT 23h");
    SetVector(0x23, kept23);
}

void Reader() {
    CountingHandler idle;
    FarPointer kept28;
    GetVector(0x28, kept28);
    idle.Install(0x28);
    EmptyKeys();
    StuffKey(0x3B00);
    StuffKey(0x0000);
    StuffText("s");
    Equal(ReadChar(), 0, "F1 gives 0 first");
    That(idle.count >= 1, "ReadChar gives DOS idle time while it waits");
    uint16_t calls = idle.count;
    Equal(ReadChar(), 0x3B, "then its scan code");
    Equal(idle.count, calls, "the scan code comes without waiting");
    Equal(ReadChar(), 3, "the key word 0000h gives Ctrl-C");
    Equal(Console.PendingScanCode, 0, "no scan code left pending after 0000h");
    Equal(ReadChar(), 's', "the keys that follow are untouched");

    That(!KeyAvailable(), "KeyAvailable with nothing waiting");
    Console.PendingScanCode = 0x3B;
    That(KeyAvailable(), "KeyAvailable with a scan code pending");
    Console.PendingScanCode = 0;
    StuffText("t");
    calls = idle.count;
    That(KeyAvailable(), "KeyAvailable with a key waiting");
    Equal(idle.count, calls, "KeyAvailable gives no idle call");
    ReadChar();

    LateKeyHandler late;
    late.Install(0x1E61);
    Equal(ReadChar(), 'a', "ReadChar returns the key that came while it waited");
    Equal(late.count, 3, "one idle call on every pass of the wait");
    SetVector(0x28, kept28);
}

void Lines() {
    struct Case {
        const char* keys;  // ^ marks the next character as a control key (^M Enter)
        uint16_t extended;  // a key word typed first
        const char* line;
        const char* shown;
    };
    static const Case cases[] = {
        {"abc^M", 0, "abc", "abc"},
        {"^F^M", 0, "abc", "abc"},  // the previous line recalled
        {"^D^DX^M", 0, "abX", "abX"},
        {"ab^Hc^M", 0, "ac", "ac"},
        {"ab^Sc^M", 0, "ac", "ac"},
        {"abc^[d^M", 0, "d", "d"},
        {"abc^Ad^M", 0, "d", "d"},
        {"ab\x7F"
         "c^M",
         0, "c", "c"},
        {"^Ha^M", 0, "a", "a"},
        {"a^B^Zb^M", 0x3B00, "ab", "ab"},  // F1, Ctrl-B and Ctrl-Z are ignored
        {"^M", 0, "", ""},
        {"^F^D^M", 0, "", ""},  // nothing to recall after an empty line
    };
    for (const Case& c : cases) {
        RefreshScreenState();
        ScrollRectUp(1, 1, 80, 25, 0);
        GotoScreenXY(1, 5);
        EmptyKeys();
        if (c.extended) StuffKey(c.extended);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^') {
                ++k;
                StuffKey(uint16_t(*k & 0x1F));
            } else {
                StuffKey(uint8_t(*k));
            }
        }
        CountedString got;
        ReadLine(Input, got);
        CountedString shown;
        ReadScreenString(10, 5, 1, shown);
        unsigned n = 0;
        while (c.shown[n]) ++n;
        bool echo = true;
        for (unsigned i = 0; i < 10; ++i) echo = echo && shown.Chars[i] == (i < n ? c.shown[i] : ' ');
        bool ok = SameText(got, c.line, "ConsoleReadLine");
        ok = That(echo, "ConsoleReadLine echo") && ok;
        ok = Equal(BiosCursor(), 0x0500, "the line ends on the next row") && ok;
        if (!ok) Text("  keys "), Line(c.keys);
    }
    That(Input.BufEnd == 2 && Input.Buffer[0] == '\r' && Input.Buffer[1] == '\n', "the empty line is CR LF");

    // The full line as stored, and the limit.
    EmptyKeys();
    StuffText("abc\r");
    CountedString got;
    ReadLine(Input, got);
    Equal(Input.BufEnd, 5, "a, b, c, CR, LF");
    That(Input.Buffer[3] == '\r' && Input.Buffer[4] == '\n', "the line ends in CR LF");
    Console.InputLineLimit = 3;
    StuffText("wxyz\r");
    ReadLine(Input, got);
    SameText(got, "wxy", "InputLineLimit");
    Equal(Console.InputLineLimit, TextBufferSize - 2, "InputLineLimit reset after the line");
    // A limit of 0, or one above the buffer, is the buffer size minus 2.
    TextStream small;
    AssignDosText(small, 0);
    small.BufSize = 8;
    AttachConsole(small);
    OpenText(small, ModeInput);
    static const uint16_t limits[] = {0, 100};
    for (uint16_t limit : limits) {
        Console.InputLineLimit = limit;
        StuffText("abcdefghij\r");
        ReadLine(small, got);
        SameText(got, "abcdef", "a line never exceeds its buffer");
    }
    Equal(Console.InputLineLimit, 6, "InputLineLimit follows the buffer");

    Console.CtrlZEndsInput = true;
    StuffText("ab\x1A");
    ConsoleReadLine(Input);
    That(Input.BufEnd == 3 && Input.Buffer[2] == 0x1A, "Ctrl-Z ends the line when asked to");
    Console.CtrlZEndsInput = false;

    // Only standard input is read from the keyboard.
    TextStream other;
    AssignDosText(other, 3);
    AttachConsole(other);
    OpenText(other, ModeInput);
    StuffText("k");
    ReadLine(other, got);
    That(got.Length == 0 && other.BufEnd == 0, "another handle reads an empty line");
    That(KeyAvailable(), "and leaves the keyboard alone");
    EmptyKeys();
}

}  // namespace

extern "C" void ProgramMain() {
    StartUp();
    Output_();
    Breaks();
    Reader();
    Lines();
    RefreshScreenState();
    ScrollRectUp(1, 1, 80, 25, 0);
    GotoScreenXY(1, 1);
    Done("TSCON");
}
