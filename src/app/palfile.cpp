// Palette files: 16 lines "R G B" (0 to 63 each) for the text colours 0 to 15,
// `;` comments, blank lines ignored, Ctrl-Z ends the file. Read at start-up;
// written by F2 in the window.
#include "app/app.h"
#include "rt/rt.h"

namespace {

KOVA_STARTUP void AppendNumber(CountedString& s, int32_t v) {
    ShortString<12> t;
    NumberToText(v, 0, t.Str());
    AppendString(s, t.Str());
}

// The parse of a palette file, a character at a time.
struct PaletteParse {
    const CountedString* Name;
    DacColour* Colours;
    uint32_t Line;  // a file may have more than 65,535 lines
    uint8_t Count;  // colours complete
    uint8_t Values;  // values on this line so far
    uint8_t Value[3];
    bool InComment;
    bool Digits;  // the word so far is digits only
    uint8_t WordLength;  // of the word being read (capped for the message)
    uint8_t WordKept;
    uint8_t Number;  // the word's value, held at 64 once above 63
    char Word[12];  // the first characters of the word, for the message
};

[[noreturn]] KOVA_STARTUP void Fail(PaletteParse& p, const CountedString& a, const CountedString* b = nullptr,
                                    const CountedString* c = nullptr) {
    ShortString<255> line;
    line.Str().Length = 0;
    AppendString(line.Str(), *p.Name);
    if (p.Line) {
        AppendString(line.Str(), LineWord.Str());
        AppendNumber(line.Str(), p.Line);
    }
    AppendString(line.Str(), Colon.Str());
    AppendString(line.Str(), a);
    if (b) AppendString(line.Str(), *b);
    if (c) AppendString(line.Str(), *c);
    HaltWithCode(line.Str(), ExitBadInput);
}

// "only N values, 3 wanted": one value, one colour, in the singular.
[[noreturn]] KOVA_STARTUP void FailOnly(PaletteParse& p, uint8_t n, const CountedString& noun,
                                        const CountedString& wanted) {
    ShortString<40> msg;
    msg.Str().Length = 0;
    AppendString(msg.Str(), OnlyWord.Str());
    AppendNumber(msg.Str(), n);
    AppendString(msg.Str(), noun);
    if (n != 1) AppendString(msg.Str(), PluralS.Str());
    AppendString(msg.Str(), wanted);
    Fail(p, msg.Str());
}

KOVA_STARTUP void EndWord(PaletteParse& p) {
    if (!p.WordLength) return;
    ShortString<14> word;
    word.Length = p.WordKept;
    memcpy(word.Chars, p.Word, p.WordKept);
    if (p.WordLength > p.WordKept) {
        word.Chars[word.Length++] = '.';
        word.Chars[word.Length++] = '.';
    }
    p.WordLength = 0;
    if (p.Count == ColourCount) Fail(p, TooManyColours.Str());
    if (p.Values == 3) Fail(p, TooManyNumbers.Str());
    // The value counts every digit read, leading zeros too (005 is 5); the
    // message shows the word as read, cut when it is long.
    if (!p.Digits) Fail(p, word.Str(), &NotANumber.Str(), &To63.Str());
    if (p.Number > 63) Fail(p, word.Str(), &MoreThan63.Str());
    p.Value[p.Values++] = p.Number;
}

KOVA_STARTUP void EndLine(PaletteParse& p) {
    EndWord(p);
    p.InComment = false;
    if (p.Values == 0) return;
    if (p.Values < 3) FailOnly(p, p.Values, ValueWord.Str(), ThreeWanted.Str());
    p.Colours[p.Count++] = DacColour{p.Value[0], p.Value[1], p.Value[2]};
    p.Values = 0;
}

// False at Ctrl-Z.
KOVA_STARTUP bool Take(PaletteParse& p, char c) {
    if (c == '\x1A') return false;
    if (c == '\n') {
        EndLine(p);
        ++p.Line;
    } else if (c == '\r' || c == ' ' || c == '\t') {
        EndWord(p);
    } else if (p.InComment) {
    } else if (c == ';') {
        EndWord(p);
        p.InComment = true;
    } else {
        if (p.WordLength == 0) {
            p.WordKept = 0;
            p.Number = 0;
            p.Digits = true;
        }
        if (p.WordKept < sizeof p.Word) p.Word[p.WordKept++] = c;
        if (p.WordLength < 255) ++p.WordLength;
        if (c < '0' || c > '9') p.Digits = false;
        unsigned n = p.Number * 10u + unsigned(c - '0');
        p.Number = uint8_t(n > 63 ? 64 : n);
    }
    return true;
}

KOVA_STARTUP uint16_t Dos(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx, bool& failed) {
    RegisterBlock r{};
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.DX = uint16_t(uintptr_t(dx));
    r.DS = OwnSegment();
    CallDos(r);
    failed = r.Flags & CarryFlag;
    return r.AX;
}

}  // namespace

