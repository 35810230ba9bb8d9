// The pop-up table's registrations, and what GoResident refuses. Nothing
// here is resident: the refusals come back and the program halts normally.
#include "../check.h"
#include "kit/kit.h"
#include "resident/resident.h"

using namespace check;

extern "C" __attribute__((naked)) void SomePopup() { asm volatile("lretw $4"); }

namespace {

FarPointer Proc() { return FarAddress(SomePopup); }
constexpr FarPointer Stack{0x1234, 0x5678};

void Registrations() {
    struct Case {
        const char* what;
        HotKey key;
        bool nilProc;
        bool accepted;
    };
    const Case cases[] = {
        {"scan code 0 is refused", MakeHotKey(0, ShiftCtrl), false, false},
        {"scan code 84 is refused", MakeHotKey(84, ShiftCtrl), false, false},
        {"scan code 0FFh is refused", MakeHotKey(0xFF, ShiftCtrl), false, false},
        {"a nil procedure is refused", MakeHotKey(0x10, ShiftCtrl), true, false},
        {"Ctrl+RightShift+P is taken", MakeHotKey(0x19, ShiftCtrl | ShiftRight), false, true},
        {"the same scan code with another mask is refused", MakeHotKey(0x19, ShiftAlt), false, false},
        {"scan code 1 is taken", MakeHotKey(1, ShiftAlt), false, true},
        {"scan code 83 is taken", MakeHotKey(83, ShiftAlt), false, true},
        {"a mask of 0 is taken", MakeHotKey(0x20, 0), false, true},
        {"a mask with a bit above 08h is taken", MakeHotKey(0x21, 0x14), false, true},
        {"a sixth is taken", MakeHotKey(0x22, ShiftCtrl), false, true},
        {"a seventh is taken", MakeHotKey(0x23, ShiftCtrl), false, true},
        {"an eighth is taken", MakeHotKey(0x24, ShiftCtrl), false, true},
        {"a ninth is refused", MakeHotKey(0x25, ShiftCtrl), false, false},
    };
    unsigned slot = 0;
    for (const Case& c : cases) {
        PopupTableRecord before = PopupTable;
        bool got = RegisterPopup(c.key, c.nilProc ? FarPointer{0, 0} : Proc(), Stack, slot % 2 == 0);
        That(got == c.accepted, c.what);
        uint8_t scan = uint8_t(c.key);
        if (!c.accepted) {
            That(memcmp(&before, &PopupTable, sizeof before) == 0, "  and the table is unchanged");
            continue;
        }
        ++slot;
        Equal(PopupTable.HotKeySlot[scan], int32_t(slot), "  its scan code leads to the next slot");
        Equal(PopupTable.HotKeyShift[scan], c.key >> 8, "  with its mask");
        That(SameFar(PopupTable.Procedure[slot - 1], Proc()), "  the procedure");
        That(SameFar(PopupTable.StackTop[slot - 1], Stack), "  the stack");
        Equal(PopupTable.UsesDos[slot - 1], (slot - 1) % 2 == 0, "  UsesDos");
        Equal(PopupTable.Busy[slot - 1], 0, "  not busy");
    }
    Equal(PopupTable.HotKeySlot[0], 0, "entry 0 is never set");
}

// The part kept ends with the paragraph the heap top points into, and only
// when something of that paragraph is in use.
void KeptParagraphs() {
    uint16_t psp = PspSegment();
    FarPointer block;
    if (HeapTopPointer().Offset) GetMem(block, 8);
    Equal(HeapTopPointer().Offset, 0, "heap top on a paragraph");
    Equal(ResidentParagraphs(), uint16_t(HeapTopPointer().Segment - psp), "  kept: up to the heap top, no more");
    GetMem(block, 8);
    Equal(ResidentParagraphs(), uint16_t(HeapTopPointer().Segment - psp + 1),
          "heap top inside a paragraph: it is kept");
}

void GoResidentRefusals() {
    uint16_t psp = PspSegment();
    uint16_t block = uint16_t(PeekWord(psp, 2) - psp), least = ResidentParagraphs();

    SideKickFound = 1;
    That(!GoResident(least, 0), "SideKick found: refused");
    SideKickFound = 0;
    That(!GoResident(uint16_t(least - 1), 0), "fewer paragraphs than the heap in use: refused");
    That(!GoResident(uint16_t(block + 1), 0), "more paragraphs than the block: refused");

    // Two free blocks recorded in the list (16 bytes) and the heap top in the
    // middle of its paragraph: kept right above the heap top, the list would
    // lie over the last 8 bytes of the heap in use.
    FarPointer a, x, b, y;
    GetMem(a, 16);
    GetMem(x, 16);
    GetMem(b, 16);
    GetMem(y, 8);
    if (LinearAddress(HeapTopPointer()) % 16 != 8) GetMem(y, 8);
    FreeMem(a, 16);
    FreeMem(b, 16);
    Equal(PointerDistance(InitialFreeListEnd, FreeListPointer()), 16, "the free list holds two blocks");
    FarPointer listNow = FreeListPointerRaw();
    That(!GoResident(ResidentParagraphs(), 0), "a free list over the heap in use: refused");
    That(SameFar(FreeListPointerRaw(), listNow), "  the free list stays where it was");
    Equal(StayingResident, 0, "  not staying resident");
}

void Distances() {
    struct Case {
        FarPointer high, low;
        int32_t want;
    };
    const Case cases[] = {
        {{0x0010, 0x1000}, {0x0000, 0x1001}, 0},
        {{0x0000, 0x2000}, {0xFFF0, 0x1000}, 0x10},
        {{0x0000, 0x1000}, {0x0001, 0x1000}, -1},
    };
    for (const Case& c : cases) Equal(PointerDistance(c.high, c.low), c.want, "PointerDistance");
}

}  // namespace

extern "C" void ProgramMain() {
    InitVectorSlots();
    InitResidentManager();
    Equal(ManagerState.PopupsEnabled, 0, "pop-ups are disabled after installation");
    Registrations();
    KeptParagraphs();
    GoResidentRefusals();
    Distances();
    Done("TRTABLE");
}
