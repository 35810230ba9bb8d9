// Instruction costs of the manager's handlers, measured from outside with
// the emulator's instruction counter: TRCOST S M C issues 1000 calls of
// service S through fake previous handlers, with (M=M) or without (M=N) the
// manager installed, or none at all (C=0), so that the differences between
// runs give the manager's cost per call.
//   S: T  INT 08h, no pop-up requested
//      K  INT 09h, no shift key held
//      C  INT 09h with Ctrl held (a key looked up in the table, not a hot key)
//      D  INT 13h
//      Q  INT 16h function 01h
#include "../check.h"
#include "resident/resident.h"

extern "C" __attribute__((naked)) void FakeService() { asm volatile("iretw"); }

namespace {

template <int N>
void Calls(uint16_t ax) {
    for (unsigned i = 0; i < 1000; ++i) asm volatile("int %1" : "+a"(ax) : "i"(N) : "memory", "cc");
}

}  // namespace

extern "C" void ProgramMain() {
    char arg[3] = {0, 0, 0};
    for (unsigned i = 0; i < 3 && i + 1 < PeekByte(PspSegment(), 0x80); ++i)
        arg[i] = char(PeekByte(PspSegment(), uint16_t(0x82 + 2 * i)));
    uint8_t vector = arg[0] == 'T' ? 0x08 : arg[0] == 'D' ? 0x13 : arg[0] == 'Q' ? 0x16 : 0x09;
    FarPointer old;
    GetVector(vector, old);
    uint8_t shift = PeekByte(0x40, 0x17);
    DisableInterrupts();
    SetVector(vector, FarAddress(FakeService));
    if (arg[1] == 'M') {
        InitVectorSlots();
        InitResidentManager();
        EnablePopups();
    }
    if (arg[0] == 'C') PokeByte(0x40, 0x17, uint8_t(shift | ShiftCtrl));
    if (arg[2] != '0') {
        switch (arg[0]) {
        case 'T': Calls<0x08>(0); break;
        case 'K':
        case 'C': Calls<0x09>(0); break;
        case 'D': Calls<0x13>(0x0100); break;
        case 'Q': Calls<0x16>(0x0100); break;
        }
    }
    PokeByte(0x40, 0x17, shift);
    if (arg[1] == 'M') GiveBackAllVectors();
    SetVector(vector, old);
    EnableInterrupts();
    Halt(0);
}
