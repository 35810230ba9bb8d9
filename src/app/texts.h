// Every text the start-up writes, in one table: the messages, with their
// set and number in the catalogs, are in app/messages.def; here are the
// texts that are not messages (the banner as the window shows it, names
// and the words the palette readers look for). A text constant is sized to
// its text and lies with the start-up code; each is one object, however
// many files use it. (The editor's and F2's texts are resident, in
// app/editor.asm and app/palsave.asm; the run-time's and the manager's own
// few are theirs, below this folder.)
#pragma once

#include "dos/dos.h"
#include "version.h"

#define KOVA_STARTUP_TEXT(name, text) \
    KOVA_STARTUP_DATA inline constexpr ShortString<sizeof(text) - 1> name = Counted<sizeof(text) - 1>(text)

// A message: its set and number in the catalogs, then its English text, a
// counted string right behind them (Text() reads it there).
struct MessageHead {
    uint8_t Set, Number;
};
template <unsigned N>
struct Message : MessageHead {
    ShortString<N> English;
};
static_assert(sizeof(Message<3>) == 2 + 1 + 3, "a message is its head and its counted English");

#define KOVA_MESSAGE(name, set, number, text)                                           \
    KOVA_STARTUP_DATA inline constexpr Message<sizeof(text) - 1> name = {{set, number}, \
                                                                         Counted<sizeof(text) - 1>(text)};
#include "app/messages.def"
#undef KOVA_MESSAGE

// The message in the language LANG names where the catalog read at start-up
// has a good line for it, else its English (app/catalog.cpp); %% written as
// %. In one buffer, good until the next message.
const CountedString& Text(const MessageHead& message);
// The same with its placeholders filled in, in order, by the texts given
// (numbers as text).
const CountedString& Formatted(const MessageHead& message, const CountedString* a, const CountedString* b = nullptr,
                               const CountedString* c = nullptr, const CountedString* d = nullptr);
// Reads the catalog of the language LANG names, once, at start-up: through
// each folder of NLSPATH, then NLS beside KOVA.COM, then beside KOVA.COM.
void ReadCatalog();
// The end of what the start-up needs in memory: its stack's top, or past the
// catalog's texts above it, which KOVA /R keeps while the program runs.
uintptr_t CatalogEnd();

// The first start-up line as the editor window's title shows it.
KOVA_STARTUP_TEXT(Banner, "KOVA: Palette Changer, v" KOVA_VERSION);
KOVA_STARTUP_TEXT(VersionText, KOVA_VERSION);
// The palette file read at start-up when none is named.
KOVA_STARTUP_TEXT(PaletteFileName, "KOVA.PAL");

// ---- /R (app/runprog.cpp) ----
KOVA_STARTUP_TEXT(PathName, "PATH=");
KOVA_STARTUP_TEXT(ComspecName, "COMSPEC=");
KOVA_STARTUP_TEXT(BatchSwitch, " /C ");

// ---- KOVA /S (app/snapshot.cpp): how F2's writer says it saved ----
KOVA_STARTUP_TEXT(SavedWord, " Saved ");

// ---- palette files (app/formats.cpp): a word cut short, and the words the
// readers look for ----
KOVA_STARTUP_TEXT(Dots, "..");
KOVA_STARTUP_TEXT(BlinkKey, "BLINK");
KOVA_STARTUP_TEXT(BorderKey, "BORDER");
KOVA_STARTUP_TEXT(OnKey, "ON");
KOVA_STARTUP_TEXT(OffKey, "OFF");
KOVA_STARTUP_TEXT(JascKey, "JASC-PAL");
KOVA_STARTUP_TEXT(VersionKey, "0100");
KOVA_STARTUP_TEXT(Top63, "63");
KOVA_STARTUP_TEXT(Top255, "255");

// ---- the catalogs (app/catalog.cpp) ----
KOVA_STARTUP_TEXT(LangName, "LANG=");
KOVA_STARTUP_TEXT(NlsPathName, "NLSPATH=");
KOVA_STARTUP_TEXT(CatalogName, "KOVA.");
KOVA_STARTUP_TEXT(NlsFolder, "NLS\\");
