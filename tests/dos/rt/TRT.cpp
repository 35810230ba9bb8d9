// The run-time: number-to-text, string and memory primitives, the heap.
#include "../check.h"
#include "kit/kit.h"

using namespace check;

extern "C" char __stack_top[];

namespace {

void Numbers() {
    struct Case {
        int32_t value;
        uint8_t width;
        const char* text;
    };
    static const Case cases[] = {
        {0, 0, "0"},
        {5, 0, "5"},
        {42, 0, "42"},
        {-7, 0, "-7"},
        {32767, 0, "32767"},
        {-32768, 0, "-32768"},
        {2147483647, 0, "2147483647"},
        {int32_t(0x80000000u), 0, "-2147483648"},
        {5, 3, "  5"},
        {-7, 4, "  -7"},
        {12345, 2, "12345"},
    };
    for (const Case& c : cases) {
        CountedString s;
        NumberToText(c.value, c.width, s);
        SameText(s, c.text, "number to text");
    }
}

void Strings() {
    CountedString s;
    RepeatChar('x', 0, s);
    Equal(s.Length, 0, "RepeatChar 0 length");
    RepeatChar('\xDB', 255, s);
    Equal(s.Length, 255, "RepeatChar 255 length");
    bool all = true;
    for (unsigned i = 0; i < 255; ++i) all = all && s.Chars[i] == '\xDB';
    That(all, "RepeatChar 255 characters");

    struct Pad {
        const char* in;
        char fill;
        uint8_t width;
        const char* out;
    };
    static const Pad pads[] = {
        {"abc", '.', 0, "abc"}, {"abc", '.', 3, "abc"}, {"abc", '.', 2, "abc"},  {"", '*', 2, "**"},
        {"5", ' ', 2, "5 "},    {"42", ' ', 2, "42"},   {"ab", '-', 5, "ab---"},
    };
    for (const Pad& p : pads) {
        CountedString in, out;
        in.Length = 0;
        for (const char* z = p.in; *z; ++z) in.Chars[in.Length++] = *z;
        PadRight(in, p.fill, p.width, out);
        SameText(out, p.out, "PadRight");
        if (p.fill == ' ') {
            PadRightBlanks(in, p.width, out);
            SameText(out, p.out, "PadRightBlanks");
        }
    }
    // A long string is never cut, whatever the width.
    CountedString full, out;
    RepeatChar('q', 255, full);
    PadRight(full, ' ', 255, out);
    Equal(out.Length, 255, "PadRight of 255 characters to width 255");
    PadRight(full, ' ', 10, out);
    Equal(out.Length, 255, "PadRight never shortens");
}

uint32_t Linear(FarPointer p) { return LinearAddress(p); }

void Heap() {
    FarPointer start = HeapStartPointer();
    FarPointer top = HeapTopPointer();
    FarPointer list = FreeListPointerRaw();
    uint16_t blockEnd = PeekWord(PspSegment(), 2);
    That(SameFar(start, top), "heap empty at start");
    That(top.Offset < 16, "heap top normalised");
    That(Linear(start) >= Linear(FarAddress(__stack_top)) && start.Offset == 0,
         "heap starts above the stack, on a paragraph");
    Equal(list.Offset, 0, "free list offset at start");
    Equal(list.Segment, uint16_t(blockEnd - 0x1000), "free list segment at start");
    uint32_t all = MaxAvail();
    Equal(int32_t(all), int32_t((uint32_t(blockEnd) << 4) - Linear(top)), "MaxAvail is all the block above the heap");

    FarPointer a, b, c, d;
    That(GetMem(a, 100) && GetMem(b, 50) && GetMem(c, 30), "three allocations");
    That(SameFar(a, start), "first block at heap start");
    Equal(int32_t(Linear(b) - Linear(a)), 104, "sizes rounded to 8 bytes");
    That(HeapTopPointer().Offset < 16, "heap top stays normalised");
    FreeMem(b, 50);
    Equal(FreeListPointerRaw().Offset, 0xFFF8, "a freed block gets a free-list entry");
    That(GetMem(d, 40) && SameFar(d, b), "a freed block is used again");
    FreeMem(d, 40);
    FreeMem(c, 30);
    Equal(int32_t(Linear(HeapTopPointer())), int32_t(Linear(b)),
          "freeing the top block gives back the free blocks below it");
    Equal(FreeListPointerRaw().Offset, 0, "free list empty again");
    FreeMem(a, 100);
    That(SameFar(HeapTopPointer(), start), "heap empty again");

    // Fill the heap with 64 KB blocks until it refuses, then give all back.
    static FarPointer blocks[20];
    unsigned n = 0;
    while (n < 20 && GetMem(blocks[n], 0xFFF8)) ++n;
    That(n > 0 && n < 20, "the heap runs out");
    That(MaxAvail() < 0xFFF8, "MaxAvail below the refused size");
    FarPointer small;
    if (That(GetMem(small, 8), "a small block still fits")) FreeMem(small, 8);
    // Free from the bottom: the list holds them until the top one goes.
    for (unsigned i = 0; i < n; ++i) FreeMem(blocks[i], 0xFFF8);
    That(SameFar(HeapTopPointer(), start), "heap empty after freeing everything");
    Equal(FreeListPointerRaw().Offset, 0, "free list empty after freeing everything");
    Equal(int32_t(MaxAvail()), int32_t(all), "MaxAvail back to the start");
}

}  // namespace

extern "C" void ProgramMain() {
    Numbers();
    Strings();
    Heap();
    Done("TRT");
}
