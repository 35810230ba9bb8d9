// Every text the start-up writes, in one table: the banner, the answers of
// the start-up sequence, the command line's and the palette files' refusals
// and the usage. A text constant is sized to its text and lies with the
// start-up code; each is one object, however many files use it. (The editor's
// and F2's texts are resident, in app/editor.asm and app/palsave.asm; the
// run-time's and the manager's own few are theirs, below this folder.)
#pragma once

#include "dos/dos.h"
#include "version.h"

#define KOVA_STARTUP_TEXT(name, text) \
    KOVA_STARTUP_DATA inline constexpr ShortString<sizeof(text) - 1> name = Counted<sizeof(text) - 1>(text)

// The first start-up line, and the editor window's title.
KOVA_STARTUP_TEXT(Banner, "KOVA: Palette Changer, v" KOVA_VERSION);
KOVA_STARTUP_TEXT(SecondBannerLine, "Edit the 16 text colours of a VGA screen.");
// The palette file read at start-up when none is named.
KOVA_STARTUP_TEXT(PaletteFileName, "KOVA.PAL");

// ---- the start-up sequence (app/startup.cpp) ----
KOVA_STARTUP_TEXT(InstallFailedMessage, "Unable to install KOVA");
KOVA_STARTUP_TEXT(SideKickMessage, "Can't be loaded after SideKick!");
KOVA_STARTUP_TEXT(AlreadyLoadedMessage, "KOVA is already loaded. Aborting...");
KOVA_STARTUP_TEXT(LoadedMessage, "KOVA loaded, press Ctrl-RightShift-P to activate.");
KOVA_STARTUP_TEXT(UnloadedMessage, "KOVA unloaded.");
KOVA_STARTUP_TEXT(NotLoadedMessage, "KOVA is not loaded.");
KOVA_STARTUP_TEXT(HookedMessage, "KOVA cannot be unloaded: a program loaded after it uses one of its interrupts.");
KOVA_STARTUP_TEXT(OtherBuildMessage, "The resident KOVA is another version: use the KOVA.COM it was loaded from.");
KOVA_STARTUP_TEXT(BusyMessage, "The resident KOVA is busy.");
KOVA_STARTUP_TEXT(NoKeepMessage, "KOVA is loaded without /K: unload it first (KOVA /U).");
KOVA_STARTUP_TEXT(KeeperResidentMessage, "KOVA is loaded as a colour keeper (/N): unload it first (KOVA /U).");
KOVA_STARTUP_TEXT(FullResidentMessage, "KOVA is loaded with its window: unload it first (KOVA /U).");
KOVA_STARTUP_TEXT(SetFromMessage, "KOVA colours set from ");
KOVA_STARTUP_TEXT(SetFromDefaultMessage, "KOVA colours set from KOVA.PAL.");
// Before a name too long for DOS, on the command line or as a full path.
KOVA_STARTUP_TEXT(LongPathMessage, "Path too long for DOS: ");

// ---- the colour keeper (app/keeper.cpp) ----
KOVA_STARTUP_TEXT(KeeperLoadedMessage, "KOVA keeps the colours (no window): ");
KOVA_STARTUP_TEXT(KeeperBytesMessage, " bytes resident.");
KOVA_STARTUP_TEXT(NoDacMessage, "No VGA palette to keep: the colour keeper is not loaded.");

// ---- the command line (app/cmdline.cpp) ----
KOVA_STARTUP_TEXT(UnknownOption, "Unknown option ");
KOVA_STARTUP_TEXT(UnknownHint, " (KOVA /? lists the options)");
KOVA_STARTUP_TEXT(TwoFiles, "Only one palette file can be given: ");
KOVA_STARTUP_TEXT(RunAlone, "/R takes no /K, /N, /S, /U or second palette file: ");
KOVA_STARTUP_TEXT(SaveAlone, "KOVA /S saves only: it takes no /K, /N, /R or /U.");
KOVA_STARTUP_TEXT(Usage0, "Usage: KOVA [/K] [/N] [/Q] [FILE]   KOVA /S [/Q] [FILE]   KOVA /U [/Q]");
KOVA_STARTUP_TEXT(UsageR, "   or KOVA [/Q] /R FILE PROGRAM [ARGUMENTS]");
KOVA_STARTUP_TEXT(Usage1, "  FILE  set the colours of this palette file (else KOVA.PAL beside KOVA)");
KOVA_STARTUP_TEXT(Usage2, "  /K    keep the colours when a program sets a text video mode");
KOVA_STARTUP_TEXT(UsageN, "  /N    no window: only set the colours (with /K: only keep them, in few bytes)");
KOVA_STARTUP_TEXT(UsageS, "  /S    save the colours the screen shows to FILE; load nothing");
KOVA_STARTUP_TEXT(Usage3, "  /Q    quiet: print nothing unless it fails");
KOVA_STARTUP_TEXT(Usage4, "  /U    remove the resident copy from memory");
KOVA_STARTUP_TEXT(UsageR1, "  /R    run PROGRAM with FILE's colours, then put the colours back");
KOVA_STARTUP_TEXT(Usage5, "  /?    show this text");
KOVA_STARTUP_TEXT(UsageF1, "Palette files: 16 colours, told apart by their content: lines R G B (0-63),");
KOVA_STARTUP_TEXT(UsageF2, "  hex lists #RRGGBB, JASC-PAL, 48-byte binary; and lines  blink off  (bright");
KOVA_STARTUP_TEXT(UsageF3, "  backgrounds) and  border N  (0-15). DOS's order: 1 blue, 4 red, 6 brown.");
KOVA_STARTUP_TEXT(Usage6, "Exit codes: 0 done, 1 refused, 2 bad option or bad file.");

