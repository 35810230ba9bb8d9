// A program interrupted by the resident test pop-up (TPOPUP) gets everything
// back: its 32-bit registers, FS and GS, its DOS context (PSP, DTA,
// Ctrl-Break state, vectors 02h, 1Bh, 23h, 24h, 75h) and its next key,
// whether the pop-up returns, leaves through EmergencyResume or halts.
//
//   TRCTX     pop-ups that use DOS, then one abandoned, then one more
//   TRCTX O   the same with DOS's break checking on (the pop-ups run with it
//             off, and it must come back on)
//   TRCTX H   a pop-up that halts: the resident copy is removed and this
//             program goes on
//   TRCTX K   the same when the copy cannot be removed (a vector taken over
//             since): it stays resident and working, and this program goes on
//   TRCTX C   the DOS calls of a pop-up watched: on DOS 2.x the critical-
//             error flag is FFh during exactly the three PSP calls of the
//             switch; on 3.0 and later it is never written
//
// The pop-up is requested through TPOPUP's test service with its command key
// already in the keyboard buffer, and starts in this program's INT 16h 01h.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" {
uint16_t breaks;  // Ctrl-Break / Ctrl-C handlers of this program entered
__attribute__((naked)) void CountBreak() { asm volatile("incw %cs:breaks\n\tiretw"); }
FarPointer service;
uint32_t after[10];  // EAX EBX ECX EDX ESI EDI EBP ESP, FS GS

// An INT 21h spy: AX and the critical-error flag at every call.
constexpr unsigned SpyRoom = 128;
uint16_t spyLog[SpyRoom][2];
uint16_t spyCount;
FarPointer spyOld, spyCrit;
__attribute__((naked)) void Spy21() {
    asm volatile(
        "pushw %ds\n\t"
        "pushw %bx\n\t"
        "pushw %si\n\t"
        "cmpw $128, %cs:spyCount\n\t"
        "jae 1f\n\t"
        "movw %cs:spyCount, %si\n\t"
        "shlw $1, %si\n\t"
        "shlw $1, %si\n\t"
        "movw %ax, %cs:spyLog(%si)\n\t"
        "ldsw %cs:spyCrit, %bx\n\t"
        "movb (%bx), %bl\n\t"
        "movb $0, %bh\n\t"
        "movw %bx, %cs:spyLog+2(%si)\n\t"
        "incw %cs:spyCount\n"
        "1:\n\t"
        "popw %si\n\t"
        "popw %bx\n\t"
        "popw %ds\n\t"
        "ljmpw *%cs:spyOld");
}
}

