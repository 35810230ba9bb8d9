// Snow avoidance, for the scenarios that count reads of the retrace port on
// a CGA. The tail picks the access:
//   w  WriteAt of 10 cells on page 0        p  the same on page 1 (B900h)
//   c  PutCellAtCursor on page 1            m  MoveCells of 10 cells out of page 0
//   s  a direct scroll of a 10x2 rectangle  r  ReadScreenString and ChangeAttrAt on page 0
//   v  SaveRegion and RestoreRegion of a 41x9 window (as the editor's, which a
//      CGA no longer opens)
//   u  the same window saved without snow avoidance, then put back with it:
//      only the putting back may read the retrace port
//   l  a long WriteAt run, checking that timer ticks still come in while it runs
//   (none) nothing
#include "TSKIT.h"

using namespace check;
using namespace tskit;

extern "C" void ProgramMain() {
    DetectSnowFreeRom();
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    ShortString<80> ten = Str("0123456789");
    switch (TailLetter()) {
    case 'w': WriteAt(ten.Str(), 10, 1, 0x1E); break;
    case 'p':
    case 'c':
        SetActivePage(1);
        if (TailLetter() == 'p')
            WriteAt(ten.Str(), 10, 1, 0x1E);
        else
            PutCellAtCursor('x');
        SetActivePage(0);
        RefreshScreenState();
        break;
    case 'm': {
        static uint16_t cells[10];
        MoveCells(MakeFar(Screen.VideoSegment, 0), FarAddress(cells), 10);
        break;
    }
    case 's': ScrollRegionUpDirect(1, 0x07, 10, 0, 11, 9); break;
    case 'r': {
        CountedString s;
        ReadScreenString(5, 1, 1, s);
        ChangeAttrAt(5, 1, 1, 0x07);
        break;
    }
    case 'v': {
        static uint8_t cells[41 * 9 * 2];
        WindowSave save{FarAddress(cells)};
        SaveRegion(30, 8, 70, 16, false, save);
        RestoreRegion(30, 8, 70, 16, false, save);
        break;
    }
    case 'u': {
        static uint8_t cells[41 * 9 * 2];
        WindowSave save{FarAddress(cells)};
        bool avoid = Screen.AvoidSnow;
        Screen.AvoidSnow = false;
        SaveRegion(30, 8, 70, 16, false, save);
        Screen.AvoidSnow = avoid;
        RestoreRegion(30, 8, 70, 16, false, save);
        break;
    }
    case 'l': {
        // Waiting on whatever adapter this is: its status port has the retrace bits.
        Screen.AvoidSnow = true;
        ShortString<80> line;
        RepeatChar('#', 80, line.Str());
        uint16_t t0 = PeekWord(0x40, 0x6C);
        for (uint8_t n = 0; n < 2; ++n)
            for (uint8_t row = 1; row <= 25; ++row) WriteAt(line.Str(), row, 1, 0x07);
        uint16_t ticks = uint16_t(PeekWord(0x40, 0x6C) - t0);
        ScrollRectUp(1, 1, 80, 25, 0);
        GotoScreenXY(1, 1);
        if (!That(ticks >= 2, "timer ticks come in between the cells of a run")) Num(ticks), WriteLine(Output);
        break;
    }
    }
    Done("TSSNOW");
}