KOVA_STARTUP bool LoadPaletteFile(const char* path, const CountedString& shownName, bool mustExist,
                                  DacColour* colours) {
    PaletteParse p{};
    p.Name = &shownName;
    p.Colours = colours;
    bool failed;
    uint16_t handle = Dos(0x3D00, 0, 0, path, failed);
    if (failed) {
        // Not there (or its folder not there): only a named file must be.
        if ((handle == 2 || handle == 3) && !mustExist) return false;
        Fail(p, handle == 2 || handle == 3 ? NotFound.Str() : CannotRead.Str());
    }
    // A device (NUL, CON, PRN, AUX, ...) would be read for ever, or wait for
    // typed input: DOS says what the name opened is before anything is read.
    RegisterBlock r{};
    r.AX = 0x4400;
    r.BX = handle;
    CallDos(r);
    if (!(r.Flags & CarryFlag) && (r.DX & 0x80)) {
        Dos(0x3E00, handle, 0, nullptr, failed);
        ShortString<255> line;
        line.Str().Length = 0;
        AppendString(line.Str(), shownName);
        AppendString(line.Str(), IsADevice.Str());
        HaltWithCode(line.Str(), ExitBadInput);
    }
    p.Line = 1;
    char buffer[128];
    bool more = true;
    while (more) {
        uint16_t got = Dos(0x3F00, handle, sizeof buffer, buffer, failed);
        if (failed) {
            Dos(0x3E00, handle, 0, nullptr, failed);
            p.Line = 0;
            Fail(p, CannotRead.Str());
        }
        if (got == 0) break;
        for (uint16_t i = 0; i < got && more; ++i) more = Take(p, buffer[i]);
    }
    Dos(0x3E00, handle, 0, nullptr, failed);
    EndLine(p);
    if (p.Count < ColourCount) FailOnly(p, p.Count, ColourWord.Str(), SixteenWanted.Str());
    return true;
}

// A full path "X:\..." with "." and ".." folded out and each name cut to
// 8.3 as DOS cuts it, into `out` (as long); false when ".." would climb
// above the root, which DOS refuses.
KOVA_STARTUP bool FoldPath(const char* path, char* out) {
    unsigned w = 3;
    memcpy(out, path, 3);
    for (unsigned r = 3;;) {
        unsigned end = r;
        while (path[end] && path[end] != '\\') ++end;
        unsigned n = end - r;
        if (n == 2 && path[r] == '.' && path[r + 1] == '.') {
            if (w == 3) return false;
            for (--w; w > 3 && out[w - 1] != '\\'; --w) {}
        } else if (n && !(n == 1 && path[r] == '.')) {
            unsigned room = 8;  // of the name, then of its extension
            bool extension = false;
            for (unsigned i = r; i < end; ++i) {
                if (path[i] == '.' && !extension) {
                    extension = true;
                    room = 3;
                    out[w++] = '.';
                } else if (path[i] != '.' && room) {
                    out[w++] = path[i];
                    --room;
                }
            }
            if (path[end]) out[w++] = '\\';
        }
        if (!path[end]) break;
        r = end + 1;
    }
    if (w > 3 && out[w - 1] == '\\') --w;
    out[w] = 0;
    return true;
}

