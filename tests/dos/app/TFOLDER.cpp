// KOVA.PAL in the program's folder, taken from the end of its environment,
// and the environment given back. Environments of every shape are put in
// place of the program's own, then its own is taken. Where no folder can be
// taken (DOS 2.x names no program there) the current folder stands: C:\.
#include "app/app.h"
#include "../check.h"

using namespace check;

namespace {

struct Case {
    const char* name;
    const char* bytes;
    uint16_t length;
    const char* path;  // what DefaultPalettePath makes of it
};

#define ENV(s) s, sizeof s - 1
const Case Cases[] = {
    {"a folder", ENV("A=B\0PATH=C:\\\0\0\1\0C:\\TOOLS\\KOVA.COM\0"), "C:\\TOOLS\\KOVA.PAL"},
    {"the root", ENV("COMSPEC=C:\\COMMAND.COM\0\0\1\0D:\\KOVA.COM\0"), "D:\\KOVA.PAL"},
    {"no strings", ENV("\0\1\0C:\\DOS\\KOVA.COM\0"), "C:\\DOS\\KOVA.PAL"},
    {"a drive only", ENV("A=B\0\0\1\0A:KOVA.COM\0"), "A:\\KOVA.PAL"},
    {"no folder", ENV("A=B\0\0\1\0KOVA.COM\0"), "C:\\KOVA.PAL"},
    {"no name after the strings", ENV("A=B\0\0\0\0"), "C:\\KOVA.PAL"},
    {"the longest folder",
     ENV("A=B\0\0\1\0C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\KOVA.COM\0"),
     "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\KOVA.PAL"},
};

// A block as DOS makes one: its memory control block, then 256 bytes.
alignas(16) char Area[16 + 256];
char* const Fake = Area + 16;
constexpr unsigned FakeBytes = 256;

// The path DefaultPalettePath makes as a counted string.
const CountedString& DefaultPath() {
    static char path[PathRoom];
    static ShortString<PathRoom> s;
    DefaultPalettePath(path);
    s.Length = 0;
    while (path[s.Length]) s.Chars[s.Length] = path[s.Length], ++s.Length;
    return s.Str();
}

}  // namespace

// The palette-file code that DefaultPalettePath lies with halts through this;
// none of it runs here.
void HaltWithCode(const CountedString&, uint8_t code) { Halt(code); }

extern "C" void ProgramMain() {
    const uint16_t psp = PspSegment(), own = PeekWord(psp, 0x2C);
    const bool dos3 = StartupDosVersion() >= 0x0300;
    if (dos3) {
        const uint16_t fake = uint16_t(OwnSegment() + uintptr_t(Fake) / 16);
        Area[0] = 'M';
        Area[3] = char(FakeBytes / 16);
        for (const Case& c : Cases) {
            for (unsigned i = 0; i < FakeBytes; ++i) Fake[i] = i < c.length ? c.bytes[i] : 'x';
            PokeWord(psp, 0x2C, fake);
            SameText(DefaultPath(), c.path, c.name);
        }
        // The block ends before the name does (its first 16 bytes end at the
        // last "\"): nothing is read past it.
        const char full[] = "A=B\0\0\1\0C:\\TOOLS\\KOVA.COM";
        for (unsigned i = 0; i < FakeBytes; ++i) Fake[i] = i < sizeof full ? full[i] : 'x';
        Area[3] = 1;
        PokeWord(psp, 0x2C, fake);
        SameText(DefaultPath(), "C:\\KOVA.PAL", "a name that runs past the environment's block");
    }
    PokeWord(psp, 0x2C, own);
    SameText(DefaultPath(), "C:\\KOVA.PAL", "the program's own environment");

    GiveBackEnvironment();
    Equal(PeekWord(psp, 0x2C), 0, "no environment after it is given back");
    Equal(PeekWord(uint16_t(own - 1), 1), 0, "  its block is free");
    GiveBackEnvironment();
    Done("TFOLDER");
}
