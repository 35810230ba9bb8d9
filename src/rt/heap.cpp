// The heap's pointers: a top pointer growing upwards from just above the
// stack and the lower end of a list of free blocks at the top of the memory
// block, growing downwards. The allocator over them is the kit's
// (kit/heap.cpp): KOVA allocates nothing.
#include "rt/rt.h"

FarPointer HeapStart;
FarPointer HeapTop;
FarPointer FreeList;

KOVA_STARTUP void HeapInit(FarPointer start, uint16_t blockEnd) {
    HeapStart = NormalFar(LinearAddress(start));
    HeapTop = HeapStart;
    FreeList = FarPointer{0, uint16_t(blockEnd - 0x1000u)};
}

// Only the start-up (going resident) looks at the heap's pointers.
KOVA_STARTUP FarPointer HeapStartPointer() { return HeapStart; }
KOVA_STARTUP FarPointer HeapTopPointer() { return HeapTop; }
KOVA_STARTUP FarPointer FreeListPointerRaw() { return FreeList; }
KOVA_STARTUP void SetFreeListPointerRaw(FarPointer p) { FreeList = p; }