KOVA_STARTUP bool FullPath(const char* path, char* out) {
    // DOS 3 and later name the file as they will open it: the true name,
    // with "." and ".." folded.
    char full[128];
    if (StartupDosVersion() >= 0x0300) {
        RegisterBlock r{};
        r.AH = 0x60;
        r.SI = uint16_t(uintptr_t(path));
        r.DI = uint16_t(uintptr_t(full));
        r.DS = r.ES = OwnSegment();
        CallDos(r);
        if (!(r.Flags & CarryFlag)) {
            unsigned n = 0;
            while (full[n]) ++n;
            if (n >= PathRoom) return false;
            memcpy(out, full, n + 1);
            return true;
        }
    }
    // DOS 2, or a name DOS cannot make a true name of (it will not open
    // either): the drive and folder of the moment in front, folded here.
    bool failed;
    char drive;
    if (path[0] && path[1] == ':') {
        drive = char(path[0] & ~0x20);
        path += 2;
    } else {
        drive = char('A' + (Dos(0x1900, 0, 0, nullptr, failed) & 0xFF));
    }
    unsigned n = 0;
    full[n++] = drive;
    full[n++] = ':';
    full[n++] = '\\';
    if (path[0] != '\\' && path[0] != '/') {
        char folder[64];
        RegisterBlock r{};
        r.AH = 0x47;
        r.DL = uint8_t(drive - 'A' + 1);
        r.SI = uint16_t(uintptr_t(folder));
        r.DS = OwnSegment();
        folder[0] = 0;
        CallDos(r);
        if (r.Flags & CarryFlag) folder[0] = 0;
        for (unsigned i = 0; i < sizeof folder && folder[i]; ++i) full[n++] = folder[i];
        if (n > 3) full[n++] = '\\';
    } else {
        ++path;
    }
    for (; *path; ++path) {
        if (n + 1 >= sizeof full) return false;
        // As DOS writes names: upper case, backslashes.
        char c = *path == '/' ? '\\' : *path;
        full[n++] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    full[n] = 0;
    // Folded before it is measured: what DOS opens is the folded name. One
    // that climbs above the root stays as it is, and is not found.
    char folded[sizeof full];
    const char* name = FoldPath(full, folded) ? folded : full;
    for (n = 0; name[n]; ++n) {}
    if (n >= PathRoom) return false;
    memcpy(out, name, n + 1);
    return true;
}

KOVA_STARTUP void DefaultPalettePath(char* out) {
    char name[PathRoom];
    unsigned n = 0;
    // The program's own path, from DOS 3.0 on: its folder, when the name
    // still fits behind it.
    ShortString<127> own;
    if (StartupDosVersion() >= 0x0300 &&
        EnvironmentProgramPath(PeekWord(PspSegment(), 0x2C), own.Str(), uint8_t(sizeof own.Chars)))
        for (unsigned i = 0; i < own.Length; ++i) {
            char c = own.Chars[i];
            if (c == '\\' || c == '/' || c == ':') n = i + 1;
        }
    if (n + PaletteFileName.Length >= PathRoom) n = 0;
    memcpy(name, own.Chars, n);
    for (unsigned i = 0; i < PaletteFileName.Length; ++i) name[n++] = PaletteFileName.Chars[i];
    name[n] = 0;
    if (!FullPath(name, out)) memcpy(out, name, n + 1);
}

KOVA_STARTUP void ApplyColours(const DacColour* colours) {
    ReadPalette();
    for (uint16_t i = 0; i < ColourCount; ++i) SetDacColour(i, colours[i].Red, colours[i].Green, colours[i].Blue);
}
