// Text streams: buffered characters and the handlers a driver supplies.
#include "rt/rt.h"

// Neither stream is used once the program is resident: the pop-ups write
// straight to the screen and sound the bell by the BIOS.
KOVA_STARTUP_VARIABLE TextStream Input;
KOVA_STARTUP_VARIABLE TextStream Output;

namespace {

KOVA_STARTUP uint16_t DosWrite(TextStream& t) {
    if (t.BufPos) {
        RegisterBlock r{};
        r.AH = 0x40;
        r.BX = t.Handle;
        r.CX = t.BufPos;
        r.DS = OwnSegment();
        r.DX = uint16_t(uintptr_t(t.BufPtr));
        CallDos(r);
    }
    t.BufPos = 0;
    return 0;
}

KOVA_STARTUP uint16_t DosRead(TextStream& t) {
    RegisterBlock r{};
    r.AH = 0x3F;
    r.BX = t.Handle;
    r.CX = t.BufSize;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(t.BufPtr));
    CallDos(r);
    t.BufPos = 0;
    t.BufEnd = (r.Flags & CarryFlag) ? 0 : r.AX;
    return 0;
}

KOVA_STARTUP uint16_t Nothing(TextStream&) { return 0; }

KOVA_STARTUP uint16_t DosOpen(TextStream& t) { return BindTextHandlers(t, DosRead, DosWrite); }

KOVA_STARTUP void Put(TextStream& t, char ch) {
    if (t.Mode != ModeOutput) return;
    if (t.BufPos >= t.BufSize && t.InOutFunc) t.InOutFunc(t);
    if (t.BufPos < t.BufSize) t.BufPtr[t.BufPos++] = ch;
}

KOVA_STARTUP void EndStatement(TextStream& t) {
    if (t.Mode == ModeOutput && t.FlushFunc) t.FlushFunc(t);
}

KOVA_STARTUP void PutString(TextStream& t, const CountedString& s) {
    for (unsigned i = 0; i < s.Length; ++i) Put(t, s.Chars[i]);
}

}  // namespace

KOVA_STARTUP uint16_t BindTextHandlers(TextStream& t, TextHandler read, TextHandler write) {
    if (t.Mode == ModeInput) {
        t.InOutFunc = read;
        t.FlushFunc = Nothing;
    } else {
        t.Mode = ModeOutput;
        t.InOutFunc = write;
        t.FlushFunc = write;
    }
    t.CloseFunc = Nothing;
    return 0;
}

KOVA_STARTUP void AssignDosText(TextStream& t, uint16_t handle) {
    t.Handle = handle;
    t.Mode = ModeClosed;
    t.BufSize = TextBufferSize;
    t.BufPos = 0;
    t.BufEnd = 0;
    t.BufPtr = t.Buffer;
    t.OpenFunc = DosOpen;
    t.InOutFunc = nullptr;
    t.FlushFunc = nullptr;
    t.CloseFunc = nullptr;
    t.Name.Length = 0;
}

KOVA_STARTUP uint16_t OpenText(TextStream& t, uint16_t mode) {
    if (t.Mode != ModeClosed) CloseText(t);
    t.Mode = mode;
    t.BufPos = 0;
    t.BufEnd = 0;
    uint16_t result = t.OpenFunc ? t.OpenFunc(t) : 0;
    if (result) t.Mode = ModeClosed;
    return result;
}

KOVA_STARTUP uint16_t CloseText(TextStream& t) {
    if (t.Mode == ModeClosed) return 0;
    if (t.Mode == ModeOutput && t.InOutFunc) t.InOutFunc(t);
    uint16_t result = t.CloseFunc ? t.CloseFunc(t) : 0;
    t.Mode = ModeClosed;
    return result;
}

KOVA_STARTUP void WriteString(TextStream& t, const CountedString& s) {
    PutString(t, s);
    EndStatement(t);
}

KOVA_STARTUP void WriteChar(TextStream& t, char ch) {
    Put(t, ch);
    EndStatement(t);
}

KOVA_STARTUP void WriteLine(TextStream& t) {
    Put(t, '\r');
    Put(t, '\n');
    EndStatement(t);
}

KOVA_STARTUP void WriteStringLine(TextStream& t, const CountedString& s) {
    PutString(t, s);
    Put(t, '\r');
    Put(t, '\n');
    EndStatement(t);
}

KOVA_STARTUP void WriteNumber(TextStream& t, int32_t value, uint8_t width) {
    CountedString text;
    NumberToText(value, width, text);
    WriteString(t, text);
}

KOVA_STARTUP void ReadLine(TextStream& t, CountedString& s) {
    s.Length = 0;
    if (t.Mode != ModeInput) return;
    for (;;) {
        if (t.BufPos >= t.BufEnd) {
            if (t.InOutFunc) t.InOutFunc(t);
            if (t.BufPos >= t.BufEnd) return;
        }
        char ch = t.BufPtr[t.BufPos++];
        if (ch == '\r') {
            if (t.BufPos < t.BufEnd && t.BufPtr[t.BufPos] == '\n') ++t.BufPos;
            return;
        }
        if (ch == '\n') return;
        if (s.Length < 255) s.Chars[s.Length++] = ch;
    }
}
