// The manager's life cycle: installation at start (SideKick, DOS version and
// state, vectors), the memory kept resident, terminate-and-stay-resident,
// unloading, and the exit procedure.
#include "resident/resident.h"
#include "rt/rt.h"

// Only the unload, resident, reads ManagerInstalled; the rest serve the
// start-up and lie with it.
KOVA_STARTUP_VARIABLE uint8_t SideKickFound;
KOVA_STARTUP_VARIABLE uint8_t StayingResident;
uint8_t ManagerInstalled;
KOVA_STARTUP_VARIABLE uint16_t DosVersion;
KOVA_STARTUP_VARIABLE FarPointer InitialFreeListEnd;
KOVA_STARTUP_VARIABLE uint16_t InitialStackSegment;

namespace {

KOVA_STARTUP_VARIABLE ExitProcedure savedExitProc;

KOVA_STARTUP_DATA constexpr ShortString<26> VersionMessage = Counted<26>("Unsupported version of DOS");
KOVA_STARTUP_DATA constexpr ShortString<29> InstallMessage = Counted<29>("Unable to install TSR manager");

// The manager's vectors: slot n is entry n - 1, and ManagerState's PrevInt05
// to PrevInt28 follow the same order.
struct ManagerVector {
    uint8_t Interrupt;
    void (*Handler)();
    bool From4000h;  // taken only from DOS version 4000h (major 64) on
};
KOVA_STARTUP_DATA constexpr ManagerVector ManagerVectors[ManagerSlotCount] = {
    {0x05, Int05Handler, false}, {0x08, Int08Handler, false}, {0x09, Int09Handler, false}, {0x10, Int10Handler, true},
    {0x13, Int13Handler, false}, {0x14, Int14Handler, true},  {0x16, Int16Handler, false}, {0x17, Int17Handler, true},
    {0x25, Int25Handler, false}, {0x26, Int26Handler, false}, {0x28, Int28Handler, false},
};
static_assert(__builtin_offsetof(ManagerStateRecord, PrevInt28) - __builtin_offsetof(ManagerStateRecord, PrevInt05) ==
                  (ManagerSlotCount - 1) * sizeof(FarPointer),
              "one PrevInt field per manager slot");

// The vectors always taken, or those taken from DOS 4000h on, in slot order.
KOVA_STARTUP void TakeAll(bool from4000h) {
    for (uint8_t slot = 1; slot <= ManagerSlotCount; ++slot) {
        const ManagerVector& v = ManagerVectors[slot - 1];
        if (v.From4000h == from4000h && !TakeVector(v.Interrupt, slot, FarAddress(v.Handler))) AbortInstall(false);
    }
}

KOVA_STARTUP uint16_t StackSegment() {
    uint16_t ss;
    asm volatile("movw %%ss, %0" : "=r"(ss));
    return ss;
}

uint16_t DosFunction(uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
    RegisterBlock r{};
    r.AX = ax;
    r.BX = bx;
    r.ES = es;
    CallDos(r);
    return r.AX;
}

}  // namespace

KOVA_STARTUP bool SideKickSignatureAt(FarPointer handler) {
    // The four bytes in front of the entry, inside the handler's segment.
    // Read byte by byte: a word at offset FFFFh would not wrap on a 386.
    return PeekByte(handler.Segment, uint16_t(handler.Offset - 4)) == 0x53 &&
           PeekByte(handler.Segment, uint16_t(handler.Offset - 3)) == 0x4B &&
           PeekByte(handler.Segment, uint16_t(handler.Offset - 2)) == 0x42 &&
           PeekByte(handler.Segment, uint16_t(handler.Offset - 1)) == 0x49;
}

KOVA_STARTUP void InitResidentManager() {
    ManagerInstalled = 0;
    memset(&OwnModuleRecord, 0, sizeof OwnModuleRecord);
    InitialFreeListEnd = FreeListPointer();
    InitialStackSegment = StackSegment();
    ManagerState.ManagerDataSeg = OwnSegment();
    InstallManager();
    savedExitProc = HookExitProcedure(ManagerExitProc);
}

KOVA_STARTUP void InstallManager() {
    if (ManagerInstalled) return;
    FarPointer timer;
    GetVector(0x08, timer);
    SideKickFound = SideKickSignatureAt(timer) ? 1 : 0;
    memset(&PopupTable, 0, sizeof PopupTable);
    if (!CollectSystemState()) AbortInstall(true);
    TakeAll(false);
    if (DosVersion >= 0x4000) TakeAll(true);
    ManagerInstalled = 1;
}

KOVA_STARTUP bool CollectSystemState() {
    ManagerStateRecord& m = ManagerState;
    DosPopupActive = 0;

    RegisterBlock r{};
    r.AH = 0x2F;
    CallDos(r);
    m.ProgramDta = FarPointer{r.BX, r.ES};
    m.ProgramPsp = PspSegment();

    // PrevInt05 .. PrevInt28 follow each other in ManagerState, in slot order.
    FarPointer* prev = reinterpret_cast<FarPointer*>(reinterpret_cast<uint8_t*>(&m) +
                                                     __builtin_offsetof(ManagerStateRecord, PrevInt05));
    GetVector(0x02, m.InstallInt02);
    for (unsigned i = 0; i < ManagerSlotCount; ++i) GetVector(ManagerVectors[i].Interrupt, prev[i]);
    GetVector(0x75, m.InstallInt75);

    r = RegisterBlock{};
    r.AH = 0x30;
    CallDos(r);
    DosVersion = uint16_t(r.AL << 8 | r.AH);

    // CallInterrupt keeps our DS around the call.
    r = RegisterBlock{};
    r.AH = 0x34;
    CallDos(r);
    FarPointer inDos{r.BX, r.ES};
    m.InDosFlagPtr = inDos;

    if (DosVersion < 0x0200) return false;

    uint16_t v = DosVersion, off = inDos.Offset, crit;
    if (v <= 0x02FF) {
        crit = uint16_t(off + 1);
        m.Dos3OrLater = 0;
    } else if (v == 0x0300) {
        crit = off == 0x019C ? uint16_t(off - 1) : uint16_t(off - 0x01AA);
    } else if (v <= 0x0309) {
        crit = off;
    } else {
        // 3.10 on, and DOS 4 and later too: the byte before InDOS. (InDOS
        // itself is lowered while DOS runs its critical-error handler.)
        crit = uint16_t(off - 1);
    }
    m.CritErrFlagPtr = FarPointer{crit, inDos.Segment};
    return true;
}

