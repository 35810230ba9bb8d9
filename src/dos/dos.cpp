// DOS services on top of CallInterrupt, and far-memory comparison.
#include "dos/dos.h"
#include "rt/rt.h"

void CallDos(RegisterBlock& regs) { CallInterrupt(0x21, regs); }

void GetVector(uint8_t number, FarPointer& vector) {
    // DOS 1.x has no function 35h: read the table itself.
    if (StartupDosVersion() < 0x0200) {
        vector = PeekFar(0, uint16_t(number * 4));
        return;
    }
    RegisterBlock r{};
    r.AH = 0x35;
    r.AL = number;
    CallDos(r);
    vector = FarPointer{r.BX, r.ES};
}

void SetVector(uint8_t number, FarPointer vector) {
    RegisterBlock r{};
    r.AH = 0x25;
    r.AL = number;
    r.DS = vector.Segment;
    r.DX = vector.Offset;
    CallDos(r);
}

KOVA_STARTUP bool FarEqual(FarPointer far, const void* near, uint16_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(near);
    for (uint16_t i = 0; i < count; ++i)
        if (PeekByte(far.Segment, uint16_t(far.Offset + i)) != p[i]) return false;
    return true;
}
