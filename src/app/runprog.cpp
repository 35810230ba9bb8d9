// KOVA /R FILE PROGRAM [ARGUMENTS]: FILE's colours for one program. KOVA
// finds PROGRAM as COMMAND.COM does (the current folder, then each folder of
// PATH; .COM, .EXE, then .BAT, a batch file through COMSPEC /C), gives back
// all of its memory block but the start-up part, sets the colours, lets DOS
// run the program, and puts back the colours found before; the exit code is
// the program's. FILE's blink and border lines hold for the run too, and the
// blink state and border found before come back with the colours. A
// resident copy keeps FILE's colours, and its blink state and border where
// FILE says them (and saves to FILE with F2), while the program runs, and
// its own again afterwards.
#include "app/app.h"
#include "rt/rt.h"

namespace {

KOVA_STARTUP_DATA constexpr char Nothing[1] = "";
// In the order COMMAND.COM tries them.
KOVA_STARTUP_DATA constexpr char Extensions[3][5] = {".COM", ".EXE", ".BAT"};

struct __attribute__((packed)) ExecBlock {
    uint16_t Environment;  // 0: a copy of ours
    FarPointer Tail, Fcb1, Fcb2;
};

// Off the start-up's stack, which the palette file's reader needs.
KOVA_STARTUP_VARIABLE KeepRequest request, theirs;
KOVA_STARTUP_VARIABLE char program[PathRoom], comspec[PathRoom], tail[128];
KOVA_STARTUP_VARIABLE uint8_t fcb1[37], fcb2[37];

// The message with the zero-terminated `name` in it; then the halt.
[[noreturn]] KOVA_STARTUP void Refuse(const MessageHead& message, const char* name, uint8_t code) {
    ShortString<250> n;
    n.Length = 0;
    while (*name && n.Length < 250) n.Chars[n.Length++] = *name++;
    HaltWithCode(Formatted(message, &n.Str()), code);
}

KOVA_STARTUP unsigned Length(const char* z) {
    unsigned n = 0;
    while (z[n]) ++n;
    return n;
}

KOVA_STARTUP char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The value of the environment's string NAME=..., zero-terminated, cut to
// `room` - 1 characters; false when there is none.
KOVA_STARTUP bool EnvironmentValue(const CountedString& name, char* out, unsigned room) {
    return EnvironmentValue(PeekWord(PspSegment(), 0x2C), name, out, room);
}

// A file of that name, not a folder or a volume label.
KOVA_STARTUP bool IsFile(const char* path) {
    RegisterBlock r{};
    r.AX = 0x4300;
    r.DX = uint16_t(uintptr_t(path));
    r.DS = OwnSegment();
    CallDos(r);
    return !(r.Flags & CarryFlag) && !(r.CX & 0x18);
}

// `folder` (may be empty), a backslash where it needs one, `name` and
// `extension` into out; false when it does not fit.
KOVA_STARTUP bool Join(const char* folder, unsigned folderLength, const char* name, const char* extension, char* out) {
    if (folderLength + Length(name) + Length(extension) + 2 > PathRoom) return false;
    unsigned n = 0;
    for (unsigned i = 0; i < folderLength; ++i) out[n++] = folder[i];
    if (n && out[n - 1] != '\\' && out[n - 1] != '/' && out[n - 1] != ':') out[n++] = '\\';
    while (*name) out[n++] = *name++;
    while (*extension) out[n++] = *extension++;
    out[n] = 0;
    return true;
}

// Finds the program as COMMAND.COM would: a name with a folder or drive only
// there, else in the current folder and then in each folder of PATH; a name
// without an extension as .COM, .EXE, then .BAT. True for a batch file.
KOVA_STARTUP bool FindProgram(const char* name, char* found) {
    bool hasFolder = false;
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            hasFolder = true;
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    unsigned first = 0, last = 2;
    if (dot) {
        // Only a program's extension, and only that one.
        first = 3;
        for (unsigned e = 0; e < 3; ++e) {
            bool same = Length(dot) == 4;
            for (unsigned i = 0; same && i < 4; ++i) same = Upper(dot[i]) == Extensions[e][i];
            if (same) first = last = e;
        }
        if (first == 3) Refuse(ProgramNotFoundMessage, name, ExitBadInput);
    }
    char path[128];
    path[0] = 0;
    if (!hasFolder) EnvironmentValue(PathName.Str(), path, sizeof path);
    // The current folder, then PATH's folders, separated by ';'.
    const char* folder = Nothing;
    unsigned folderLength = 0;
    const char* next = path;
    for (;;) {
        for (unsigned e = first; e <= last; ++e)
            if (Join(folder, folderLength, name, dot ? Nothing : Extensions[e], found) && IsFile(found)) return e == 2;
        if (!*next) break;
        folder = next;
        while (*next && *next != ';') ++next;
        folderLength = unsigned(next - folder);
        if (*next) ++next;
    }
    Refuse(ProgramNotFoundMessage, name, ExitBadInput);
}

// The resident copy's kept colours, blink state, border and F2 file: the
// same build keeps them where we do, in the segment of its service entry;
// the colour keeper keeps colours, blink state and border in its image, and
// no file.
KOVA_STARTUP void ReadKept(FarPointer entry, KeepRequest& kept) {
    auto* to = reinterpret_cast<uint8_t*>(&kept);
    if ((CallResident(entry, ServiceQuery) >> 16) & ServiceKeeperFlag) {
        for (uint16_t i = 0; i < sizeof kept.Colours; ++i)
            to[i] = PeekByte(entry.Segment, uint16_t(uintptr_t(KeeperColours) + i));
        kept.Path[0] = 0;
        kept.Blink = PeekByte(entry.Segment, uint16_t(uintptr_t(KeeperExtras)));
        kept.Border = PeekByte(entry.Segment, uint16_t(uintptr_t(KeeperExtras) + 1));
        return;
    }
    for (uint16_t i = 0; i < sizeof kept; ++i) to[i] = PeekByte(entry.Segment, uint16_t(uintptr_t(KeptColours) + i));
}

// The blink state and the border as the card has them, by F2's own reader
// (app/palsave.asm): the mode control register and the overscan register.
struct Extras {
    uint8_t Mode, Overscan;
};
KOVA_STARTUP Extras ShownExtras() {
    uint16_t ax, bx;
    asm volatile("call app_read_extras" : "=a"(ax), "=b"(bx) : : "edx", "cc");
    return Extras{uint8_t(ax >> 8), uint8_t(bx >> 8)};
}
KOVA_STARTUP void PutBack(const Extras& extras) {
    BiosCall(0x1003, extras.Mode & 8 ? 1 : 0);
    BiosCall(0x1001, uint16_t(extras.Overscan << 8));
}

KOVA_STARTUP void BlankFcb(uint8_t* fcb) {
    memset(fcb, 0, 37);
    memset(fcb + 1, ' ', 11);
}

}  // namespace

