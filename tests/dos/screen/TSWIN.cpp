// Windows, frames, saved regions and scrolling on an 80x25 colour screen.
#include "TSKIT.h"

using namespace check;
using namespace tskit;

namespace {

// A rectangle holds the pattern as it stood `shift` rows further down (up
// for a negative shift).
bool ShiftedBy(uint8_t r1, uint8_t c1, uint8_t r2, uint8_t c2, int shift) {
    for (uint8_t r = r1; r <= r2; ++r)
        for (uint8_t c = c1; c <= c2; ++c)
            if (CellAt(r, c) != PatternCell(uint8_t(r + shift), c)) return false;
    return true;
}
uint16_t BiosCursor() {
    RegisterBlock r{};
    r.AH = 0x03;
    CallInterrupt(0x10, r);
    return r.DX;
}

void Frames() {
    FillPattern();
    uint16_t cursor = BiosCursor();
    ShortString<80> title = Str("abcdefghijklmnopqrstuvwxyz0123");  // 30 characters
    DrawFrame(30, 8, 70, 16, 0x07, 0x0F, title.Str());
    Equal(CellAt(8, 30), 0x07D5, "top-left corner");
    That(RowIs(8, 31, 34, 0x07CD) && RowIs(8, 65, 69, 0x07CD), "top line around the title");
    Equal(CellAt(8, 70), 0x07B8, "top-right corner");
    bool titled = true;
    for (uint8_t i = 0; i < 30; ++i)
        titled = titled && CellAt(8, uint8_t(35 + i)) == (0x0F00 | uint8_t(title.Chars[i]));
    That(titled, "title in its attribute from column 35 to 64");
    bool sides = true;
    for (uint8_t r = 9; r <= 15; ++r) sides = sides && CellAt(r, 30) == 0x07B3 && CellAt(r, 70) == 0x07B3;
    That(sides, "sides of rows 9 to 15");
    Equal(CellAt(16, 30), 0x07D4, "bottom-left corner");
    That(RowIs(16, 31, 69, 0x07CD), "bottom line");
    Equal(CellAt(16, 70), 0x07BE, "bottom-right corner");
    That(Untouched(9, 31, 15, 69), "inside of the frame unchanged");
    That(Untouched(7, 1, 7, 80) && Untouched(17, 1, 17, 80) && Untouched(8, 29, 16, 29) && Untouched(8, 71, 16, 71),
         "outside of the frame unchanged");
    Equal(BiosCursor(), cursor, "DrawFrame leaves the cursor");

    // Longer than the frame: cut to W - 2 and starting next to the corner.
    FillPattern();
    ShortString<80> longTitle = Str("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi");  // 45
    DrawFrame(30, 8, 70, 16, 0x07, 0x0F, longTitle.Str());
    Equal(CellAt(8, 30), 0x07D5, "long title keeps the left corner");
    Equal(CellAt(8, 31), 0x0F41, "long title starts at X1 + 1");
    Equal(CellAt(8, 69), 0x0F00 | 'c', "long title cut to 39 characters");
    Equal(CellAt(8, 70), 0x07B8, "long title keeps the right corner");

    FillPattern();
    ShortString<80> none = Str("");
    DrawFrame(2, 2, 6, 3, 0x1F, 0x4E, none.Str());
    Equal(CellAt(2, 2), 0x1FD5, "two-row frame top");
    That(RowIs(2, 3, 5, 0x1FCD), "empty title leaves the top line");
    Equal(CellAt(3, 2), 0x1FD4, "two-row frame bottom follows the top");
    That(RowIs(3, 3, 5, 0x1FCD) && CellAt(3, 6) == 0x1FBE, "two-row frame bottom line");
    That(Untouched(4, 1, 4, 80), "two-row frame has no side rows");

    DrawFrame(10, 20, 13, 20, 0x1F, 0x4E, none.Str());
    That(CellAt(20, 10) == 0x1FD4 && RowIs(20, 11, 12, 0x1FCD) && CellAt(20, 13) == 0x1FBE,
         "one-row frame: the bottom line overwrites the top");
    That(Untouched(19, 1, 19, 80) && Untouched(21, 1, 21, 80), "one-row frame stays on its row");
}

void Windows() {
    struct Case {
        uint8_t x1, y1, x2, y2;
        bool taken;
    };
    static const Case cases[] = {
        {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {0, 1, 80, 25, false},
        {1, 0, 80, 25, false}, {10, 5, 9, 6, false},  {10, 6, 12, 5, false},
        {1, 1, 80, 25, true},  {30, 8, 70, 16, true}, {5, 5, 5, 5, true},
    };
    for (const Case& c : cases) {
        Screen.TextWindow = WindowRect{1, 2, 3, 4};
        GotoScreenXY(40, 20);
        SetWindow(c.x1, c.y1, c.x2, c.y2);
        const WindowRect& w = Screen.TextWindow;
        bool taken = w.Left == uint8_t(c.x1 - 1) && w.Top == uint8_t(c.y1 - 1) && w.Right == uint8_t(c.x2 - 1) &&
                     w.Bottom == uint8_t(c.y2 - 1);
        bool kept = w.Left == 1 && w.Top == 2 && w.Right == 3 && w.Bottom == 4 && BiosCursor() == 0x1327;
        if (!That(c.taken ? taken && BiosCursor() == uint16_t((c.y1 - 1) << 8 | (c.x1 - 1)) : kept,
                  c.taken ? "SetWindow takes the rectangle and homes the cursor" : "SetWindow ignores the rectangle")) {
            Num(c.x1), Text(","), Num(c.y1), Text(","), Num(c.x2), Text(","), Num(c.y2), WriteLine(Output);
        }
    }

    FillPattern();
    SetWindow(11, 6, 20, 9);
    GotoScreenXY(1, 1);
    Screen.CurrentAttribute = 0x3E;
    ClearWindow();
    That(RowIs(6, 11, 20, 0x3E20) && RowIs(9, 11, 20, 0x3E20), "ClearWindow blanks the window");
    That(Untouched(6, 10, 9, 10) && Untouched(6, 21, 9, 21) && Untouched(5, 1, 5, 80) && Untouched(10, 1, 10, 80),
         "ClearWindow stays inside");
    Equal(BiosCursor(), 0x050A, "ClearWindow homes the cursor");

    RefreshScreenState();
    const WindowRect& w = Screen.TextWindow;
    That(w.Left == 0 && w.Top == 0 && w.Right == 79 && w.Bottom == 24, "RefreshScreenState resets the window");
}

void Regions() {
    FillPattern();
    static uint16_t buffer[41 * 9];
    WindowSave save{FarAddress(buffer)};
    That(SaveRegion(30, 8, 70, 16, false, save), "SaveRegion into a buffer of our own");
    Equal(buffer[0], PatternCell(8, 30), "first saved cell");
    Equal(buffer[41], PatternCell(9, 30), "rows saved without a gap");
    Equal(buffer[41 * 9 - 1], PatternCell(16, 70), "last saved cell");
    Screen.CurrentAttribute = 0x0F;
    SetWindow(30, 8, 70, 16);
    ClearWindow();
    ShortString<80> title = Str("Palette");
    DrawFrame(30, 8, 70, 16, 0x0F, 0x0F, title.Str());
    RestoreRegion(30, 8, 70, 16, false, save);
    That(Untouched(1, 1, 25, 80), "SaveRegion then RestoreRegion leaves the screen identical");
    Equal(save.Cells.Offset, uint16_t(uintptr_t(buffer)), "RestoreRegion keeps a buffer it need not free");

    // From the heap, and given back.
    uint32_t before = MaxAvail();
    WindowSave heap{FarPointer{0, 0}};
    That(SaveRegion(1, 1, 80, 25, true, heap), "SaveRegion allocating 4000 bytes");
    That(!IsNil(heap.Cells) && MaxAvail() < before, "the buffer comes from the heap");
    ScrollRectUp(1, 1, 80, 25, 0);
    RestoreRegion(1, 1, 80, 25, true, heap);
    That(Untouched(1, 1, 25, 80), "whole screen restored from the heap");
    That(IsNil(heap.Cells) && MaxAvail() == before, "RestoreRegion frees the buffer");

    // A heap too small for the rectangle: nothing allocated, Save unchanged.
    FarPointer hog;
    uint32_t avail = MaxAvail();
    while (avail > 3000) {
        uint16_t take = avail > 60000 ? 60000 : uint16_t(avail - 3000);
        if (!GetMem(hog, take)) break;
        avail = MaxAvail();
    }
    WindowSave refused{FarPointer{0x1234, 0x5678}};
    uint32_t left = MaxAvail();
    That(left < 4000, "fixture: heap nearly used up");
    That(!SaveRegion(1, 1, 80, 25, true, refused), "SaveRegion refuses when the heap is too small");
    That(refused.Cells.Offset == 0x1234 && refused.Cells.Segment == 0x5678, "refused SaveRegion leaves Save");
    Equal(int32_t(MaxAvail()), int32_t(left), "refused SaveRegion allocates nothing");
}

using Scroller = void (*)(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t);

void Scrolling() {
    struct Form {
        Scroller up, down;
        const char* name;
    };
    static const Form forms[] = {{ScrollRegionUp, ScrollRegionDown, "BIOS scroll"},
                                 {ScrollRegionUpDirect, ScrollRegionDownDirect, "direct scroll"}};
    // Rectangle rows 6..11, columns 11..30 (0-based 5..10, 10..29): height 6.
    for (const Form& f : forms) {
        static const uint8_t blanking[] = {0, 6, 7, 200};
        for (uint8_t lines : blanking) {
            FillPattern();
            f.up(lines, 0x2F, 5, 10, 10, 29);
            bool blank = true;
            for (uint8_t r = 6; r <= 11; ++r) blank = blank && RowIs(r, 11, 30, 0x2F20);
            if (!That(blank && Untouched(5, 1, 5, 80) && Untouched(12, 1, 12, 80) && Untouched(6, 10, 11, 10) &&
                          Untouched(6, 31, 11, 31),
                      "scrolling up by 0 or by the height or more blanks the rectangle"))
                Text(f.name), Text(" lines "), Num(lines), WriteLine(Output);
        }
        FillPattern();
        f.up(2, 0x2F, 5, 10, 10, 29);
        That(ShiftedBy(6, 11, 9, 30, 2) && RowIs(10, 11, 30, 0x2F20) && RowIs(11, 11, 30, 0x2F20) &&
                 Untouched(6, 10, 11, 10) && Untouched(6, 31, 11, 31) && Untouched(12, 1, 12, 80),
             f.name);
        FillPattern();
        f.down(2, 0x2F, 5, 10, 10, 29);
        That(ShiftedBy(8, 11, 11, 30, -2) && RowIs(6, 11, 30, 0x2F20) && RowIs(7, 11, 30, 0x2F20) &&
                 Untouched(6, 10, 11, 10) && Untouched(6, 31, 11, 31) && Untouched(5, 1, 5, 80) &&
                 Untouched(12, 1, 12, 80),
             f.name);
        FillPattern();
        f.down(0, 0x2F, 5, 10, 10, 29);
        That(RowIs(6, 11, 30, 0x2F20) && RowIs(11, 11, 30, 0x2F20), "scrolling down by 0 blanks");
    }

    // Some BIOSes do not blank for more lines than the rectangle has: they
    // are asked for AL 0 instead.
    struct Ask {
        bool up;
        uint8_t lines;
        uint16_t ax;
    };
    static const Ask asks[] = {{true, 6, 0x0606}, {true, 7, 0x0600}, {false, 200, 0x0700}, {false, 1, 0x0701}};
    for (const Ask& a : asks) {
        CountingHandler video;
        FarPointer kept10;
        GetVector(0x10, kept10);
        video.Install(0x10);
        ScrollRegion(a.up, a.lines, 0x2F, 5, 10, 10, 29);
        SetVector(0x10, kept10);
        if (!That(video.count == 1 && video.ax == a.ax, "the BIOS scroll call's AX"))
            Text("  lines "), Num(a.lines), Text(" got "), Hex(video.ax, 4), WriteLine(Output);
    }

    // Within the text window, from the cursor row.
    FillPattern();
    SetWindow(11, 6, 30, 11);
    Screen.CurrentAttribute = 0x1E;
    GotoScreenXY(11, 8);
    InsertLine();
    That(
        Untouched(6, 11, 7, 30) && RowIs(8, 11, 30, 0x1E20) && ShiftedBy(9, 11, 11, 30, -1) && Untouched(12, 1, 12, 80),
        "InsertLine opens a blank line at the cursor row");
    FillPattern();
    DeleteLine();
    That(Untouched(6, 11, 7, 30) && ShiftedBy(8, 11, 10, 30, 1) && RowIs(11, 11, 30, 0x1E20),
         "DeleteLine closes the cursor row");
    FillPattern();
    GotoScreenXY(25, 9);
    ClearToLineEnd();
    That(Untouched(9, 11, 9, 24) && RowIs(9, 25, 30, 0x1E20) && Untouched(9, 31, 9, 31) && Untouched(8, 1, 8, 80),
         "ClearToLineEnd blanks to the window's right edge");
    FillPattern();
    ScrollRectDown(2, 2, 4, 4, 1);
    That(RowIs(2, 2, 4, 0x1E20) && ShiftedBy(3, 2, 4, 4, -1) && Untouched(5, 1, 5, 80), "ScrollRectDown");
    RefreshScreenState();
}

}  // namespace

extern "C" void ProgramMain() {
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    Frames();
    Windows();
    Regions();
    Scrolling();
    RefreshScreenState();
    FillPattern();
    ScrollRectUp(1, 1, 80, 25, 0);
    GotoScreenXY(1, 1);
    Done("TSWIN");
}
