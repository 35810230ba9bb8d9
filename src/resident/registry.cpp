// The resident-module registry: announced modules form a chain of
// ModuleRecords, and INT 16h AX=F0F0h is answered by the newest of them
// (Int16Handler answers for this program).
#include "resident/resident.h"
#include "rt/rt.h"

namespace {

constexpr uint16_t QueryAnswer = 0x0F0F;

KOVA_STARTUP bool SameName(FarPointer a, FarPointer b) {
    uint8_t length = PeekByte(a.Segment, a.Offset);
    if (PeekByte(b.Segment, b.Offset) != length) return false;
    for (uint16_t i = 1; i <= length; ++i)
        if (PeekByte(a.Segment, uint16_t(a.Offset + i)) != PeekByte(b.Segment, uint16_t(b.Offset + i))) return false;
    return true;
}

// Word by word: PeekFar called twice would be kept out of line, with the
// resident code.
KOVA_STARTUP FarPointer OlderOf(FarPointer r) {
    uint16_t at = uint16_t(r.Offset + __builtin_offsetof(ModuleRecord, Older));
    return FarPointer{PeekWord(r.Segment, at), PeekWord(r.Segment, uint16_t(at + 2))};
}
FarPointer RecordName(FarPointer r) {
    return PeekFar(r.Segment, uint16_t(r.Offset + __builtin_offsetof(ModuleRecord, Name)));
}
void SetOlder(FarPointer r, FarPointer v) {
    PokeFar(r.Segment, uint16_t(r.Offset + __builtin_offsetof(ModuleRecord, Older)), v);
}
void SetNewer(FarPointer r, FarPointer v) {
    PokeFar(r.Segment, uint16_t(r.Offset + __builtin_offsetof(ModuleRecord, Newer)), v);
}

// The answering module's record, or nil when nobody answers.
KOVA_STARTUP FarPointer Query() {
    RegisterBlock r{};
    r.AX = ModuleQueryWord;
    CallInterrupt(0x16, r);
    if (r.AX != QueryAnswer) return FarPointer{0, 0};
    return FarPointer{r.DI, r.ES};
}

}  // namespace

KOVA_STARTUP FarPointer FindModule(FarPointer name) {
    // The chain is other programs' data. A second pointer at half the pace
    // meets the first inside a loop, and no real chain holds ModuleChainLimit
    // modules: either way the walk ends as if the name were nowhere.
    FarPointer r = Query(), behind = r;
    for (unsigned n = 0; !IsNil(r) && n < ModuleChainLimit; ++n) {
        if (SameName(RecordName(r), name)) return r;
        r = OlderOf(r);
        if (n & 1) behind = OlderOf(behind);
        if (SameFar(r, behind)) break;
    }
    return FarPointer{0, 0};
}

KOVA_STARTUP bool ModuleResident(FarPointer name) { return !IsNil(FindModule(name)); }

KOVA_STARTUP void AnnounceModule(FarPointer name, FarPointer serviceEntry) {
    if (ModuleAnnounced) return;
    FarPointer own = FarAddress(&OwnModuleRecord);
    RegisterBlock r{};
    r.AX = ModuleQueryWord;
    CallInterrupt(0x16, r);
    if (r.AX == QueryAnswer) {
        FarPointer older{r.DI, r.ES};
        SetNewer(older, own);
        OwnModuleRecord.Older = older;
    } else {
        OwnModuleRecord.Older = FarPointer{0, 0};
    }
    OwnModuleRecord.Name = name;
    OwnModuleRecord.Newer = FarPointer{0, 0};
    OwnModuleRecord.FormatTag = 0x0400;
    OwnModuleRecord.ServiceEntry = IsNil(serviceEntry) ? FarAddress(&DefaultServiceEntry) : serviceEntry;
    ModuleAnnounced = 1;
}

void WithdrawModule() {
    if (!ModuleAnnounced) return;
    FarPointer older = OwnModuleRecord.Older, newer = OwnModuleRecord.Newer;
    if (!IsNil(older)) SetNewer(older, newer);
    if (!IsNil(newer)) SetOlder(newer, older);
    ModuleAnnounced = 0;
}
