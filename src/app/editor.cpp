// The editor window: 16 swatches, three component bars with a knob each,
// the values as numbers; changes go to the adapter at once.
#include "app/app.h"
#include "resident/resident.h"

bool UnloadRequested;
int16_t SelectedColour;
int16_t ShownColour;
int16_t SelectedComponent;
int16_t ShownComponent;
uint8_t SaveBuffer[900];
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

uint8_t& Component(int16_t colour, int16_t component) {
    return (&CurrentColours[colour].Red)[component];
}

uint8_t ComponentRow(int16_t component) { return uint8_t(T + 4 + component); }

void WriteValue(int16_t component) {
    ShortString<6> text;
    NumberText(Component(SelectedColour, component), text.Str());
    ShortString<6> padded;
    PadRightBlanks(text.Str(), 2, padded.Str());
    WriteAt(padded.Str(), ComponentRow(component), uint8_t(L + 37), PlainAttr);
}

void EraseKnob(int16_t component) {
    Put(ComponentRow(component), uint8_t(L + 4 + Component(SelectedColour, component) / 2), FullBlock, PlainAttr);
}

void SetSelected() {
    const DacColour& c = CurrentColours[SelectedColour];
    SetDacColour(uint16_t(SelectedColour), c.Red, c.Green, c.Blue);
}

void Beep() { WriteChar(Output, Bell); }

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

void EditPalette() {
    HideCursor();
    Screen.CurrentAttribute = 0x0F;
    SetWindow(WindowLeft, WindowTop, WindowRight, WindowBottom);
    ClearWindow();
    ShortString<37> title;
    title.Length = 1;
    title.Chars[0] = ' ';
    StringConcat(title.Str(), Banner.Str());
    title.Chars[title.Length++] = ' ';
    DrawFrame(WindowLeft, WindowTop, WindowRight, WindowBottom, 0x07, 0x0F, title.Str());

    ReadPalette();
    for (uint8_t i = 0; i < ColourCount; ++i) Put2(uint8_t(T + 2), uint8_t(L + 4 + 2 * i), FullBlock, FullBlock, i);

    SelectedComponent = 0;
    ShownComponent = NotShown;
    SelectedColour = 0;
    ShownColour = NotShown;

    uint8_t lastChar;
    for (;;) {
        if (SelectedColour != ShownColour) {
            DrawBars();
            for (int16_t k = 0; k < 3; ++k) {
                WriteValue(k);
                DrawKnob(k, Component(SelectedColour, k));
            }
            if (ShownColour != NotShown) Put2(uint8_t(T + 3), uint8_t(L + 4 + 2 * ShownColour), ' ', ' ', PlainAttr);
            Put2(uint8_t(T + 3), uint8_t(L + 4 + 2 * SelectedColour), UpperHalf, UpperHalf, PlainAttr);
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
        lastChar = uint8_t(key);
        if (lastChar == KeyEnter || lastChar == KeyEsc) break;
        if (lastChar != 0) continue;
        uint8_t& value = Component(SelectedColour, SelectedComponent);
        switch (uint8_t(key >> 8)) {
            case ScanLeft:
                EraseKnob(SelectedComponent);
                value = value == 0 ? 63 : uint8_t(value - 1);
                break;
            case ScanRight:
                EraseKnob(SelectedComponent);
                value = value == 63 ? 0 : uint8_t(value + 1);
                break;
            case ScanHome:
                EraseKnob(SelectedComponent);
                value = 0;
                break;
            case ScanEnd:
                EraseKnob(SelectedComponent);
                value = 63;
                break;
            case ScanUp:
                SelectedComponent = SelectedComponent == 0 ? 2 : int16_t(SelectedComponent - 1);
                break;
            case ScanDown:
                SelectedComponent = int16_t((SelectedComponent + 1) % 3);
                break;
            case ScanPgUp:
                SelectedColour = SelectedColour == 0 ? 15 : int16_t(SelectedColour - 1);
                break;
            case ScanPgDn:
                SelectedColour = int16_t((SelectedColour + 1) % 16);
                break;
            case ScanAltR:
                for (int16_t k = 0; k < 3; ++k) EraseKnob(k);
                CurrentColours[SelectedColour] = DefaultColours[SelectedColour];
                SetSelected();
                ShownColour = NotShown;
                break;
            case ScanAltD:
                for (int16_t k = 0; k < 3; ++k) EraseKnob(k);
                for (uint16_t i = 0; i < ColourCount; ++i) {
                    CurrentColours[i] = DefaultColours[i];
                    SetDacColour(i, DefaultColours[i].Red, DefaultColours[i].Green, DefaultColours[i].Blue);
                }
                ShownColour = NotShown;
                break;
            case ScanAltU:
                if (uint8_t(ReadKeyWord() >> 8) == ScanAltU) {
                    lastChar = KeyEsc;
                    UnloadRequested = true;
                }
                break;
        }
        if (UnloadRequested && lastChar == KeyEsc) break;
    }

    if (lastChar == KeyEsc)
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
    if (!Screen.InTextMode || Screen.ScreenColumns != 80) {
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
