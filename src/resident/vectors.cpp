// Interrupt vector slots: every vector the program points at a handler of its
// own is taken through a numbered slot and given back from it.
#include "resident/resident.h"
#include "rt/rt.h"

VectorSlot VectorSlots[VectorSlotCount];

namespace {
// Halt, and so every exit procedure, is start-up code; the unload takes its
// handlers out of the chains itself (ChainUnlink), so giving back is too.
KOVA_STARTUP_VARIABLE ExitProcedure savedExitProc;

bool ValidSlot(uint8_t slot) { return slot >= 1 && slot <= VectorSlotCount; }

KOVA_STARTUP void ClearVectorSlots() {
    for (VectorSlot& s : VectorSlots) s = VectorSlot{0, {0, 0}, {0, 0}, 0};
}
}  // namespace

KOVA_STARTUP bool TakeVector(uint8_t interruptNumber, uint8_t slot, FarPointer handler) {
    if (!ValidSlot(slot)) return false;
    VectorSlot& s = VectorSlots[slot - 1];
    if (s.Taken) return false;
    s.InterruptNumber = interruptNumber;
    FarPointer saved;
    GetVector(interruptNumber, saved);
    s.SavedVector = saved;
    SetVector(interruptNumber, handler);
    s.Handler = handler;
    s.Taken = 1;
    return true;
}

KOVA_STARTUP void GiveBackVector(uint8_t slot) {
    if (!ValidSlot(slot)) return;
    VectorSlot& s = VectorSlots[slot - 1];
    if (!s.Taken) return;
    SetVector(s.InterruptNumber, s.SavedVector);
    s.Taken = 0;
    s.SavedVector = FarPointer{0, 0};
}

KOVA_STARTUP void GiveBackAllVectors() {
    for (uint8_t slot = VectorSlotCount; slot >= 1; --slot) GiveBackVector(slot);
}

KOVA_STARTUP void InitVectorSlots() {
    ClearVectorSlots();
    savedExitProc = HookExitProcedure(VectorSlotsExitProc);
}

KOVA_STARTUP void VectorSlotsExitProc() {
    SetExitChainHead(savedExitProc);
    GiveBackAllVectors();
}
