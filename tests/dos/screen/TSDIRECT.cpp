// Direct screen writing on an 80-column colour text screen: runs of cells,
// wrapping, block moves, the monochrome colour map and the hardware cursor.
#include "TSKIT.h"

using namespace check;
using namespace tskit;

namespace {

uint16_t PageSum() {
    uint16_t sum = 0;
    for (uint16_t off = 0; off < 4000; off += 2) sum = uint16_t(sum * 31 + PeekWord(Screen.VideoSegment, off));
    return sum;
}

void Writers() {
    FillPattern();
    ShortString<80> five = Str("ABCDE");
    WriteAt(five.Str(), 3, 79, 0x1E);
    Equal(CellAt(3, 79), 0x1E41, "WriteAt column 79");
    Equal(CellAt(3, 80), 0x1E42, "WriteAt column 80");
    Equal(CellAt(4, 1), 0x1E43, "WriteAt wraps to column 1 of the next row");
    Equal(CellAt(4, 3), 0x1E45, "WriteAt last character");
    Equal(CellAt(4, 4), PatternCell(4, 4), "WriteAt stops after its string");
    Equal(CellAt(3, 78), PatternCell(3, 78), "WriteAt starts at its column");

    uint16_t before = PageSum();
    ShortString<80> empty = Str("");
    WriteAt(empty.Str(), 10, 10, 0x4F);
    WriteCharsAt(empty.Str(), 10, 10);
    ChangeAttrAt(0, 10, 10, 0x4F);
    Equal(PageSum(), before, "empty string and count 0 change nothing");

    WriteCharsAt(five.Str(), 12, 40);
    Equal(CellAt(12, 40), uint16_t((PatternCell(12, 40) & 0xFF00) | 'A'), "WriteCharsAt keeps the attribute");
    Equal(CellAt(12, 44), uint16_t((PatternCell(12, 44) & 0xFF00) | 'E'), "WriteCharsAt last cell");
    Equal(CellAt(12, 45), PatternCell(12, 45), "WriteCharsAt stops after its string");

    ChangeAttrAt(3, 12, 79, 0x2A);
    Equal(CellAt(12, 79), uint16_t(0x2A00 | (PatternCell(12, 79) & 0xFF)), "ChangeAttrAt keeps the character");
    Equal(CellAt(13, 1), uint16_t(0x2A00 | (PatternCell(13, 1) & 0xFF)), "ChangeAttrAt wraps");
    Equal(CellAt(13, 2), PatternCell(13, 2), "ChangeAttrAt stops after count");

    CountedString got;
    ReadScreenString(5, 3, 79, got);
    SameText(got, "ABCDE", "ReadScreenString across the row end");
    ReadScreenString(0, 3, 79, got);
    Equal(got.Length, 0, "ReadScreenString of 0 cells");

    ShortString<80> moved = Str("xyz");
    Screen.TextWindow = WindowRect{9, 4, 30, 10};
    Screen.VideoMode = 3;
    WriteAtInWindow(moved.Str(), 2, 3, 0x1E);
    Equal(CellAt(6, 12), 0x1E78, "WriteAtInWindow adds the window's corner");
    Screen.VideoMode = 7;
    WriteAtInWindow(moved.Str(), 2, 3, 0x1E);
    Equal(CellAt(6, 12), 0x0F78, "WriteAtInWindow maps the colour");
    RefreshScreenState();
}

void Moves() {
    // Overlapping move upwards in one segment: backwards.
    uint16_t cells[16];
    for (uint16_t i = 0; i < 16; ++i) cells[i] = uint16_t(0x100 + i);
    MoveCells(FarAddress(&cells[0]), FarAddress(&cells[1]), 10);
    Equal(cells[0], 0x100, "MoveCells leaves the cell before the destination");
    bool shifted = true;
    for (uint16_t i = 1; i <= 10; ++i) shifted = shifted && cells[i] == 0x100 + i - 1;
    That(shifted, "MoveCells upwards yields the ten cells shifted by one");
    Equal(cells[11], 0x10B, "MoveCells leaves the cell after the destination");

    for (uint16_t i = 0; i < 16; ++i) cells[i] = uint16_t(0x100 + i);
    MoveCells(FarAddress(&cells[1]), FarAddress(&cells[0]), 10);
    shifted = true;
    for (uint16_t i = 0; i < 10; ++i) shifted = shifted && cells[i] == 0x100 + i + 1;
    That(shifted, "MoveCells downwards copies forwards");

    // In video memory at the offsets 100 and 102.
    FillPattern();
    MoveCells(MakeFar(Screen.VideoSegment, 100), MakeFar(Screen.VideoSegment, 102), 10);
    shifted = true;
    for (uint8_t c = 52; c <= 61; ++c) shifted = shifted && CellAt(1, c) == PatternCell(1, uint8_t(c - 1));
    That(shifted, "MoveCells in video memory from 100 to 102");
    Equal(CellAt(1, 62), PatternCell(1, 62), "MoveCells in video memory stops after count");

    // Different segments with a lower source offset still copy forwards.
    uint16_t saved[4] = {};
    MoveCells(MakeFar(Screen.VideoSegment, 160), FarAddress(&saved[0]), 4);
    Equal(saved[3], CellAt(2, 4), "MoveCells from the screen into memory");
    MoveCells(FarAddress(&saved[0]), MakeFar(Screen.VideoSegment, 400), 0);
    Equal(CellAt(3, 41), PatternCell(3, 41), "MoveCells of 0 cells");
}

void Colours() {
    struct Case {
        uint8_t mode, attr, want;
    };
    static const Case cases[] = {
        {7, 0x1E, 0x0F}, {7, 0x07, 0x07}, {7, 0x00, 0x00}, {7, 0x70, 0x70}, {7, 0x8F, 0xF0},
        {7, 0x17, 0x07}, {7, 0x9E, 0xF0}, {7, 0x01, 0x01}, {7, 0x10, 0x70}, {2, 0x1E, 0x1F},
        {0, 0x4C, 0x77}, {2, 0x00, 0x00}, {3, 0x1E, 0x1E}, {3, 0x8F, 0x8F}, {1, 0x4C, 0x4C},
    };
    for (const Case& c : cases) {
        Screen.VideoMode = c.mode;
        if (!Equal(MapColour(c.attr), c.want, "MapColour")) {
            Text("  mode ");
            Num(c.mode);
            Text(" attr ");
            Hex(c.attr, 2);
            WriteLine(Output);
        }
    }
    RefreshScreenState();
}

uint16_t CrtCursor() {
    uint16_t port = PeekWord(0x40, 0x63);
    OutPort(port, 0x0E);
    uint8_t high = InPort(uint16_t(port + 1));
    OutPort(port, 0x0F);
    return uint16_t(high << 8 | InPort(uint16_t(port + 1)));
}

uint16_t BiosCursor(uint8_t page) {
    RegisterBlock r{};
    r.AH = 0x03;
    r.BH = page;
    CallInterrupt(0x10, r);
    return r.DX;
}

void Cursor() {
    PlaceCursor(5, 10);
    Equal(CrtCursor(), 5 * 80 + 10, "PlaceCursor programs the CRT controller");
    Equal(BiosCursor(0), 0x050A, "PlaceCursor keeps the BIOS position");
    uint8_t row = 0, col = 0;
    LocateCursor(row, col);
    Equal(row * 256 + col, 0x050A, "LocateCursor");

    FillPattern();
    Screen.CurrentAttribute = 0x5C;
    PutCellAtCursor('Q');
    Equal(CellAt(6, 11), 0x5C51, "PutCellAtCursor writes the cell under the cursor");
    Equal(BiosCursor(0), 0x050A, "PutCellAtCursor leaves the cursor");
    Equal(CharAtCursor(), 'Q', "CharAtCursor");
    Screen.WriteDirect = false;
    PlaceCursor(6, 12);
    PutCellAtCursor('R');
    Equal(CellAt(7, 13), 0x5C52, "PutCellAtCursor through the BIOS");
    LocateCursor(row, col);
    Equal(row * 256 + col, 0x060C, "PlaceCursor and LocateCursor through the BIOS");
    Screen.WriteDirect = true;

    // Page 1 starts 1000h bytes in: its first cell is CRT address 0800h.
    uint16_t page0 = PeekWord(0x40, 0x50);
    SetActivePage(1);
    Equal(Screen.ActivePage, 1, "SetActivePage");
    Equal(Screen.VideoSegment, 0xB900, "page 1 segment");
    PlaceCursor(0, 0);
    Equal(CrtCursor(), 0x0800, "CRT address of page 1, row 0, column 0");
    Equal(PeekWord(0x40, 0x52), 0x0000, "BIOS position word of page 1");
    Equal(PeekWord(0x40, 0x50), page0, "page 0 position untouched");
    PlaceCursor(2, 5);
    Equal(CrtCursor(), 0x0800 + 2 * 80 + 5, "CRT address of page 1, row 2, column 5");
    Equal(PeekWord(0x40, 0x52), 0x0205, "BIOS position word of page 1 moved");
    SetActivePage(0);
    RefreshScreenState();
}

// The routines written in assembly keep EBX, ESI, EDI and EBP for their
// C++ callers; each is called here with those registers holding markers.
struct Kept {
    uint32_t b, si, di, bp;
};
#define KOVA_CALL_KEEPING(kept, pushes, name, bytes, ...)                                                \
    asm volatile(                                                                                        \
        "pushl %%ebp\n\t"                                                                                \
        "movl $0x11223344, %%ebx\n\tmovl $0x55667788, %%esi\n\t"                                         \
        "movl $0x99AABBCC, %%edi\n\tmovl $0xDDEEFF01, %%ebp\n\t" pushes "calll " name "\n\taddl $" bytes \
        ", %%esp\n\t"                                                                                    \
        "movl %%ebp, %%eax\n\tpopl %%ebp\n\t"                                                            \
        "movl %%ebx, %0\n\tmovl %%esi, %1\n\tmovl %%edi, %2\n\tmovl %%eax, %3"                           \
        : "=m"(kept.b), "=m"(kept.si), "=m"(kept.di), "=m"(kept.bp)                                      \
        : __VA_ARGS__                                                                                    \
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc")

bool Intact(const Kept& k) {
    return k.b == 0x11223344 && k.si == 0x55667788 && k.di == 0x99AABBCC && k.bp == 0xDDEEFF01;
}

void Registers() {
    FillPattern();
    static ShortString<80> text = Str("kept");
    static FarPointer from, to;
    static uint32_t textAt;
    textAt = uintptr_t(&text);
    static uint16_t buffer[8];
    static const bool snows[] = {false, true};
    for (bool snow : snows) {
        Screen.AvoidSnow = snow;
        Kept k{};
        KOVA_CALL_KEEPING(k, "pushl $0x1E\n\tpushl $2\n\tpushl $2\n\tpushl %4\n\t", "WriteAt", "16", "m"(textAt));
        That(Intact(k) && CellAt(2, 2) == 0x1E6B, "WriteAt keeps the caller's registers");
        from = MakeFar(Screen.VideoSegment, 0);
        to = FarAddress(buffer);
        KOVA_CALL_KEEPING(k, "pushl $8\n\tpushl %5\n\tpushl %4\n\t", "MoveCells", "12", "m"(from), "m"(to));
        That(Intact(k) && buffer[7] == CellAt(1, 8), "MoveCells keeps the caller's registers");
        KOVA_CALL_KEEPING(k, "pushl $0\n\tpushl %4\n\tpushl $4\n\tpushl $3\n\tpushl $3\n\tpushl $1\n\t", "CopyRegion",
                          "24", "m"(to));
        That(Intact(k) && buffer[3] == CellAt(4, 1) && buffer[5] == CellAt(4, 3),
             "CopyRegion keeps the caller's registers");
        KOVA_CALL_KEEPING(k, "", "WaitRetrace", "0", "m"(to));
        That(Intact(k), "WaitRetrace keeps the caller's registers");
        KOVA_CALL_KEEPING(
            k, "pushl %4\n\tpushl $0x0F\n\tpushl $0x07\n\tpushl $12\n\tpushl $20\n\tpushl $10\n\tpushl $5\n\t",
            "DrawFrame", "28", "m"(textAt));
        That(Intact(k) && CellAt(10, 5) == 0x07D5 && CellAt(12, 20) == 0x07BE && CellAt(10, 11) == 0x0F6B,
             "DrawFrame keeps the caller's registers");
        // The cursor and console path: arguments in EAX, EDX, ECX.
        KOVA_CALL_KEEPING(k, "movl $2, %%eax\n\tmovl $4, %%edx\n\t", "PlaceCursor", "0", "m"(to));
        That(Intact(k) && PeekWord(0x40, 0x50) == 0x0204, "PlaceCursor keeps the caller's registers");
        KOVA_CALL_KEEPING(k, "movl $0x6B, %%eax\n\t", "PutConsoleChar", "0", "m"(to));
        That(Intact(k) && uint8_t(CellAt(3, 5)) == 0x6B && PeekWord(0x40, 0x50) == 0x0205,
             "PutConsoleChar keeps the caller's registers");
        static uint16_t position, shape;
        static uint32_t positionAt, shapeAt;
        positionAt = uintptr_t(&position);
        shapeAt = uintptr_t(&shape);
        KOVA_CALL_KEEPING(k, "movl %4, %%eax\n\tmovl %5, %%edx\n\t", "SaveCursor", "0", "m"(positionAt), "m"(shapeAt));
        That(Intact(k) && position == 0x0306, "SaveCursor keeps the caller's registers");
        KOVA_CALL_KEEPING(k, "", "RefreshScreenState", "0", "m"(to));
        That(Intact(k) && Screen.TextWindow.Right == 79, "RefreshScreenState keeps the caller's registers");
        Screen.AvoidSnow = snow;
        uint8_t attr = Screen.CurrentAttribute;
        Screen.CurrentAttribute = 0x2F;
        KOVA_CALL_KEEPING(k, "", "ClearWindow", "0", "m"(to));
        That(Intact(k) && CellAt(6, 11) == 0x2F20 && CellAt(25, 80) == 0x2F20,
             "ClearWindow keeps the caller's registers");
        Screen.CurrentAttribute = attr;
    }
    RefreshScreenState();
}

}  // namespace

extern "C" void ProgramMain() {
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    Writers();
    Moves();
    Colours();
    Cursor();
    Registers();
    ScrollRectUp(1, 1, 80, 25, 0);
    GotoScreenXY(1, 1);
    Done("TSDIRECT");
}
