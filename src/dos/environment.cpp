// Memory blocks as their memory control blocks give them, and the program's
// path in an environment block, read within its block.
#include "dos/dos.h"

KOVA_STARTUP uint32_t MemoryBlockBytes(uint16_t segment) {
    if (!segment) return 0;
    uint16_t mcb = uint16_t(segment - 1);
    uint8_t kind = PeekByte(mcb, 0);
    if (kind != 'M' && kind != 'Z') return 0;
    return uint32_t(PeekWord(mcb, 3)) << 4;
}

KOVA_STARTUP bool EnvironmentProgramPath(uint16_t env, CountedString& path, uint8_t room) {
    path.Length = 0;
    // DOS keeps an environment below 32 KB; no offset here wraps.
    uint32_t size = MemoryBlockBytes(env);
    uint16_t end = uint16_t(size < 0x8000 ? size : 0x8000);
    uint16_t at = 0;
    // The strings, each ended by a 0; an empty one ends the list.
    for (;;) {
        if (at >= end) return false;
        if (!PeekByte(env, at)) break;
        do {
            if (++at >= end) return false;
        } while (PeekByte(env, at));
        ++at;
    }
    // Then a word count (1 from DOS 3.0 on, when the path follows) and the path.
    at = uint16_t(at + 3);
    if (at > end || (!PeekByte(env, uint16_t(at - 2)) && !PeekByte(env, uint16_t(at - 1)))) return false;
    uint8_t n = 0;
    for (;; ++at) {
        if (at >= end) return false;
        char c = char(PeekByte(env, at));
        if (!c) break;
        if (n == room) {
            path.Length = 0;
            return false;
        }
        path.Chars[n++] = c;
    }
    path.Length = n;
    return true;
}

KOVA_STARTUP bool EnvironmentValue(uint16_t env, const CountedString& name, char* out, unsigned room) {
    uint32_t size = MemoryBlockBytes(env);
    if (size > 0x8000) size = 0x8000;
    uint16_t at = 0;
    while (at < size && PeekByte(env, at)) {
        unsigned i = 0;
        while (i < name.Length && at + i < size) {
            char c = char(PeekByte(env, uint16_t(at + i)));
            if ((c >= 'a' && c <= 'z' ? char(c - 32) : c) != name.Chars[i]) break;
            ++i;
        }
        if (i == name.Length) {
            unsigned n = 0;
            for (uint16_t p = uint16_t(at + i); p < size && PeekByte(env, p) && n + 1 < room; ++p)
                out[n++] = char(PeekByte(env, p));
            out[n] = 0;
            return true;
        }
        while (at < size && PeekByte(env, at)) ++at;
        ++at;
    }
    return false;
}
