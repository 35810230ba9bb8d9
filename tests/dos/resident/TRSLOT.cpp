// Interrupt vector slots: taking, giving back, the order of give-backs, and
// the exit procedure. The vectors are 60h to 63h, never called.
//   TRSLOT     the table's rules
//   TRSLOT H   takes 60h..63h in slots 1 to 4 and halts: the exit procedure
//              must leave them as they were (checked from outside)
#include "../check.h"
#include "resident/resident.h"

using namespace check;

namespace {

constexpr FarPointer HandlerA{0x1111, 0xAAAA}, HandlerB{0x2222, 0xBBBB};

FarPointer Vector(uint8_t n) {
    FarPointer v;
    GetVector(n, v);
    return v;
}

void Refusals() {
    FarPointer was = Vector(0x60);
    That(!TakeVector(0x60, 0, HandlerA), "slot 0 is refused");
    That(!TakeVector(0x60, 21, HandlerA), "slot 21 is refused");
    That(SameFar(Vector(0x60), was), "  and the vector is unchanged");

    That(TakeVector(0x60, 5, HandlerA), "a free slot is taken");
    That(SameFar(Vector(0x60), HandlerA), "  the vector leads to the handler");
    That(!TakeVector(0x61, 5, HandlerB), "a taken slot is refused");
    Equal(VectorSlots[4].InterruptNumber, 0x60, "  the first take stays recorded");
    That(SameFar(VectorSlots[4].SavedVector, was), "  with the vector found");
    That(SameFar(VectorSlots[4].Handler, HandlerA), "  and its handler");

    GiveBackVector(5);
    That(SameFar(Vector(0x60), was), "given back: the vector found");
    That(IsNil(VectorSlots[4].SavedVector) && !VectorSlots[4].Taken, "  the slot is free");
    SetVector(0x60, HandlerB);
    GiveBackVector(5);
    GiveBackVector(6);
    GiveBackVector(0);
    GiveBackVector(21);
    That(SameFar(Vector(0x60), HandlerB), "giving back a free or invalid slot changes nothing");
    SetVector(0x60, was);
}

void Order() {
    struct Case {
        const char* what;
        uint8_t first, second;  // slots of the first and the later take
        bool backToFirstHandler;
    };
    const Case cases[] = {
        {"later take in a higher slot", 3, 12, false},
        {"later take in a lower slot", 12, 3, true},
    };
    for (const Case& c : cases) {
        FarPointer was = Vector(0x62);
        TakeVector(0x62, c.first, HandlerA);
        TakeVector(0x62, c.second, HandlerB);
        GiveBackVector(uint8_t(c.first > c.second ? c.first : c.second));
        Text(c.what);
        Line("");
        if (!c.backToFirstHandler)
            That(SameFar(Vector(0x62), HandlerA), "  the higher slot first: the vector leads to the first handler");
        GiveBackAllVectors();
        That(SameFar(Vector(0x62), c.backToFirstHandler ? HandlerA : was),
             c.backToFirstHandler ? "  all given back: left leading to the first handler"
                                  : "  all given back: the vector found before either take");
        SetVector(0x62, was);
    }
}

}  // namespace

extern "C" void ProgramMain() {
    InitVectorSlots();
    if (PeekByte(PspSegment(), 0x80) > 0) {
        for (uint8_t i = 0; i < 4; ++i) TakeVector(uint8_t(0x60 + i), uint8_t(i + 1), HandlerA);
        Halt(0);
    }
    Refusals();
    Order();
    Done("TRSLOT");
}
