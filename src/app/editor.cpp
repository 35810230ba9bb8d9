// The editor window: 16 swatches, three component bars with a knob each,
// the values as numbers; changes go to the adapter at once.
#include "app/app.h"
#include "resident/resident.h"

bool UnloadRequested;
int16_t SelectedColour;
int16_t ShownColour;
int16_t SelectedComponent;
int16_t ShownComponent;
uint8_t SaveBuffer[SaveBufferSize];
WindowSave EditorWindowSave;

namespace {

constexpr uint8_t L = WindowLeft;
constexpr uint8_t T = WindowTop;
constexpr uint8_t PlainAttr = 0x07;
constexpr uint8_t KnobAttr = 0x71;
constexpr char FullBlock = '\xDB';
constexpr char LeftHalf = '\xDD';
constexpr char RightHalf = '\xDE';
constexpr char UpperHalf = '\xDF';
constexpr char Pointer = '\x10';
constexpr char Bell = '\x07';

enum : uint8_t {
    KeyEnter = 0x0D,
    KeyEsc = 0x1B,
    ScanLeft = 0x4B,
    ScanRight = 0x4D,
    ScanHome = 0x47,
    ScanEnd = 0x4F,
    ScanUp = 0x48,
    ScanDown = 0x50,
    ScanPgUp = 0x49,
    ScanPgDn = 0x51,
    ScanAltR = 0x13,
    ScanAltD = 0x20,
    ScanAltU = 0x16,
    ScanF2 = 0x3C,
};

// One or two characters written at a cell of the window.
void Put(uint8_t row, uint8_t col, char a, uint8_t attr) {
    ShortString<1> s{1, {a}};
    WriteAt(s.Str(), row, col, attr);
}
void Put2(uint8_t row, uint8_t col, char a, char b, uint8_t attr) {
    ShortString<2> s{2, {a, b}};
    WriteAt(s.Str(), row, col, attr);
}

uint8_t& Component(int16_t colour, int16_t component) { return (&CurrentColours[colour].Red)[component]; }

uint8_t ComponentRow(int16_t component) { return uint8_t(T + 4 + component); }

// The value (0 to 63) as its decimal text filled with blanks to two
// characters, as NumberText and PadRightBlanks would make it: the general
// conversion is not kept resident for two digits.
void WriteValue(int16_t component) {
    uint8_t v = Component(SelectedColour, component);
    char tens = char('0' + v / 10), units = char('0' + v % 10);
    Put2(ComponentRow(component), uint8_t(L + 37), v < 10 ? units : tens, v < 10 ? ' ' : units, PlainAttr);
}

void EraseKnob(int16_t component) {
    Put(ComponentRow(component), uint8_t(L + 4 + Component(SelectedColour, component) / 2), FullBlock, PlainAttr);
}

void SetSelected() {
    const DacColour& c = CurrentColours[SelectedColour];
    SetDacColour(uint16_t(SelectedColour), c.Red, c.Green, c.Blue);
}

// The bell by the video BIOS, as the console would sound it: the console
// driver is start-up code, not kept.
void Beep() {
    uint16_t ax = 0x0E00 | uint8_t(Bell);
    asm volatile("int $0x10" : "+a"(ax) : "b"(0) : "memory", "cc");
}

}  // namespace

void NumberText(int16_t value, CountedString& out) { NumberToText(int32_t(value), 0, out); }

void DrawBars() {
    ShortString<33> bar;
    for (int16_t k = 0; k < 3; ++k) {
        RepeatChar(FullBlock, 33, bar.Str());
        bar.Chars[0] = "rgb"[k];
        WriteAt(bar.Str(), ComponentRow(k), uint8_t(L + 3), PlainAttr);
    }
}

void DrawKnob(int16_t component, int16_t value) {
    Put(ComponentRow(component), uint8_t(L + 4 + value / 2), (value & 1) ? RightHalf : LeftHalf, KnobAttr);
}

namespace {

// One step through 0..count-1, wrapping at both ends.
void Step(int16_t& v, int16_t count, bool up) { v = int16_t((v + (up ? 1 : count - 1)) % count); }

void Marker(int16_t colour, char ch) { Put2(uint8_t(T + 3), uint8_t(L + 4 + 2 * colour), ch, ch, PlainAttr); }

// The title: one blank, the banner, one blank.
constexpr ShortString<37> FramedTitle() {
    ShortString<37> t{};
    t.Chars[t.Length++] = ' ';
    for (unsigned i = 0; i < Banner.Length; ++i) t.Chars[t.Length++] = Banner.Chars[i];
    t.Chars[t.Length++] = ' ';
    return t;
}
constexpr ShortString<37> Title = FramedTitle();

// F2: the colours as they stand go to the palette file; the frame's bottom
// row says where, or why not.
void Save() {
    ShortString<60> report;
    SavePaletteFile(report.Str());
    DrawFrame(WindowLeft, WindowTop, WindowRight, WindowBottom, 0x07, 0x0F, Title.Str());
    WriteAt(report.Str(), WindowBottom, uint8_t(WindowLeft + (WindowRight - WindowLeft + 1 - report.Length) / 2), 0x0F);
}

}  // namespace

