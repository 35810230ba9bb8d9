// Number-to-text and the memory primitives the compiler relies on.
#include "rt/rt.h"

// Only the start-up writes numbers.
KOVA_STARTUP void NumberToText(int32_t value, uint8_t width, CountedString& out) {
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
