// KOVA /S: the 16 colours the screen shows now, read from the DAC through
// the palette registers as the editor reads them, saved in KOVA's own format
// by F2's own writer (app/palsave.asm: a temporary file, then the replace,
// so that a failed save leaves the old file whole), with the blink state and
// the border where they are not the standard. Whether or not KOVA is
// resident; nothing is loaded. Start-up code: the writer is resident anyway.
#include "app/app.h"
#include "rt/rt.h"

namespace {}  // namespace

KOVA_STARTUP void SaveShownColours(const StartupOptions& options, const char* path, const CountedString& shownName) {
    // Without the VGA palette services there is no DAC to read; in mode 7
    // the palette registers send the colours to three greys, and a palette
    // register read through QEMU's video BIOS turns the picture off there.
    if (BiosCall(0x1A00).AL != 0x1A || (PeekByte(0x40, 0x49) & 0x7F) == 7) HaltWithCode(Text(NoColours), ExitRefused);
    ReadPalette();
    memcpy(PalettePath, path, PathRoom);
    // The writer names a critical error by what the pop-up's handler saw;
    // that handler fails the call here as in the window.
    FarPointer before;
    GetVector(0x24, before);
    ManagerState.Dos3OrLater = StartupDosVersion() >= 0x0300;
    SetVector(0x24, FarAddress(PopupCriticalErrorHandler));
    ShortString<80> report;
    CountedString* at = &report.Str();
    asm volatile("push %%ebp\n\tcall SavePaletteFile\n\tpop %%ebp"
                 : "+D"(at)
                 :
                 : "eax", "ebx", "ecx", "edx", "esi", "memory", "cc");
    SetVector(0x24, before);

    // " Saved NAME " or " REASON ".
    bool saved = report.Length > SavedWord.Length;
    for (unsigned i = 0; saved && i < SavedWord.Length; ++i) saved = report.Chars[i] == SavedWord.Chars[i];
    ShortString<PathRoom> text;
    text.Length = 0;
    if (saved) {
        if (options.Quiet) Halt(0);
        for (unsigned i = 0; PalettePath[i] && text.Length < PathRoom; ++i) text.Chars[text.Length++] = PalettePath[i];
        WriteStringLine(Output, Formatted(SavedTo, &text.Str()));
        Halt(0);
    }
    for (unsigned i = 1; i + 1 < report.Length; ++i) text.Chars[text.Length++] = report.Chars[i];
    HaltWithCode(Formatted(NotSaved, &shownName, &text.Str()), ExitRefused);
}