namespace {

const ShortString<4> popupName = Counted<4>("TPOP");

struct DosContextSnapshot {
    uint16_t Psp;
    FarPointer Dta;
    uint8_t Break;
    FarPointer Vectors[5];
};
constexpr uint8_t ContextVectors[5] = {0x02, 0x1B, 0x23, 0x24, 0x75};

RegisterBlock Dos(uint16_t ax, uint16_t dx = 0) {
    RegisterBlock r{};
    r.AX = ax;
    r.DX = dx;
    r.DS = OwnSegment();
    CallDos(r);
    return r;
}

DosContextSnapshot Snapshot() {
    DosContextSnapshot s{};
    s.Psp = Dos(0x5100).BX;
    RegisterBlock r = Dos(0x2F00);
    s.Dta = FarPointer{r.BX, r.ES};
    s.Break = Dos(0x3300).DL;
    for (unsigned i = 0; i < 5; ++i) GetVector(ContextVectors[i], s.Vectors[i]);
    return s;
}

void SameContext(const DosContextSnapshot& was) {
    DosContextSnapshot now = Snapshot();
    Equal(now.Psp, was.Psp, "  PSP");
    That(SameFar(now.Dta, was.Dta), "  DTA");
    Equal(now.Break, was.Break, "  Ctrl-Break state");
    for (unsigned i = 0; i < 5; ++i) {
        That(SameFar(now.Vectors[i], was.Vectors[i]), "  vector");
        if (!SameFar(now.Vectors[i], was.Vectors[i])) {
            Text("    of ");
            Hex(ContextVectors[i], 2);
            Line("");
        }
    }
}

uint16_t Service(uint16_t ax) {
    asm volatile("pushw %%es\n\tpushfw\n\tlcallw *%%cs:service\n\tpopw %%es" : "+a"(ax) : : "bx", "dx", "memory", "cc");
    return ax;
}

// ES:BX of service 02h: the resident copy's ManagerState.
FarPointer ResidentManagerState() {
    uint16_t ax = 0x0200, bx, es;
    asm volatile("pushw %%es\n\tpushfw\n\tlcallw *%%cs:service\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "+a"(ax), "=r"(es), "=b"(bx)
                 :
                 : "dx", "memory", "cc");
    return FarPointer{bx, es};
}

// INT 16h 01h with every register holding a pattern, upper halves included.
void PatternedKeyCheck() {
    asm volatile(
        "pushal\n\t"
        "pushw %%fs\n\t"
        "pushw %%gs\n\t"
        "movl $0xB1B2B3B4, %%ebx\n\t"
        "movl $0xC1C2C3C4, %%ecx\n\t"
        "movl $0xD1D2D3D4, %%edx\n\t"
        "movl $0xE1E2E3E4, %%esi\n\t"
        "movl $0xF1F2F3F4, %%edi\n\t"
        "movl $0x91929394, %%ebp\n\t"
        "movw $0x1234, %%ax\n\t"
        "movw %%ax, %%fs\n\t"
        "movw $0x4321, %%ax\n\t"
        "movw %%ax, %%gs\n\t"
        "movl %%esp, %%eax\n\t"
        "orl $0x5A5A0000, %%eax\n\t"
        "movl %%eax, %%esp\n\t"
        "movl $0x77770100, %%eax\n\t"
        "int $0x16\n\t"
        "movl %%eax, %%cs:after\n\t"
        "movl %%ebx, %%cs:after+4\n\t"
        "movl %%ecx, %%cs:after+8\n\t"
        "movl %%edx, %%cs:after+12\n\t"
        "movl %%esi, %%cs:after+16\n\t"
        "movl %%edi, %%cs:after+20\n\t"
        "movl %%ebp, %%cs:after+24\n\t"
        "movl %%esp, %%cs:after+28\n\t"
        "movw %%fs, %%cs:after+32\n\t"
        "movw %%gs, %%cs:after+36\n\t"
        "movzwl %%sp, %%esp\n\t"
        "popw %%gs\n\t"
        "popw %%fs\n\t"
        "popal"
        :
        :
        : "memory", "cc");
}

void SameRegisters() {
    Equal(int32_t(after[0] >> 16), 0x7777, "  EAX upper half");
    Equal(int32_t(after[1]), int32_t(0xB1B2B3B4), "  EBX");
    Equal(int32_t(after[2]), int32_t(0xC1C2C3C4), "  ECX");
    Equal(int32_t(after[3]), int32_t(0xD1D2D3D4), "  EDX");
    Equal(int32_t(after[4]), int32_t(0xE1E2E3E4), "  ESI");
    Equal(int32_t(after[5]), int32_t(0xF1F2F3F4), "  EDI");
    Equal(int32_t(after[6]), int32_t(0x91929394), "  EBP");
    Equal(int32_t(after[7] >> 16), 0x5A5A, "  ESP upper half");
    Equal(int32_t(after[8] & 0xFFFF), 0x1234, "  FS");
    Equal(int32_t(after[9] & 0xFFFF), 0x4321, "  GS");
}

char PopupResult() { return char(PeekByte(0xB800, 74 * 2)); }
char PopupReturned() { return char(PeekByte(0xB800, 75 * 2)); }

uint16_t ReadKey() {
    RegisterBlock r{};
    CallInterrupt(0x16, r);
    return r.AX;
}

// One pop-up with `command` as its key and `next` left for this program.
void PopUp(char command, const char* what, const DosContextSnapshot& was) {
    StuffKey(uint16_t(command));
    StuffKey(0x2C7A);  // z
    Equal(Service(0x0100), 1, "the pop-up is requested");
    Text(what);
    Line("");
    PatternedKeyCheck();
    SameRegisters();
    SameContext(was);
    Equal(ReadKey(), 0x2C7A, "  the next key reaches this program");
}

}  // namespace

