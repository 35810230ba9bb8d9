// KOVA on the multiplex interrupt, the start-up's part: a resident copy found
// by its signature, the first free multiplex number, INT 2Dh taken and the
// list of the interrupts hooked. The handler is app/multiplex.asm.
#include "app/app.h"

namespace {

constexpr uint16_t VersionWord(const char* v) {
    uint16_t major = 0, minor = 0;
    while (*v && *v != '.') major = uint16_t(major * 10 + (*v++ - '0'));
    if (*v) ++v;
    while (*v) minor = uint16_t(minor * 10 + (*v++ - '0'));
    return uint16_t(major << 8 | minor);
}
static_assert(VersionWord("1.03") == 0x0103, "CH the major version, CL the minor");
constexpr uint16_t KovaVersionWord = VersionWord(KOVA_VERSION);

// Maker and product, the 16 bytes another program compares.
KOVA_STARTUP bool KovaSignatureAt(FarPointer p) {
    for (uint16_t i = 0; i < 16; ++i)
        if (PeekByte(p.Segment, uint16_t(p.Offset + i)) != uint8_t(AmisSignature[i])) return false;
    return true;
}

}  // namespace

KOVA_STARTUP FarPointer FindMultiplexCopy(uint16_t* freeNumber) {
    *freeNumber = NoMultiplexNumber;
    for (uint16_t n = 0; n < 256; ++n) {
        RegisterBlock r{};
        r.AH = uint8_t(n);
        CallInterrupt(0x2D, r);
        if (r.AL == 0) {
            if (*freeNumber == NoMultiplexNumber) *freeNumber = n;
        } else if (r.AL == 0xFF && KovaSignatureAt(FarPointer{r.DI, r.DX})) {
            r = RegisterBlock{};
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
    // Every vector taken, in slot order: INT 2Dh's slot is the last.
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
