// The heap's pointers: a top pointer growing upwards from just above the
// stack and the lower end of a list of free blocks at the top of the memory
// block, growing downwards. The allocator over them is the kit's
// (kit/heap.cpp): KOVA allocates nothing.
//
// Only the start-up reads them (going resident), so they lie with it. The
// heap starts over the start-up part, which a program may use only once it
// is done with the start-up: the test programs, which allocate, put the heap
// above it instead.
#include "rt/rt.h"

KOVA_STARTUP_VARIABLE FarPointer HeapStart;
KOVA_STARTUP_VARIABLE FarPointer HeapTop;
KOVA_STARTUP_VARIABLE FarPointer FreeList;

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
