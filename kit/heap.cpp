// The heap's allocator: blocks from the run-time's top pointer, and a list of
// free blocks, 8 bytes an entry, at the top of the memory block.
#include "kit/kit.h"

namespace {

struct FreeEntry {
    FarPointer Start;
    FarPointer End;
};
static_assert(sizeof(FreeEntry) == 8, "free-list entries are 8 bytes");

uint32_t FreeListLinear() { return (uint32_t(FreeList.Segment) << 4) + (FreeList.Offset ? FreeList.Offset : 0x10000u); }
unsigned EntryCount() {
    uint32_t end = (uint32_t(FreeList.Segment) + 0x1000u) << 4;
    return unsigned((end - FreeListLinear()) / sizeof(FreeEntry));
}
uint16_t EntryOffset(unsigned i) { return uint16_t(FreeList.Offset + i * sizeof(FreeEntry)); }
FreeEntry ReadEntry(unsigned i) {
    uint16_t off = EntryOffset(i);
    return FreeEntry{PeekFar(FreeList.Segment, off), PeekFar(FreeList.Segment, uint16_t(off + 4))};
}
void WriteEntry(unsigned i, FreeEntry e) {
    uint16_t off = EntryOffset(i);
    PokeFar(FreeList.Segment, off, e.Start);
    PokeFar(FreeList.Segment, uint16_t(off + 4), e.End);
}
// The lowest entry takes the place of the removed one.
void RemoveEntry(unsigned i) {
    WriteEntry(i, ReadEntry(0));
    FreeList.Offset = uint16_t(FreeList.Offset + sizeof(FreeEntry));
}
uint32_t Length(FreeEntry e) { return LinearAddress(e.End) - LinearAddress(e.Start); }
uint16_t Granule(uint16_t size) { return uint16_t((size + 7u) & ~7u); }

}  // namespace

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
            e.Start = NormalFar(LinearAddress(e.Start) + need);
            WriteEntry(i, e);
        }
        return true;
    }
    uint32_t top = LinearAddress(HeapTop);
    if (top + need > FreeListLinear()) return false;
    block = HeapTop;
    HeapTop = NormalFar(top + need);
    return true;
}

void FreeMem(FarPointer block, uint16_t size) {
    uint32_t start = LinearAddress(block);
    uint32_t end = start + (size ? Granule(size) : 8);
    if (end == LinearAddress(HeapTop)) {
        HeapTop = NormalFar(start);
        // Free blocks that now end at the top go back to the heap too.
        for (bool again = true; again;) {
            again = false;
            for (unsigned i = 0, n = EntryCount(); i < n; ++i) {
                FreeEntry e = ReadEntry(i);
                if (LinearAddress(e.End) == LinearAddress(HeapTop)) {
                    HeapTop = e.Start;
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
            e.End = NormalFar(end);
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
            e.Start = NormalFar(start);
            WriteEntry(i, e);
            return;
        }
    }
    if (FreeListLinear() - sizeof(FreeEntry) < LinearAddress(HeapTop)) return;  // no room to record it
    FreeList.Offset = uint16_t(FreeList.Offset - sizeof(FreeEntry));
    WriteEntry(0, FreeEntry{NormalFar(start), NormalFar(end)});
}

uint32_t MaxAvail() {
    uint32_t best = FreeListLinear() - LinearAddress(HeapTop);
    for (unsigned i = 0, n = EntryCount(); i < n; ++i) {
        uint32_t len = Length(ReadEntry(i));
        if (len > best) best = len;
    }
    return best;
}
