// Self-checking DOS test programs: each check that fails prints one line;
// the program ends with a summary line and the number of failures as its
// exit code.
#pragma once

#include "rt/rt.h"

namespace check {

inline unsigned failures;

// A report built in memory and written to a DOS handle in one write, as the
// tools write their .TXT files: a line, or a few with CR LF between them.
struct TextLine {
    char Chars[300];
    unsigned Used = 0;
    void Add(char c) {
        if (Used < sizeof Chars) Chars[Used++] = c;
    }
    void Add(const char* z) {
        while (*z) Add(*z++);
    }
    void AddNumber(int32_t v) {
        CountedString s;
        NumberToText(v, 0, s);
        for (unsigned i = 0; i < s.Length; ++i) Add(s.Chars[i]);
    }
    void Write(uint16_t handle) const {
        RegisterBlock r{};
        r.AH = 0x40;
        r.BX = handle;
        r.CX = uint16_t(Used);
        r.DS = OwnSegment();
        r.DX = uint16_t(uintptr_t(Chars));
        CallDos(r);
    }
};

inline void Text(const char* z) {
    CountedString s;
    s.Length = 0;
    while (*z && s.Length < 255) s.Chars[s.Length++] = *z++;
    WriteString(Output, s);
}
inline void Line(const char* z) {
    Text(z);
    WriteLine(Output);
}
inline void Num(int32_t v) { WriteNumber(Output, v, 0); }
inline void Hex(uint32_t v, unsigned digits) {
    char buf[9];
    for (unsigned i = 0; i < digits; ++i) buf[i] = "0123456789ABCDEF"[(v >> (4 * (digits - 1 - i))) & 15];
    buf[digits] = 0;
    Text(buf);
}

inline bool That(bool ok, const char* what) {
    if (!ok) {
        ++failures;
        Text("FAIL ");
        Line(what);
    }
    return ok;
}
inline bool Equal(int32_t got, int32_t want, const char* what) {
    if (got == want) return true;
    ++failures;
    Text("FAIL ");
    Text(what);
    Text(": got ");
    Num(got);
    Text(", want ");
    Num(want);
    WriteLine(Output);
    return false;
}
inline bool SameText(const CountedString& got, const char* want, const char* what) {
    unsigned n = 0;
    while (want[n]) ++n;
    bool ok = got.Length == n;
    for (unsigned i = 0; ok && i < n; ++i) ok = got.Chars[i] == want[i];
    if (ok) return true;
    ++failures;
    Text("FAIL ");
    Text(what);
    Text(": got [");
    WriteString(Output, got);
    Text("], want [");
    Text(want);
    Line("]");
    return false;
}

// Puts a key word into the BIOS keyboard buffer as the keyboard interrupt would.
inline bool StuffKey(uint16_t keyWord) {
    uint16_t start = PeekWord(0x40, 0x80), end = PeekWord(0x40, 0x82);
    if (!start || !end) {
        start = 0x1E;
        end = 0x3E;
    }
    uint16_t tail = PeekWord(0x40, 0x1C);
    uint16_t next = uint16_t(tail + 2 == end ? start : tail + 2);
    if (next == PeekWord(0x40, 0x1A)) return false;
    PokeWord(0x40, tail, keyWord);
    PokeWord(0x40, 0x1C, next);
    return true;
}

[[noreturn]] inline void Done(const char* name) {
    Text(name);
    Text(failures ? " FAILED " : " ok ");
    Num(int32_t(failures));
    WriteLine(Output);
    Halt(uint8_t(failures > 250 ? 250 : failures));
}

}  // namespace check
