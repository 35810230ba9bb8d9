// Number-to-text and the string and memory primitives the compiler and the
// program rely on.
#include "rt/rt.h"

void NumberToText(int32_t value, uint8_t width, CountedString& out) {
    char digits[11];
    unsigned n = 0;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    unsigned len = n + (value < 0);
    unsigned pad = width > len ? width - len : 0;
    unsigned k = 0;
    while (pad--) out.Chars[k++] = ' ';
    if (value < 0) out.Chars[k++] = '-';
    while (n) out.Chars[k++] = digits[--n];
    out.Length = uint8_t(k);
}

void StringCopy(CountedString& dest, const CountedString& src) { memmove(&dest, &src, unsigned(src.Length) + 1); }

void StringConcat(CountedString& dest, const CountedString& src) {
    unsigned room = 255u - dest.Length;
    unsigned n = src.Length < room ? src.Length : room;
    memmove(dest.Chars + dest.Length, src.Chars, n);
    dest.Length = uint8_t(dest.Length + n);
}

bool StringEqual(const CountedString& a, const CountedString& b) {
    return a.Length == b.Length && memcmp(a.Chars, b.Chars, a.Length) == 0;
}

void StringFill(CountedString& dest, char ch, uint8_t count) {
    memset(dest.Chars, ch, count);
    dest.Length = count;
}

extern "C" {

void* memcpy(void* dest, const void* src, unsigned count) {
    char* d = static_cast<char*>(dest);
    const char* s = static_cast<const char*>(src);
    while (count--) *d++ = *s++;
    return dest;
}

void* memmove(void* dest, const void* src, unsigned count) {
    char* d = static_cast<char*>(dest);
    const char* s = static_cast<const char*>(src);
    if (d <= s || d >= s + count) {
        while (count--) *d++ = *s++;
    } else {
        d += count;
        s += count;
        while (count--) *--d = *--s;
    }
    return dest;
}

void* memset(void* dest, int value, unsigned count) {
    char* d = static_cast<char*>(dest);
    while (count--) *d++ = char(value);
    return dest;
}

int memcmp(const void* a, const void* b, unsigned count) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; count; --count, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}
}
