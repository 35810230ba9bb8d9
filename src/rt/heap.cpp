// The heap: a top pointer growing upwards from just above the stack and a
// list of free blocks at the top of the memory block, growing downwards.
#include "rt/rt.h"

namespace {

struct FreeEntry {
    FarPointer Start;
    FarPointer End;
};
static_assert(sizeof(FreeEntry) == 8, "free-list entries are 8 bytes");

FarPointer heapStart;
FarPointer heapTop;
FarPointer freeList;  // offset 0 stands for 64 KB above the segment

FarPointer Normalise(uint32_t linear) { return FarPointer{uint16_t(linear & 15), uint16_t(linear >> 4)}; }
uint32_t FreeListLinear() { return (uint32_t(freeList.Segment) << 4) + (freeList.Offset ? freeList.Offset : 0x10000u); }
unsigned EntryCount() {
    uint32_t end = (uint32_t(freeList.Segment) + 0x1000u) << 4;
    return unsigned((end - FreeListLinear()) / sizeof(FreeEntry));
}
uint16_t EntryOffset(unsigned i) { return uint16_t(freeList.Offset + i * sizeof(FreeEntry)); }
FreeEntry ReadEntry(unsigned i) {
    uint16_t off = EntryOffset(i);
    return FreeEntry{PeekFar(freeList.Segment, off), PeekFar(freeList.Segment, uint16_t(off + 4))};
}
void WriteEntry(unsigned i, FreeEntry e) {
    uint16_t off = EntryOffset(i);
    PokeFar(freeList.Segment, off, e.Start);
    PokeFar(freeList.Segment, uint16_t(off + 4), e.End);
}
// The lowest entry takes the place of the removed one.
void RemoveEntry(unsigned i) {
    WriteEntry(i, ReadEntry(0));
    freeList.Offset = uint16_t(freeList.Offset + sizeof(FreeEntry));
}
uint32_t Length(FreeEntry e) { return LinearAddress(e.End) - LinearAddress(e.Start); }
uint16_t Granule(uint16_t size) { return uint16_t((size + 7u) & ~7u); }

}  // namespace

KOVA_STARTUP void HeapInit(FarPointer start, uint16_t blockEnd) {
    heapStart = Normalise(LinearAddress(start));
    heapTop = heapStart;
    freeList = FarPointer{0, uint16_t(blockEnd - 0x1000u)};
}

// Only the start-up (going resident) looks at the heap's pointers.
KOVA_STARTUP FarPointer HeapStartPointer() { return heapStart; }
KOVA_STARTUP FarPointer HeapTopPointer() { return heapTop; }
KOVA_STARTUP FarPointer FreeListPointerRaw() { return freeList; }
KOVA_STARTUP void SetFreeListPointerRaw(FarPointer p) { freeList = p; }

bool GetMem(FarPointer& block, uint16_t size) {
    uint32_t need = size ? Granule(size) : 8;
    unsigned n = EntryCount();
    for (unsigned i = 0; i < n; ++i) {
        FreeEntry e = ReadEntry(i);
        uint32_t len = Length(e);
        if (len < need) continue;
        block = e.Start;
        if (len == need) {
            RemoveEntry(i);
        } else {
            e.Start = Normalise(LinearAddress(e.Start) + need);
            WriteEntry(i, e);
        }
        return true;
    }
    uint32_t top = LinearAddress(heapTop);
    if (top + need > FreeListLinear()) return false;
    block = heapTop;
    heapTop = Normalise(top + need);
    return true;
}

void FreeMem(FarPointer block, uint16_t size) {
    uint32_t start = LinearAddress(block);
    uint32_t end = start + (size ? Granule(size) : 8);
    if (end == LinearAddress(heapTop)) {
        heapTop = Normalise(start);
        // Free blocks that now end at the top go back to the heap too.
        for (bool again = true; again;) {
            again = false;
            for (unsigned i = 0, n = EntryCount(); i < n; ++i) {
                FreeEntry e = ReadEntry(i);
                if (LinearAddress(e.End) == LinearAddress(heapTop)) {
                    heapTop = e.Start;
                    RemoveEntry(i);
                    again = true;
                    break;
                }
            }
        }
        return;
    }
    unsigned n = EntryCount();
    for (unsigned i = 0; i < n; ++i) {
        FreeEntry e = ReadEntry(i);
        if (LinearAddress(e.End) == start) {
            e.End = Normalise(end);
            // It may now touch the block that follows it.
            for (unsigned j = 0; j < n; ++j) {
                FreeEntry f = ReadEntry(j);
                if (j != i && LinearAddress(f.Start) == end) {
                    e.End = f.End;
                    WriteEntry(i, e);
                    RemoveEntry(j);
                    return;
                }
            }
            WriteEntry(i, e);
            return;
        }
        if (LinearAddress(e.Start) == end) {
            e.Start = Normalise(start);
            WriteEntry(i, e);
            return;
        }
    }
    if (FreeListLinear() - sizeof(FreeEntry) < LinearAddress(heapTop)) return;  // no room to record it
    freeList.Offset = uint16_t(freeList.Offset - sizeof(FreeEntry));
    WriteEntry(0, FreeEntry{Normalise(start), Normalise(end)});
}

uint32_t MaxAvail() {
    uint32_t best = FreeListLinear() - LinearAddress(heapTop);
    for (unsigned i = 0, n = EntryCount(); i < n; ++i) {
        uint32_t len = Length(ReadEntry(i));
        if (len > best) best = len;
    }
    return best;
}
