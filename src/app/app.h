// The palette editor: its pop-up, the program's constants and messages.
#pragma once

#include "app/palette.h"
#include "app/texts.h"
#include "resident/resident.h"
#include "screen/screen.h"
#include "version.h"

// The window's place, the path room, the editor's pop-up slot and the
// service entry's numbers, as app/layout.def gives them to both languages.
#define KOVA_FIELD(s, f, o)
#define KOVA_SIZE(s, n)
#define KOVA_VALUE(name, v) constexpr uint16_t name = v;
#include "app/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
#undef KOVA_VALUE

// ---- the program's constants -------------------------------------------------------

extern const ShortString<4> ModuleName;
extern const uint16_t PopupHotKey;

// Writes the message and a line end on the console and halts with exit code 1.
[[noreturn]] void HaltWithMessage(const CountedString& message);
// The same with another exit code.
[[noreturn]] void HaltWithCode(const CountedString& message, uint8_t code);
// The banner and the second line in high intensity, then an empty line.
void WriteBanner();

// Exit codes: refused (already loaded, cannot unload, wrong processor, DOS or
// memory); a bad command line or a bad palette file.
constexpr uint8_t ExitRefused = 1;
constexpr uint8_t ExitBadInput = 2;

// Appends src, cut at 255 characters (start-up only).
void AppendString(CountedString& dest, const CountedString& src);

// ---- the command line (start-up only) --------------------------------------------

// PathRoom: a full DOS path with its terminating zero.

// TypedRoom: a name as typed, which may be as long as the command tail: its
// "." and ".." fold away before the full path must fit in PathRoom.
constexpr unsigned TypedRoom = 128;

struct StartupOptions {
    bool Help, Unload, Keep, NoWindow, Quiet, Run, Save;
    char File[TypedRoom];  // the palette file as typed, zero-terminated; empty: none
    // /R: the program as typed (zero-terminated; empty: none) and the rest of
    // the command line after it, its blanks included: the program's own.
    char Program[PathRoom];
    uint8_t ArgumentsLength;
    char Arguments[127];
};

// Reads the command tail of the PSP. On an unknown option or a second file
// writes one line and halts with ExitBadInput.
void ReadCommandLine(StartupOptions& options);
void WriteUsage();

// ---- palette files ------------------------------------------------------------------

// In app/service.asm, with the resident copy's service entry: where F2 saves
// (a full path, zero-terminated), and the colours a mode set brings back with
// /K: resident, set at start-up, by Enter in the window, or by a later
// `KOVA FILE`.
extern "C" char PalettePath[PathRoom];
extern "C" DacColour KeptColours[ColourCount];
// /K: INT 10h is taken and a mode set into a text mode brings KeptColours
// back. In app/keep.asm.
extern "C" uint8_t KeepingColours;

// What a palette file sets: the 16 colours, and maybe whether the
// attribute's top bit blinks and the border's colour.
constexpr uint8_t Unsaid = 0xFF;
struct PaletteSettings {
    DacColour Colours[ColourCount];
    uint8_t Blink;  // 1 the top bit blinks, 0 it gives bright backgrounds; Unsaid
    uint8_t Border;  // the border's colour 0 to 15; Unsaid
};

// Reads a palette file in any format KOVA knows (app/formats.cpp): KOVA's
// own, a hex list, JASC-PAL, a 48-byte binary palette, told apart by the
// content. False when it does not exist and `mustExist` is false; every
// other failure writes one line naming `shownName` and the place and halts
// with ExitBadInput, having changed nothing.
bool LoadPalette(const char* path, const CountedString& shownName, bool mustExist, PaletteSettings& palette);
// Beside them, what a mode set with /K brings back too (Unsaid: nothing):
// whether the top attribute bit blinks, the border's colour 0 to 15.
extern "C" uint8_t KeptBlink, KeptBorder;
// Sets the blink state and the border a palette file asks for (start-up).
void ApplyExtras(const PaletteSettings& palette);
// `path` with the drive and folder of the moment put in front where it has
// none; false when it does not fit.
bool FullPath(const char* path, char* out);
// KOVA.PAL in the folder KOVA.COM was started from (DOS 3.0 on), else in the
// current folder.
void DefaultPalettePath(char* out);
// Sets the 16 text colours to `colours` through the palette registers in force.
void ApplyColours(const DacColour* colours);
// F2's save of CurrentColours to PalettePath is app/palsave.asm's
// SavePaletteFile, which only the editor's NASM calls.

// KOVA /S: the colours the screen shows (and its blink state and border,
// where they are not the standard) saved to `path` in KOVA's own format by
// F2's writer, whether or not KOVA is resident; errorlevel 0, or 1 with
// `shownName` and the reason. In app/snapshot.cpp.
[[noreturn]] void SaveShownColours(const StartupOptions& options, const char* path, const CountedString& shownName);

// ---- the resident copy's service entry ---------------------------------------------

