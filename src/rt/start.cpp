// Program start-up after the entry code, the exit-procedure chain and halt.
#include "rt/rt.h"

extern "C" char __heap_start[];

void HeapInit(FarPointer start, uint16_t blockEnd);

namespace {

uint16_t prefixSegment;
// The exit chain and its code serve Halt, which only the start-up reaches.
KOVA_STARTUP_VARIABLE ExitProcedure exitChain;
KOVA_STARTUP_VARIABLE uint8_t exitCode;
KOVA_STARTUP_VARIABLE FarPointer startupVectors[sizeof StartupVectorNumbers];

KOVA_STARTUP void InitHeap() { HeapInit(FarAddress(__heap_start), PeekWord(prefixSegment, 2)); }

KOVA_STARTUP_DATA constexpr ShortString<16> DivideMessage = Counted<16>("Division by zero");

}  // namespace

extern "C" KOVA_STARTUP void RtStart() {
    prefixSegment = OwnSegment();

    RegisterBlock r{};
    r.AH = 0x30;
    CallDos(r);
    KnownDosVersion = uint16_t(r.AL << 8 | r.AH);
    RtCritErrResult = r.AL >= 3 ? 3 : 0;

    for (unsigned i = 0; i < sizeof StartupVectorNumbers; ++i) GetVector(StartupVectorNumbers[i], startupVectors[i]);
    SetVector(0x00, FarAddress(RtInt00));
    SetVector(0x23, FarAddress(RtInt23));
    SetVector(0x24, FarAddress(RtInt24));

    InitHeap();
    AssignDosText(Input, 0);
    OpenText(Input, ModeInput);
    AssignDosText(Output, 1);
    OpenText(Output, ModeOutput);

    ProgramMain();
    Halt(0);
}

extern "C" KOVA_STARTUP void RtDivideError() {
    WriteStringLine(Output, DivideMessage.Str());
    Halt(1);
}

extern "C" KOVA_STARTUP void RtCtrlC() { Halt(1); }

KOVA_STARTUP ExitProcedure ExitChainHead() { return exitChain; }
KOVA_STARTUP void SetExitChainHead(ExitProcedure proc) { exitChain = proc; }

KOVA_STARTUP ExitProcedure HookExitProcedure(ExitProcedure proc) {
    ExitProcedure displaced = exitChain;
    exitChain = proc;
    return displaced;
}
KOVA_STARTUP uint8_t CurrentExitCode() { return exitCode; }
uint16_t PspSegment() { return prefixSegment; }
KOVA_STARTUP uint16_t StartupDosVersion() { return KnownDosVersion; }

KOVA_STARTUP FarPointer StartupVector(uint8_t number) {
    for (unsigned i = 0; i < sizeof StartupVectorNumbers; ++i)
        if (StartupVectorNumbers[i] == number) return startupVectors[i];
    return FarPointer{0, 0};
}

KOVA_STARTUP void Halt(uint8_t code) {
    exitCode = code;
    // Each procedure puts back the head it displaced, so the rest follows.
    while (ExitProcedure proc = exitChain) {
        exitChain = nullptr;
        proc();
    }
    for (unsigned i = 0; i < sizeof StartupVectorNumbers; ++i) SetVector(StartupVectorNumbers[i], startupVectors[i]);
    RegisterBlock r{};
    r.AX = uint16_t(0x4C00 | exitCode);
    for (;;) CallDos(r);
}