void EditPalette() {
    HideCursor();
    Screen.CurrentAttribute = 0x0F;
    SetWindow(WindowLeft, WindowTop, WindowRight, WindowBottom);
    ClearWindow();
    DrawFrame(WindowLeft, WindowTop, WindowRight, WindowBottom, 0x07, 0x0F, Title.Str());

    ReadPalette();
    for (uint8_t i = 0; i < ColourCount; ++i) Put2(uint8_t(T + 2), uint8_t(L + 4 + 2 * i), FullBlock, FullBlock, i);

    SelectedComponent = 0;
    ShownComponent = NotShown;
    SelectedColour = 0;
    ShownColour = NotShown;

    bool putBack;
    for (;;) {
        if (SelectedColour != ShownColour) {
            DrawBars();
            for (int16_t k = 0; k < 3; ++k) {
                WriteValue(k);
                DrawKnob(k, Component(SelectedColour, k));
            }
            if (ShownColour != NotShown) Marker(ShownColour, ' ');
            Marker(SelectedColour, UpperHalf);
            ShownColour = SelectedColour;
        }
        if (SelectedComponent != ShownComponent) {
            if (ShownComponent != NotShown) Put(ComponentRow(ShownComponent), uint8_t(L + 2), ' ', PlainAttr);
            ShownComponent = SelectedComponent;
            Put(ComponentRow(ShownComponent), uint8_t(L + 2), Pointer, PlainAttr);
        }
        WriteValue(SelectedComponent);
        DrawKnob(SelectedComponent, Component(SelectedColour, SelectedComponent));
        SetSelected();

        uint16_t key = ReadKeyWord();
        uint8_t ch = uint8_t(key), scan = uint8_t(key >> 8);
        if (ch == KeyEnter || ch == KeyEsc) {
            putBack = ch == KeyEsc;
            // What Enter keeps is what a mode set brings back under /K.
            if (!putBack) memcpy(KeptColours, CurrentColours, sizeof KeptColours);
            break;
        }
        if (ch != 0) continue;
        uint8_t& value = Component(SelectedColour, SelectedComponent);
        if (scan == ScanLeft || scan == ScanRight || scan == ScanHome || scan == ScanEnd) {
            EraseKnob(SelectedComponent);
            value = scan == ScanHome ? 0 : scan == ScanEnd ? 63 : uint8_t((value + (scan == ScanRight ? 1 : 63)) & 63);
        } else if (scan == ScanUp || scan == ScanDown) {
            Step(SelectedComponent, 3, scan == ScanDown);
        } else if (scan == ScanPgUp || scan == ScanPgDn) {
            Step(SelectedColour, 16, scan == ScanPgDn);
        } else if (scan == ScanAltR || scan == ScanAltD) {
            for (int16_t k = 0; k < 3; ++k) EraseKnob(k);
            for (uint16_t i = 0; i < ColourCount; ++i) {
                if (scan == ScanAltR && i != uint16_t(SelectedColour)) continue;
                CurrentColours[i] = DefaultColours[i];
                SetDacColour(i, DefaultColours[i].Red, DefaultColours[i].Green, DefaultColours[i].Blue);
            }
            ShownColour = NotShown;
        } else if (scan == ScanF2) {
            Save();
        } else if (scan == ScanAltU && uint8_t(ReadKeyWord() >> 8) == ScanAltU) {
            // Any second key but U is discarded, Enter and Esc included.
            UnloadRequested = true;
            putBack = true;
            break;
        }
    }

    if (putBack)
        for (uint16_t i = 0; i < ColourCount; ++i)
            SetDacColour(i, PopupColours[i].Red, PopupColours[i].Green, PopupColours[i].Blue);

    if (UnloadRequested) {
        if (UnloadResident()) return;
        UnloadRequested = false;
        Beep();
    }
}

void EditorPopup(FarPointer) {
    RefreshScreenState();
    // Without the VGA palette services (EGA, CGA, monochrome) the colours
    // read would mean nothing.
    if (!HasDacServices || !Screen.InTextMode || Screen.ScreenColumns != 80) {
        Beep();
        return;
    }
    uint16_t position, shape;
    SaveCursor(position, shape);
    SaveRegion(WindowLeft, WindowTop, WindowRight, WindowBottom, false, EditorWindowSave);
    EditPalette();
    RestoreCursor(position, shape);
    RestoreRegion(WindowLeft, WindowTop, WindowRight, WindowBottom, false, EditorWindowSave);
}
