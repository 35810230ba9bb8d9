// The folder KOVA.COM was started from, which the resident program needs to
// write files beside itself. The environment it comes from is given back
// when the program goes resident; the folder is kept in the PSP instead.
#include "app/app.h"

namespace {

// The command line's area of the PSP: nothing reads it once the start-up has.
constexpr uintptr_t KeptFolderOffset = 0x80;
CountedString& Kept() { return *reinterpret_cast<CountedString*>(KeptFolderOffset); }

}  // namespace

const CountedString& ProgramFolder() { return Kept(); }

KOVA_STARTUP void KeepProgramFolder() {
    CountedString& kept = Kept();
    kept.Length = 0;
    // DOS 3.0 and later put the program's full name after the strings; the
    // command-line area holds 127 characters of it.
    if (StartupDosVersion() < 0x0300 || !EnvironmentProgramPath(PeekWord(PspSegment(), 0x2C), kept, 127)) return;
    // Up to and including the last "\" or ":", what the name's folder is.
    uint8_t length = 0;
    for (uint8_t i = 0; i < kept.Length; ++i)
        if (kept.Chars[i] == '\\' || kept.Chars[i] == ':') length = uint8_t(i + 1);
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
