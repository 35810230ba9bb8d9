// KOVA on the multiplex interrupt, the start-up's part: a resident copy found
// by its signature, the first free multiplex number, INT 2Dh taken and the
// list of the interrupts hooked. The handler is app/multiplex.asm.
#include "app/app.h"

// A line for every slot up to INT 2Dh's, which is taken last.
static_assert(AmisHookLines == MultiplexVectorSlot, "the hook list has room for every slot taken");

KOVA_STARTUP FarPointer FindMultiplexCopy(uint16_t* freeNumber) {
    *freeNumber = NoMultiplexNumber;
    RegisterBlock r{};
    for (uint16_t n = 0; n < 256; ++n) {
        r.AX = uint16_t(n << 8);
        CallInterrupt(0x2D, r);
        if (r.AL == 0) {
            if (*freeNumber == NoMultiplexNumber) *freeNumber = n;
            // Maker and product, the 16 bytes another program compares.
        } else if (r.AL == 0xFF && FarEqual(FarPointer{r.DI, r.DX}, AmisSignature, 16)) {
            r.AX = uint16_t(n << 8 | 0x01);
            CallInterrupt(0x2D, r);
            if (r.AL == 0xFF) return FarPointer{r.BX, r.DX};
        }
    }
    return FarPointer{0, 0};
}

KOVA_STARTUP bool AnswerMultiplex(uint16_t number) {
    if (number == NoMultiplexNumber) return true;
    AmisNumber = uint8_t(number);
    AmisVersion = KovaVersionWord;
    GetVector(0x2D, PrevInt2D);
    if (!TakeVector(0x2D, MultiplexVectorSlot, FarAddress(Int2DHandler))) return false;
    // Every vector held, in slot order: the manager's (10h, 14h and 17h
    // only from DOS 4000h on), /K's INT 10h, INT 2Dh.
    uint8_t* line = AmisHookList;
    for (const VectorSlot& s : VectorSlots) {
        if (!s.Taken) continue;
        line[0] = s.InterruptNumber;
        line[1] = uint8_t(s.Handler.Offset);
        line[2] = uint8_t(s.Handler.Offset >> 8);
        line += 3;
    }
    return true;
}
