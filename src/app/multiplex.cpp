// KOVA on the multiplex interrupt, the start-up's part: a resident copy found
// by its signature, the first free multiplex number, INT 2Dh taken and the
// list of the interrupts hooked. The handler is app/multiplex.asm.
#include "app/app.h"

namespace {

constexpr unsigned HookLineKeep = 8 * 3;  // INT 10h's line of /K, after the manager's eight

}  // namespace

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
    // Without /K the list ends before INT 10h's line.
    if (!KeepingColours) memcpy(AmisHookList + HookLineKeep, AmisHookList + HookLineKeep + 3, 3);
    return true;
}