extern "C" void ProgramMain() {
    FarPointer record = FindModule(FarAddress(&popupName));
    if (!That(!IsNil(record), "TPOPUP is resident")) Done("TRCTX");
    service = PeekFar(record.Segment, uint16_t(record.Offset + __builtin_offsetof(ModuleRecord, ServiceEntry)));

    // A context of our own that differs from the pop-up's.
    static uint8_t dta[128];
    Dos(0x1A00, uint16_t(uintptr_t(dta)));
    char mode = PeekByte(PspSegment(), 0x80) > 1 ? char(PeekByte(PspSegment(), 0x82)) : 0;
    Dos(0x3301, mode == 'O');
    const DosContextSnapshot was = Snapshot();
    Equal(was.Break, mode == 'O', "break checking as set");

    if (mode == 'C') {
        FarPointer state = ResidentManagerState();
        spyCrit =
            PeekFar(state.Segment, uint16_t(state.Offset + __builtin_offsetof(ManagerStateRecord, CritErrFlagPtr)));
        GetVector(0x21, spyOld);
        SetVector(0x21, FarAddress(Spy21));
        spyCount = 0;
        StuffKey('d');
        Service(0x0100);
        RegisterBlock r{};
        r.AH = 0x01;
        CallInterrupt(0x16, r);
        uint16_t calls = spyCount;
        SetVector(0x21, spyOld);
        bool dos2 = StartupDosVersion() < 0x0300;
        unsigned raised = 0, raisedPsp = 0;
        for (unsigned i = 0; i < calls; ++i) {
            if (spyLog[i][1] == 0) continue;
            ++raised;
            uint8_t ah = uint8_t(spyLog[i][0] >> 8);
            if ((ah == 0x50 || ah == 0x51) && spyLog[i][1] == 0xFF) ++raisedPsp;
        }
        That(calls > 20 && calls < SpyRoom, "the pop-up's DOS calls were watched");
        Equal(raised, dos2 ? 3 : 0, "calls made with the critical-error flag set");
        Equal(raisedPsp, dos2 ? 3 : 0, "of them PSP calls with the flag FFh");
        Equal(PeekByte(spyCrit.Segment, spyCrit.Offset), 0, "the flag is clear afterwards");
        Equal(PopupResult(), 'D', "the pop-up ran");
        Done("TRCTX");
    }
    if (mode == 'H' || mode == 'K') {
        PopUp('H', "pop-up that halts", was);
        Equal(PopupResult(), 'H', "  the pop-up halted");
        bool gone = IsNil(FindModule(FarAddress(&popupName)));
        if (mode == 'H') {
            That(gone, "  the halted copy is removed");
        } else {
            That(!gone, "  the halted copy stays announced");
            PopUp('D', "pop-up after a halt that could not unload", was);
            Equal(PopupResult(), 'D', "  the copy still works");
            Equal(PopupReturned(), 'r', "  the pop-up returned");
        }
        Done("TRCTX");
    }

    PopUp('D', "pop-up that uses DOS", was);
    Equal(PopupResult(), 'D', "  inside: our PSP current, a failed open reported");
    Equal(PopupReturned(), 'r', "  the pop-up returned");

    // The interrupted program's own Ctrl-Break and Ctrl-C handlers.
    FarPointer old1B, old23;
    GetVector(0x1B, old1B);
    GetVector(0x23, old23);
    SetVector(0x1B, FarAddress(CountBreak));
    SetVector(0x23, FarAddress(CountBreak));
    const DosContextSnapshot breakable = Snapshot();
    PopUp('B', "Ctrl-Break and Ctrl-C inside the pop-up", breakable);
    Equal(PopupResult(), 'B', "  the pop-up went on");
    Equal(PopupReturned(), 'r', "  and returned");
    Equal(breaks, 0, "  neither reached this program");
    SetVector(0x1B, old1B);
    SetVector(0x23, old23);

    PopUp('E', "pop-up left through EmergencyResume", was);
    Equal(PopupResult(), '!', "  abandoned three calls deep");
    Equal(PopupReturned(), ' ', "  nothing after EmergencyResume ran");

    PopUp('D', "pop-up after the abandoned one", was);
    Equal(PopupResult(), 'D', "  the DOS context is switched again");
    Equal(PopupReturned(), 'r', "  the pop-up returned");
    Done("TRCTX");
}
