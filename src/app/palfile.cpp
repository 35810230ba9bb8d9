// Palette file paths: the file's full path as DOS opens it, KOVA.PAL beside
// KOVA.COM, and the colours set through the palette registers. The readers
// are app/formats.cpp; F2 writes with app/palsave.asm.
#include "app/app.h"
#include "rt/rt.h"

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
        drive = char('A' + (DosCall(0x1900, 0, 0, nullptr, failed) & 0xFF));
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
