// Pop-ups over code that already runs on the pop-up's stack: the program's
// own main flow (registered with its current SS:SP, as KOVA's start-up does,
// then interrupted further down), and a second pop-up nested in the first on
// the same stack. Each runs below what it interrupted; the inner one is left
// through EmergencyResume, which returns to the outer one, not further.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" {
KOVA_STACK_ARGS void PopupA(FarPointer);
KOVA_STACK_ARGS void PopupB(FarPointer);
}
KOVA_POPUP_PROCEDURE(PopupAEntry, PopupA)
KOVA_POPUP_PROCEDURE(PopupBEntry, PopupB)

namespace {

uint8_t aRan, bRan, aBackFromB, aCanaryKept;

void Request(uint8_t slot) {
    DisableInterrupts();
    PopupTable.Busy[slot - 1] = 1;
    ManagerState.RequestedSlot = slot;
    ManagerState.PopupRequest = ManagerState.RequestTicks;
    EnableInterrupts();
}

// INT 16h 01h: the keyboard service gives the request its chance.
void Trigger() {
    RegisterBlock r{};
    r.AH = 0x01;
    CallInterrupt(0x16, r);
}

bool Filled(const volatile uint16_t* words, unsigned n, uint16_t seed) {
    for (unsigned i = 0; i < n; ++i)
        if (words[i] != uint16_t(seed + i * 0x0101)) return false;
    return true;
}
void Fill(volatile uint16_t* words, unsigned n, uint16_t seed) {
    for (unsigned i = 0; i < n; ++i) words[i] = uint16_t(seed + i * 0x0101);
}

[[noreturn]] __attribute__((noinline)) void Abandon(int depth) {
    volatile uint16_t junk[16];
    Fill(junk, 16, 0xDEAD);
    if (depth == 0) EmergencyResume();
    Abandon(depth - 1);
}

// Called deep in the main flow, well below where the pop-ups were registered.
__attribute__((noinline)) bool InterruptedMainFlow() {
    volatile uint16_t canary[32];
    Fill(canary, 32, 0x1234);
    Request(1);
    Trigger();
    return Filled(canary, 32, 0x1234);
}

}  // namespace

extern "C" void PopupA(FarPointer) {
    aRan = 1;
    volatile uint16_t canary[32];
    Fill(canary, 32, 0x5678);
    Request(2);
    Trigger();
    aBackFromB = 1;
    aCanaryKept = Filled(canary, 32, 0x5678);
}

extern "C" void PopupB(FarPointer) {
    bRan = 1;
    Abandon(3);
}

extern "C" void ProgramMain() {
    InitVectorSlots();
    InitResidentManager();
    FarPointer top = CurrentStackTop();
    That(RegisterPopup(MakeHotKey(0x10, ShiftCtrl), FarAddress(PopupAEntry), top, false), "A registered");
    That(RegisterPopup(MakeHotKey(0x11, ShiftCtrl), FarAddress(PopupBEntry), top, false), "B registered");

    bool mainKept = InterruptedMainFlow();
    That(aRan, "A ran over the main flow");
    That(bRan, "B ran nested in A");
    That(aBackFromB, "EmergencyResume in B came back to A");
    That(aCanaryKept, "A's frame survived B");
    That(mainKept, "the main flow's frame survived both");
    Equal(PopupTable.Busy[0] + PopupTable.Busy[1], 0, "both slots free");
    Equal(ManagerState.BusyBits, 0, "nothing busy");
    Equal(EmergencyReturn.ResumePoint, 0, "no pop-up left running");
    Done("TRNEST");
}
