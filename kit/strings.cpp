// Repeated and right-padded counted strings, and numbers as text.
#include "kit/kit.h"

void RepeatChar(char ch, uint8_t count, CountedString& out) {
    out.Length = count;
    for (unsigned i = 0; i < count; ++i) out.Chars[i] = ch;
}

void PadRight(const CountedString& s, char fill, uint8_t width, CountedString& out) {
    uint8_t len = s.Length;
    if (&out != &s)
        for (unsigned i = 0; i < len; ++i) out.Chars[i] = s.Chars[i];
    for (unsigned i = len; i < width; ++i) out.Chars[i] = fill;
    out.Length = len < width ? width : len;
}

void PadRightBlanks(const CountedString& s, uint8_t width, CountedString& out) { PadRight(s, ' ', width, out); }

void NumberText(int16_t value, CountedString& out) { NumberToText(int32_t(value), 0, out); }
