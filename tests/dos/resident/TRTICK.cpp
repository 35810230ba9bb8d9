// A timer tick that arrives while the previous tick is still being passed on
// (a slow INT 08h chain that enables interrupts) is counted against the
// pending request and acknowledged at the interrupt controller, so ticks
// keep coming: the slow handler sees two nested ticks, not one and then
// silence. Afterwards the request is served as usual.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" {
FarPointer oldTimer;
uint8_t armed;
uint16_t nestedTicks;
uint8_t popupRan;

// The previous INT 08h handler: once armed, it passes the tick on, then waits
// with interrupts enabled for up to two more ticks (seen as the request
// counting down).
__attribute__((naked)) void SlowTimer() {
    asm volatile(
        "cmpb $0, %cs:armed\n\t"
        "jne 1f\n\t"
        "ljmpw *%cs:oldTimer\n"
        "1:\n\t"
        "movb $0, %cs:armed\n\t"
        "pushfw\n\t"
        "lcallw *%cs:oldTimer\n\t"
        "pushw %ax\n\t"
        "pushw %bx\n\t"
        "pushw %cx\n\t"
        "pushw %dx\n\t"
        "movw %cs:ManagerState+0x40, %ax\n\t"
        "movw $0, %cx\n\t"
        "movw $16, %dx\n\t"
        "sti\n"
        "2:\n\t"
        "movw %ax, %bx\n\t"
        "subw %cs:ManagerState+0x40, %bx\n\t"
        "movw %bx, %cs:nestedTicks\n\t"
        "cmpw $2, %bx\n\t"
        "jae 3f\n\t"
        "loop 2b\n\t"
        "decw %dx\n\t"
        "jnz 2b\n"
        "3:\n\t"
        "cli\n\t"
        "popw %dx\n\t"
        "popw %cx\n\t"
        "popw %bx\n\t"
        "popw %ax\n\t"
        "iretw");
}
KOVA_STACK_ARGS void TickPopup(FarPointer) { popupRan = 1; }
}
KOVA_POPUP_PROCEDURE(TickPopupEntry, TickPopup)
static_assert(__builtin_offsetof(ManagerStateRecord, PopupRequest) == 0x40, "offset used by SlowTimer");

namespace {
uint8_t stack[512];
}

extern "C" void ProgramMain() {
    GetVector(0x08, oldTimer);
    SetVector(0x08, FarAddress(SlowTimer));
    InitVectorSlots();
    InitResidentManager();
    That(
        RegisterPopup(MakeHotKey(0x10, ShiftCtrl), FarAddress(TickPopupEntry), FarAddress(stack + sizeof stack), false),
        "registered");

    // A request as an accepted hot key leaves it.
    DisableInterrupts();
    PopupTable.Busy[0] = 1;
    ManagerState.RequestedSlot = 1;
    ManagerState.PopupRequest = ManagerState.RequestTicks;
    armed = 1;
    EnableInterrupts();
    uint16_t start = PeekWord(0x40, 0x6C);
    while (!popupRan && uint16_t(PeekWord(0x40, 0x6C) - start) < 20) {}

    Equal(nestedTicks, 2, "nested ticks seen by the slow handler");
    Equal(popupRan, 1, "the request is served afterwards");
    Equal(PopupTable.Busy[0], 0, "the slot is free again");
    Equal(ManagerState.BusyBits, 0, "nothing busy");

    GiveBackAllVectors();
    SetVector(0x08, oldTimer);
    Done("TRTICK");
}
