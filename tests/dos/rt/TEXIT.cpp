// The exit chain: three procedures, each putting back the head it found.
// Halts with exit code 3, or by a divide error with the argument "divide".
#include "../check.h"

using namespace check;

namespace {

ExitProcedure kept[3];

void ProcA() {
    SetExitChainHead(kept[0]);
    Line(" A");
}
void ProcB() {
    SetExitChainHead(kept[1]);
    Text(" B");
}
void ProcC() {
    SetExitChainHead(kept[2]);
    Text("chain: C");
}

volatile int32_t zero;

}  // namespace

extern "C" void ProgramMain() {
    ExitProcedure procs[3] = {ProcA, ProcB, ProcC};
    for (unsigned i = 0; i < 3; ++i) {
        kept[i] = ExitChainHead();
        SetExitChainHead(procs[i]);
    }
    // Move some vectors the run-time keeps; the halt puts them back.
    SetVector(0x02, MakeFar(0x1234, 0x5678));
    SetVector(0x75, MakeFar(0x8765, 0x4321));
    if (PeekByte(PspSegment(), 0x80) >= 6) {
        volatile int32_t r = 100 / zero;
        (void)r;
    }
    Halt(3);
}
