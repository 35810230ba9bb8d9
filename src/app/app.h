// The palette editor: its pop-up, the program's constants and messages.
#pragma once

#include "app/palette.h"
#include "screen/screen.h"
#include "version.h"

// ---- the program's constants -------------------------------------------------------

extern const ShortString<4> ModuleName;
extern const uint16_t PopupHotKey;
// The first start-up line, and the editor window's title.
KOVA_STARTUP_DATA inline constexpr ShortString<35> Banner = Counted<35>("KOVA: Palette Changer, v" KOVA_VERSION);
extern const ShortString<41> SecondBannerLine;
extern const ShortString<23> InstallFailedMessage;

// Writes the message and a line end on the console and halts with exit code 1.
[[noreturn]] void HaltWithMessage(const CountedString& message);

// ---- the program's folder -------------------------------------------------------------

// The folder of KOVA.COM with its closing "\" (for instance "C:\TOOLS\"), as
// KeepProgramFolder found it; empty on DOS 2.x, whose environment does not
// name the program, and when the name has no folder. It lies in the PSP's
// command-line area, which is also where the program's DTA is: no DOS call
// of the resident program may use the DTA (FCB or find-file calls).
const CountedString& ProgramFolder();
// Takes the folder from the end of the environment into ProgramFolder. Runs
// after the command line has been read.
void KeepProgramFolder();
// Frees the environment block and puts 0 as its segment into the PSP; what
// the resident program needs of it is ProgramFolder.
void GiveBackEnvironment();

// ---- the editor pop-up ---------------------------------------------------------------

constexpr uint8_t WindowLeft = 30;
constexpr uint8_t WindowRight = 70;
constexpr uint8_t WindowTop = 8;
constexpr uint8_t WindowBottom = 16;
constexpr int16_t NotShown = 99;

extern bool UnloadRequested;
extern int16_t SelectedColour;
extern int16_t ShownColour;
extern int16_t SelectedComponent;
extern int16_t ShownComponent;
// The cells under the window, two bytes each: nothing more is ever saved.
constexpr uint16_t SaveBufferSize = (WindowRight - WindowLeft + 1) * (WindowBottom - WindowTop + 1) * 2;
extern uint8_t SaveBuffer[SaveBufferSize];
extern WindowSave EditorWindowSave;

// The pop-up procedure: the interrupted program's registers are not used.
extern "C" KOVA_STACK_ARGS void EditorPopup(FarPointer savedRegisters);
void EditPalette();
void DrawBars();
void DrawKnob(int16_t component, int16_t value);
// Decimal text without blanks, a minus sign for negative values.
void NumberText(int16_t value, CountedString& out);