KOVA_STARTUP void RunProgram(const StartupOptions& options) {
    if (!options.File[0]) HaltWithCode(Text(NoFileMessage), ExitBadInput);
    if (!options.Program[0]) HaltWithCode(Text(NoProgramMessage), ExitBadInput);
    if (StartupDosVersion() < 0x0200) HaltWithCode(Text(OldDosMessage), ExitRefused);

    // Everything that can be refused comes before anything changes.
    ShortString<PathRoom> shown;
    shown.Length = 0;
    for (const char* z = options.File; *z; ++z) shown.Chars[shown.Length++] = *z;
    if (!FullPath(options.File, request.Path)) Refuse(LongPathMessage, options.File, ExitBadInput);
    // Any format KOVA reads, with its blink and border lines.
    PaletteSettings settings;
    LoadPalette(request.Path, shown.Str(), true, settings);
    memcpy(request.Colours, settings.Colours, sizeof request.Colours);
    request.Blink = settings.Blink;
    request.Border = settings.Border;

    bool batch = FindProgram(options.Program, program);
    // The command tail: the program's arguments as typed; a batch file's
    // through the command interpreter, "/C", its path, then the arguments.
    unsigned n = 0;
    const char* run = program;
    if (batch) {
        if (!EnvironmentValue(ComspecName.Str(), comspec, sizeof comspec) || !comspec[0])
            Refuse(NoComspecMessage, program, ExitRefused);
        run = comspec;
        for (unsigned i = 0; i < BatchSwitch.Length; ++i) tail[1 + n++] = BatchSwitch.Chars[i];
        for (const char* z = program; *z; ++z) tail[1 + n++] = *z;
    }
    if (n + options.ArgumentsLength > 126) Refuse(TooLongMessage, options.Program, ExitBadInput);
    memcpy(tail + 1 + n, options.Arguments, options.ArgumentsLength);
    n += options.ArgumentsLength;
    tail[0] = char(n);
    tail[1 + n] = '\r';

    // The first two arguments as file names, as COMMAND.COM hands them over.
    BlankFcb(fcb1);
    BlankFcb(fcb2);
    {
        RegisterBlock r{};
        r.SI = uint16_t(uintptr_t(tail + 1));
        for (unsigned f = 0; f < 2; ++f) {
            r.AX = 0x2901;
            r.DI = uint16_t(uintptr_t(f ? fcb2 : fcb1));
            r.DS = r.ES = OwnSegment();
            CallDos(r);
        }
    }
    ExecBlock block{0, FarAddress(tail), FarAddress(fcb1), FarAddress(fcb2)};

    // A resident copy: its kept colours and file for afterwards.
    uint16_t freeNumber;
    FarPointer resident = ResidentEntry(&freeNumber);
    if (!IsNil(resident)) {
        ReadKept(resident, theirs);
        // What FILE does not say, the resident copy keeps as its own meanwhile.
        if (request.Blink == Unsaid) request.Blink = theirs.Blink;
        if (request.Border == Unsaid) request.Border = theirs.Border;
    }

    // From here on KOVA ends only by putting the colours back: a Ctrl-C
    // while it runs is ignored, one while the program runs is the program's,
    // and the program meets DOS's critical-error handler and Ctrl-Break as
    // without KOVA.
    RunBreakPrevious = StartupVector(0x23);
    SetVector(0x23, FarAddress(RunBreakHandler));
    SetVector(0x24, StartupVector(0x24));
    SetVector(0x1B, Console.SavedBreakVector);

    // The memory block down to the start-up part (and the catalog's texts,
    // for the messages after the run): the rest is the program's.
    {
        RegisterBlock r{};
        r.AH = 0x4A;
        r.ES = PspSegment();
        r.BX = uint16_t((CatalogEnd() + 15) >> 4);
        CallDos(r);
    }

    bool dac = BiosCall(0x1A00).AL == 0x1A;
    DacColour before[ColourCount];
    Extras extras{};
    if (dac) {
        ReadPalette();
        memcpy(before, CurrentColours, sizeof before);
        extras = ShownExtras();
        ApplyColours(request.Colours);
        ApplyExtras(settings);
    }
    if (!IsNil(resident)) CallResident(resident, ServiceKeep, &request);

    uint16_t failed = ExecProgram(run, &block);

    if (!IsNil(resident)) CallResident(resident, ServiceKeep, &theirs);
    if (dac) {
        ApplyColours(before);
        PutBack(extras);
    }
    SetVector(0x24, FarAddress(RtInt24));

    if (failed == 8) Refuse(NoMemoryMessage, options.Program, ExitRefused);
    if (failed == 2 || failed == 3) Refuse(ProgramNotFoundMessage, run, ExitBadInput);
    if (failed) Refuse(CannotRunMessage, run, ExitRefused);
    RegisterBlock r{};
    r.AH = 0x4D;
    CallDos(r);
    Halt(r.AL);
}