KOVA_STARTUP void AbortInstall(bool versionProblem) {
    WriteStringLine(Output, versionProblem ? VersionMessage.Str() : InstallMessage.Str());
    Halt(1);
}

// Every paragraph from the PSP up to the heap top: the paragraph the top
// points into counts only when part of it is in use.
KOVA_STARTUP uint16_t ResidentParagraphs() {
    FarPointer top = HeapTopPointer();
    return uint16_t(top.Segment - PspSegment() + (top.Offset != 0));
}

KOVA_STARTUP FarPointer FreeListPointer() {
    FarPointer p = FreeListPointerRaw();
    if (p.Offset == 0) return FarPointer{0, uint16_t(p.Segment + 0x1000)};
    return FarPointer{uint16_t(p.Offset & 15), uint16_t(p.Segment + (p.Offset >> 4))};
}

KOVA_STARTUP int32_t PointerDistance(FarPointer high, FarPointer low) {
    return int32_t(LinearAddress(high)) - int32_t(LinearAddress(low));
}

KOVA_STARTUP bool GoResident(uint16_t paragraphs, uint8_t exitCode) {
    if (SideKickFound) return false;
    uint16_t psp = PspSegment();
    uint16_t blockParagraphs = uint16_t(PeekWord(psp, 2) - psp);
    if (ResidentParagraphs() > paragraphs) return false;
    if (paragraphs > blockParagraphs) return false;

    uint16_t freeListBytes = uint16_t(PointerDistance(InitialFreeListEnd, FreeListPointer()));
    FarPointer old = FreeListPointerRaw();
    uint16_t newSeg = uint16_t(psp + paragraphs - 0x1000);
    FarPointer moved{freeListBytes ? old.Offset : uint16_t(0), newSeg};
    if (freeListBytes) {
        // The list, moved to the end of what is kept, must stay clear of the
        // heap in use.
        uint32_t listStart = (uint32_t(psp + paragraphs) << 4) - freeListBytes;
        if (listStart < LinearAddress(HeapTopPointer())) return false;
        // Downwards or in place: a forward copy is right even if they overlap.
        for (uint16_t i = 0; i < freeListBytes; ++i)
            PokeByte(moved.Segment, uint16_t(moved.Offset + i), PeekByte(old.Segment, uint16_t(old.Offset + i)));
    }
    SetFreeListPointerRaw(moved);
    StayingResident = 1;
    for (uint8_t n : StartupVectorNumbers) SetVector(n, StartupVector(n));

    RegisterBlock r{};
    r.AH = 0x31;
    r.AL = exitCode;
    r.DX = paragraphs;
    CallDos(r);

    SetFreeListPointerRaw(old);
    StayingResident = 0;
    return false;
}

bool UnloadResident() {
    // Each taken vector must still lead to its slot's handler: straight, or
    // through the handlers of later programs that carry the sharing header,
    // or through a handler of ours that a slot numbered higher put in front.
    // The first pass only looks, at every slot whatever an earlier one showed;
    // the second takes each handler out where it is reached from, the highest
    // slot first.
    for (uint8_t pass = 0; pass < 2; ++pass) {
        bool free = true;
        for (unsigned slot = VectorSlotCount; slot-- > 0;) {
            VectorSlot& s = VectorSlots[slot];
            if (!s.Taken) continue;
            free &= ChainUnlink(s.InterruptNumber, s.Handler.Offset, pass, s.SavedVector);
            if (pass) {
                s.Taken = 0;
                s.SavedVector = FarPointer{0, 0};
            }
        }
        if (!free) return false;
        if (!pass) {
            DisablePopups();
            ManagerInstalled = 0;
        }
    }
    WithdrawModule();
    for (uint16_t handle = 0; handle < 20; ++handle) DosFunction(0x3E00, handle);
    uint16_t psp = PspSegment();
    // A program that gave its environment back when it went resident has 0 there.
    if (uint16_t environment = PeekWord(psp, 0x2C)) DosFunction(0x4900, 0, environment);
    DosFunction(0x4900, 0, psp);
    return true;
}

KOVA_STARTUP void ManagerExitProc() {
    SetExitChainHead(savedExitProc);
    if (StayingResident && EmergencyReturn.ResumePoint != 0) {
        // A halt inside a pop-up of the resident copy: the program it
        // interrupted must go on. Leave memory if allowed, else stay working;
        // either way abandon the pop-up instead of ending that program.
        UnloadResident();
        SetExitChainHead(ManagerExitProc);
        EmergencyResume();
    }
    WithdrawModule();
    DisablePopups();
}