// ---- /R, colours for one program (app/runprog.cpp) ----
KOVA_STARTUP_TEXT(NoFileMessage, "No palette file given: KOVA /R FILE PROGRAM [ARGUMENTS]");
KOVA_STARTUP_TEXT(NoProgramMessage, "No program given: KOVA /R FILE PROGRAM [ARGUMENTS]");
KOVA_STARTUP_TEXT(ProgramNotFoundMessage, "Program not found: ");
KOVA_STARTUP_TEXT(NoComspecMessage, "No COMSPEC to run the batch file ");
KOVA_STARTUP_TEXT(TooLongMessage, "Command line too long for DOS: ");
KOVA_STARTUP_TEXT(NoMemoryMessage, "Not enough memory to run ");
KOVA_STARTUP_TEXT(CannotRunMessage, "DOS cannot run ");
KOVA_STARTUP_TEXT(OldDosMessage, "KOVA /R needs DOS 2.0 or later.");
KOVA_STARTUP_TEXT(PathName, "PATH=");
KOVA_STARTUP_TEXT(ComspecName, "COMSPEC=");
KOVA_STARTUP_TEXT(BatchSwitch, " /C ");

// ---- KOVA /S (app/snapshot.cpp) ----
KOVA_STARTUP_TEXT(SavedTo, "KOVA colours saved to ");
KOVA_STARTUP_TEXT(NoColours, "KOVA /S: this screen shows no VGA colours to save.");
KOVA_STARTUP_TEXT(SavedWord, " Saved ");

// ---- palette files (app/formats.cpp): the refusals, in the words of the
// web page's readers, and the words the readers look for ----
KOVA_STARTUP_TEXT(LineWord, " line ");
KOVA_STARTUP_TEXT(OffsetWord, " offset ");
KOVA_STARTUP_TEXT(Colon, ": ");
KOVA_STARTUP_TEXT(Dots, "..");
KOVA_STARTUP_TEXT(MoreThan, " is more than ");
KOVA_STARTUP_TEXT(NotANumber, " is not a number 0 to ");
KOVA_STARTUP_TEXT(NotAColour, " is not a colour RRGGBB");
KOVA_STARTUP_TEXT(TooManyNumbers, "more than three values");
KOVA_STARTUP_TEXT(ValueWord, " value");
KOVA_STARTUP_TEXT(ThreeWanted, ", 3 wanted");
KOVA_STARTUP_TEXT(TooManyColours, "more than 16 colours");
KOVA_STARTUP_TEXT(OnlyWord, "only ");
KOVA_STARTUP_TEXT(ColourWord, " colour");
KOVA_STARTUP_TEXT(PluralS, "s");
KOVA_STARTUP_TEXT(SixteenWanted, ", 16 wanted");
KOVA_STARTUP_TEXT(BlinkWants, "blink wants on or off");
KOVA_STARTUP_TEXT(BorderWants, "border wants a colour 0 to 15");
KOVA_STARTUP_TEXT(JascWanted, "JASC-PAL wanted");
KOVA_STARTUP_TEXT(NotVersion, " is not version 0100");
KOVA_STARTUP_TEXT(NotACount, " is not a count of colours");
KOVA_STARTUP_TEXT(Nothing, "nothing");
KOVA_STARTUP_TEXT(BinaryBytes, " bytes, a binary palette has 48");
KOVA_STARTUP_TEXT(NotFound, "not found");
KOVA_STARTUP_TEXT(CannotRead, "cannot be read");
KOVA_STARTUP_TEXT(IsADevice, " is a device, not a palette file");
KOVA_STARTUP_TEXT(BlinkKey, "BLINK");
KOVA_STARTUP_TEXT(BorderKey, "BORDER");
KOVA_STARTUP_TEXT(OnKey, "ON");
KOVA_STARTUP_TEXT(OffKey, "OFF");
KOVA_STARTUP_TEXT(JascKey, "JASC-PAL");
KOVA_STARTUP_TEXT(VersionKey, "0100");
KOVA_STARTUP_TEXT(Top63, "63");
KOVA_STARTUP_TEXT(Top255, "255");
