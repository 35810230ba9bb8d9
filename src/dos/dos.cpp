// DOS services on top of CallInterrupt, and far-memory comparison.
#include "dos/dos.h"

uint16_t KnownDosVersion;

void CallDos(RegisterBlock& regs) { CallInterrupt(0x21, regs); }

KOVA_STARTUP uint16_t DosCall(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx, bool& failed) {
    RegisterBlock r{};
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.DX = uint16_t(uintptr_t(dx));
    r.DS = OwnSegment();
    CallDos(r);
    failed = r.Flags & CarryFlag;
    return r.AX;
}

RegisterBlock BiosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint8_t number) {
    RegisterBlock r{};
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.DX = dx;
    CallInterrupt(number, r);
    return r;
}

KOVA_STARTUP bool FarEqual(FarPointer far, const void* near, uint16_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(near);
    for (uint16_t i = 0; i < count; ++i)
        if (PeekByte(far.Segment, uint16_t(far.Offset + i)) != p[i]) return false;
    return true;
}