// Entered like an interrupt handler (pushf, far call) by a later copy; see
// app/service.asm, where it and CallService are, for the functions and
// registers.
extern "C" void KovaServiceEntry();
constexpr uint16_t ServiceFunction = ServiceCall << 8;  // AH 'K', AL the function
// Function 2 reads this at DS:SI.
struct __attribute__((packed)) KeepRequest {
    DacColour Colours[ColourCount];
    char Path[PathRoom];
    uint8_t Blink, Border;  // as in PaletteSettings
};
// Calls a resident copy's entry with AX, DS:SI = our `si`, CX and DX as
// above; returns AX, and BX in the upper half.
extern "C" KOVA_STACK_ARGS uint32_t CallService(FarPointer entry, uint32_t ax, const void* si);
// The build stamp a copy passes and the entry compares with its own.
extern "C" const uint16_t ServiceBuildStamp;
// Function 3: UnloadResident, entered from KovaServiceEntry as a pop-up
// procedure is (KOVA_POPUP_PROCEDURE, in app/service.cpp), its answer
// left in ServiceUnloaded.
extern "C" KOVA_STACK_ARGS void UnloadFromService(FarPointer);
extern "C" uint8_t ServiceUnloaded;
// The INT 10h handler of /K (app/keep.asm): mode sets into a text mode bring
// KeptColours back.
extern "C" void Int10KeepHandler();
constexpr uint8_t KeepVectorSlot = ManagerSlotCount + 1;  // the first slot the manager leaves free
extern "C" FarPointer PrevInt10Keep;

// The service entry of a resident copy, found by the module query or on the
// multiplex interrupt (a program loaded later may hide either); nil when
// there is none. `freeNumber`: the first free multiplex number.
FarPointer ResidentEntry(uint16_t* freeNumber);
// Calls a function of the resident copy whose service entry is `entry`;
// halts, refused, when it is busy or another build (start-up only).
uint32_t CallResident(FarPointer entry, uint8_t function, const void* data = nullptr);

// ---- /R: colours for one program (app/runprog.cpp, app/runprog.asm) ------------

// Sets the palette file's colours, runs the program through DOS and puts the
// colours back; halts with the program's exit code.
[[noreturn]] void RunProgram(const StartupOptions& options);
extern "C" {
// DOS function 4B00h: 0 when the program ran, else DOS's error code.
KOVA_STACK_ARGS uint16_t ExecProgram(const char* path, const void* block);
// The INT 23h handler while /R runs, and where it sends the program's Ctrl-C.
void RunBreakHandler();
extern FarPointer RunBreakPrevious;
}

// ---- the multiplex interrupt ------------------------------------------------------------

// INT 2Dh (app/multiplex.asm) on AmisNumber; the signature, maker and product
// 8 bytes each, then a zero-terminated description; the hooked-interrupt
// list, three bytes a vector, INT 2Dh last.
extern "C" void Int2DHandler();
extern "C" FarPointer PrevInt2D;
extern "C" uint8_t AmisNumber;
extern "C" uint16_t AmisVersion;
extern "C" const char AmisSignature[];
extern "C" uint8_t AmisHookList[];
constexpr uint8_t MultiplexVectorSlot = KeepVectorSlot + 1;
constexpr uint16_t NoMultiplexNumber = 0x100;
// The version INT 2Dh function 00h gives in CX: CH the major, CL the minor.
constexpr uint16_t VersionWord(const char* v) {
    uint16_t major = 0, minor = 0;
    while (*v && *v != '.') major = uint16_t(major * 10 + (*v++ - '0'));
    if (*v) ++v;
    while (*v) minor = uint16_t(minor * 10 + (*v++ - '0'));
    return uint16_t(major << 8 | minor);
}
static_assert(VersionWord("1.03") == 0x0103, "CH the major version, CL the minor");
constexpr uint16_t KovaVersionWord = VersionWord(KOVA_VERSION);
// The private entry of a resident KOVA answering on some multiplex number
// (nil: none), and the first number nobody answers on (NoMultiplexNumber:
// none free).
FarPointer FindMultiplexCopy(uint16_t* freeNumber);
// Takes INT 2Dh, after every other vector, and ends the hooked-interrupt
// list as /K has it; with no number free it takes nothing. False: the slot
// refused.
bool AnswerMultiplex(uint16_t number);

// ---- the colour keeper (KOVA /K /N), in app/keeper.cpp ---------------------------

// Sets the file's colours, blink state and border (or keeps the colours on
// the screen), prints the banner and stays resident as the keeper alone,
// answering the multiplex interrupt on `freeNumber` (NoMultiplexNumber:
// not at all); halts with exit code 1 without a DAC. Its service entry's
// unload is /U's: refused, changing nothing, while a program loaded later
// holds one of its vectors.
[[noreturn]] void StartKeeper(const StartupOptions& options, bool haveColours, const PaletteSettings& settings,
                              uint16_t freeNumber);
// Where in its segment a resident keeper keeps its colours and, in two
// bytes, its blink state and border (as KeepRequest's; app/keeper.asm).
extern "C" char KeeperColours[], KeeperExtras[];

// ---- the environment ------------------------------------------------------------------

// Frees the environment block and puts 0 as its segment into the PSP. What
// the resident program needs of it, the folder of KOVA.COM for F2, is in
// PalettePath by then (DefaultPalettePath).
void GiveBackEnvironment();

// ---- the editor pop-up ---------------------------------------------------------------

// WindowLeft, WindowTop, WindowRight, WindowBottom (1-based) and NotShown
// come from app/layout.def.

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
// In app/editor.asm, with EditPalette, DrawBars and DrawKnob behind it.
extern "C" KOVA_STACK_ARGS void EditorPopup(FarPointer savedRegisters);
// The window's title: one blank, Banner, one blank.
extern "C" const ShortString<37> EditorTitle;
