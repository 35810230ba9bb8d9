// The folder KOVA.COM was started from, which the resident program needs to
// write files beside itself. The environment it comes from is given back
// when the program goes resident; the folder is kept in the PSP instead.
#include "app/app.h"

namespace {

// The command line's area of the PSP: nothing reads it once the start-up has.
constexpr uintptr_t KeptFolderOffset = 0x80;
CountedString& Kept() { return *reinterpret_cast<CountedString*>(KeptFolderOffset); }

constexpr uint16_t EnvironmentLimit = 0x8000;

}  // namespace

const CountedString& ProgramFolder() { return Kept(); }

KOVA_STARTUP void KeepProgramFolder() {
    CountedString& kept = Kept();
    kept.Length = 0;
    uint16_t env = PeekWord(PspSegment(), 0x2C);
    // DOS 3.0 and later put the program's full name after the strings.
    if (!env || StartupDosVersion() < 0x0300) return;
    uint16_t at = 0;
    // Past the strings, each ended by a 0, and the 0 that ends them all.
    while (at < EnvironmentLimit && PeekByte(env, at))
        while (at < EnvironmentLimit && PeekByte(env, at++)) {}
    if (at >= EnvironmentLimit || PeekWord(env, uint16_t(at + 1)) != 1) return;
    at = uint16_t(at + 3);
    // Up to and including the last "\" or ":", what the name's folder is.
    uint8_t length = 0;
    for (uint8_t i = 0; i < 127; ++i) {
        char ch = char(PeekByte(env, uint16_t(at + i)));
        if (!ch) break;
        kept.Chars[i] = ch;
        if (ch == '\\' || ch == ':') length = uint8_t(i + 1);
    }
    kept.Length = length;
}

KOVA_STARTUP void GiveBackEnvironment() {
    uint16_t psp = PspSegment();
    uint16_t env = PeekWord(psp, 0x2C);
    if (!env) return;
    RegisterBlock r{};
    r.AH = 0x49;
    r.ES = env;
    CallDos(r);
    PokeWord(psp, 0x2C, 0);
}
