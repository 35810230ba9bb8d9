// Prints the screen state as the subsystem reads it, for the scenarios that
// run it on each adapter. The tail picks what happens first:
//   (none) nothing     p  page 1           g  mode 13h         c  mode 1 (40 columns)
//   f  50 rows through SetTextMode, then back to 25 rows
//   8  SetFont8x8 on and off                 r  RepairCursorType, then the BIOS cursor type
#include "TSKIT.h"

using namespace check;
using namespace tskit;

namespace {

void Show(const char* label, const ScreenState& s) {
    Text(label);
    Text(" m=");
    Hex(s.VideoMode, 4);
    Text(" p=");
    Num(s.ActivePage);
    Text(" c=");
    Num(s.ScreenColumns);
    Text(" r=");
    Num(s.LastRow);
    Text(" a=");
    Num(s.AdapterType);
    Text(" t=");
    Num(s.InTextMode);
    Text(" s=");
    Hex(s.VideoSegment, 4);
    Text(" snow=");
    Num(s.AvoidSnow);
    Text(" rom=");
    Num(s.SnowFreeRom);
    Text(" w=");
    Num(s.TextWindow.Right);
    Text(",");
    Num(s.TextWindow.Bottom);
    WriteLine(Output);
}

void SetMode(uint8_t mode) {
    RegisterBlock r{};
    r.AL = mode;
    CallInterrupt(0x10, r);
}

}  // namespace

extern "C" void ProgramMain() {
    DetectSnowFreeRom();
    Screen.ScreenColumns = 80;
    RefreshScreenState();
    uint8_t bootMode = uint8_t(Screen.VideoMode);
    Screen.TextWindow = WindowRect{1, 1, 2, 2};
    switch (TailLetter()) {
    case 'p': {
        SetActivePage(1);
        RefreshScreenState();
        ScreenState s = Screen;
        SetActivePage(0);
        Show("page1", s);
        break;
    }
    case 'g': {
        SetMode(0x13);
        RefreshScreenState();
        ScreenState s = Screen;
        SetMode(bootMode);
        Show("mode13", s);
        break;
    }
    case 'c': {
        SetMode(0x01);
        RefreshScreenState();
        ScreenState s = Screen;
        SetMode(bootMode);
        Show("mode1", s);
        break;
    }
    case 'f': {
        SetTextMode(3 | Font8x8);
        bool font = InFont8x8Mode();
        ScreenState s = Screen;
        SetTextMode(3);
        ScreenState back = Screen;
        bool after = InFont8x8Mode();
        Show("font8", s);
        Show("font16", back);
        Text("infont8 ");
        Num(font);
        Text(" ");
        Num(after);
        Text(" cursor ");
        Hex(PeekWord(0x40, 0x60), 4);
        WriteLine(Output);
        break;
    }
    case '8': {
        SetFont8x8(true);
        RefreshScreenState();
        ScreenState s = Screen;
        uint8_t flags = PeekByte(0x40, 0x87);
        SetFont8x8(false);
        RefreshScreenState();
        Show("on", s);
        Show("off", Screen);
        Text("flags ");
        Hex(flags & 1, 2);
        Text(" ");
        Hex(PeekByte(0x40, 0x87) & 1, 2);
        WriteLine(Output);
        break;
    }
    default:
        RefreshScreenState();
        Show("state", Screen);
        break;
    }
    Text("mode ");
    Hex(CurrentVideoMode(), 2);
    WriteLine(Output);
    Done("TSSTATE");
}
