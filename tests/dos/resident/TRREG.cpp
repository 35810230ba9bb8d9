// The resident-module registry across copies. Other copies are stood in for
// by fixtures: an older module answering the query through a fake INT 16h
// handler installed before the manager, and a newer one whose fake handler
// is put in front of the manager's, each with its own ModuleRecord.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" {
uint8_t olderAnswers;  // 0: the fake behaves like a BIOS without modules
ModuleRecord olderRecord, newerRecord;
FarPointer managerInt16;  // where the newer fake passes other calls on

// The BIOS of a machine without modules leaves AX alone and ES:DI anywhere.
__attribute__((naked)) void OlderInt16() {
    asm volatile(
        "cmpw $0xF0F0, %ax\n\t"
        "jne 1f\n\t"
        "cmpb $0, %cs:olderAnswers\n\t"
        "je 2f\n\t"
        "notw %ax\n\t"
        "pushw %cs\n\t"
        "popw %es\n\t"
        "movw $olderRecord, %di\n\t"
        "iretw\n"
        "2:\n\t"
        "pushw $0x1234\n\t"
        "popw %es\n\t"
        "movw $0x5678, %di\n\t"
        "1:\n\t"
        "iretw");
}
__attribute__((naked)) void NewerInt16() {
    asm volatile(
        "cmpw $0xF0F0, %ax\n\t"
        "jne 1f\n\t"
        "movw $0, %cs:newerRecord+0x0E\n\t"
        "movw $0, %cs:newerRecord+0x10\n\t"
        "notw %ax\n\t"
        "pushw %cs\n\t"
        "popw %es\n\t"
        "movw $newerRecord, %di\n\t"
        "iretw\n"
        "1:\n\t"
        "ljmpw *%cs:managerInt16");
}
}

namespace {

const ShortString<4> kova = Counted<4>("KOVA");
const ShortString<4> lowerKova = Counted<4>("kova");
const ShortString<5> kovaBlank = Counted<5>("KOVA ");
const ShortString<3> kov = Counted<3>("KOV");
const ShortString<6> middle = Counted<6>("MIDDLE");
const ShortString<5> newest = Counted<5>("NEWER");
const ShortString<5> other = Counted<5>("OTHER");

FarPointer Far(const void* p) { return FarPointer{uint16_t(uintptr_t(p)), OwnSegment()}; }
bool Same(FarPointer a, FarPointer b) { return SameFar(a, b); }

void NobodyAnswers() {
    olderAnswers = 0;
    That(IsNil(FindModule(Far(&kova))), "no module: FindModule is nil whatever ES:DI holds");
    That(!ModuleResident(Far(&kova)), "no module: ModuleResident is False");
}

void NamesCompareExactly() {
    olderAnswers = 1;
    struct Case {
        const CountedString* name;
        bool found;
        const char* what;
    };
    const Case cases[] = {
        {&kova.Str(), true, "the same name is found"},
        {&lowerKova.Str(), false, "a name differing in case is not"},
        {&kovaBlank.Str(), false, "a name with a trailing blank is not"},
        {&kov.Str(), false, "a shorter name is not"},
    };
    for (const Case& c : cases) {
        FarPointer got = FindModule(Far(c.name));
        That(c.found ? Same(got, Far(&olderRecord)) : IsNil(got), c.what);
    }
}

// Chains other programs could leave behind: the older fixture answers and
// leads through Older into records of this table.
ModuleRecord chain[ModuleChainLimit];

void ChainsThatDoNotEnd() {
    olderAnswers = 1;
    olderRecord.Name = Far(&other);
    for (ModuleRecord& r : chain) r.Name = Far(&other);
    struct Case {
        int8_t links[4];  // olderRecord's Older, then chain[0]'s, chain[1]'s: -1 olderRecord, 9 nil
        int8_t named;  // the record that holds KOVA, -1 none
        const char* what;
    };
    const Case cases[] = {
        {{-1}, -1, "a record whose Older is itself: not found"},
        {{0, -1}, -1, "two records pointing at each other: not found"},
        {{0, 1, 0}, -1, "a loop that does not come back to the first record: not found"},
        {{0, 1, 0}, 1, "a name met before the walk goes round is found"},
        {{0, 9}, 0, "an ordinary chain of two: found at its end"},
    };
    for (const Case& c : cases) {
        ModuleRecord* records[3] = {&olderRecord, &chain[0], &chain[1]};
        for (unsigned i = 0; i < 3; ++i) {
            int8_t l = c.links[i];
            records[i]->Older = l == 9 ? FarPointer{0, 0} : Far(l < 0 ? &olderRecord : &chain[l]);
        }
        if (c.named >= 0) chain[c.named].Name = Far(&kova);
        FarPointer got = FindModule(Far(&kova));
        That(c.named >= 0 ? Same(got, Far(&chain[c.named])) : IsNil(got), c.what);
        if (c.named >= 0) chain[c.named].Name = Far(&other);
    }

    // The answering record and the whole table: one record more than any
    // real chain, none repeated, the name in the last.
    olderRecord.Older = Far(&chain[0]);
    for (unsigned i = 0; i + 1 < ModuleChainLimit; ++i) chain[i].Older = Far(&chain[i + 1]);
    chain[ModuleChainLimit - 1].Older = FarPointer{0, 0};
    chain[ModuleChainLimit - 1].Name = Far(&kova);
    That(IsNil(FindModule(Far(&kova))), "a chain longer than any real one: not found");
    chain[ModuleChainLimit - 2].Name = Far(&kova);
    That(Same(FindModule(Far(&kova)), Far(&chain[ModuleChainLimit - 2])), "the last record within the bound is found");

    olderRecord.Name = Far(&kova);
    olderRecord.Older = FarPointer{0, 0};
}

void ThreeModules() {
    // This program announces itself second, between the older fixture and a
    // newer one.
    AnnounceModule(Far(&middle), FarPointer{0, 0});
    That(ModuleAnnounced == 1, "announced");
    That(Same(OwnModuleRecord.Older, Far(&olderRecord)), "own Older is the module that answered");
    That(Same(olderRecord.Newer, Far(&OwnModuleRecord)), "the older module's Newer is our record");
    Equal(OwnModuleRecord.FormatTag, 0x0400, "FormatTag");
    That(Same(OwnModuleRecord.ServiceEntry, Far(&DefaultServiceEntry)), "nil ServiceEntry: the default entry");
    Equal(DefaultServiceEntry, 0xCF, "the default entry is an IRET");

    AnnounceModule(Far(&other), FarPointer{0x1111, 0x2222});
    That(Same(OwnModuleRecord.Name, Far(&middle)), "a second announcement changes nothing");

    // Our handler answers now, and an answer clears our Newer.
    OwnModuleRecord.Newer = FarPointer{0x0BAD, 0x0BAD};
    That(Same(FindModule(Far(&middle)), Far(&OwnModuleRecord)), "the query is answered by our record");
    That(IsNil(OwnModuleRecord.Newer), "answering sets our Newer to nil");
    That(Same(FindModule(Far(&kova)), Far(&olderRecord)), "an older module is found through our Older");

    // A newer copy announces itself as AnnounceModule would.
    GetVector(0x16, managerInt16);
    SetVector(0x16, FarAddress(NewerInt16));
    newerRecord.Name = Far(&newest);
    newerRecord.Older = Far(&OwnModuleRecord);
    OwnModuleRecord.Newer = Far(&newerRecord);
    That(Same(FindModule(Far(&kova)), Far(&olderRecord)), "the first is found from the third through the second");

    WithdrawModule();
    That(ModuleAnnounced == 0, "withdrawn");
    That(Same(olderRecord.Newer, Far(&newerRecord)), "after withdrawing the middle: first.Newer is the third");
    That(Same(newerRecord.Older, Far(&olderRecord)), "after withdrawing the middle: third.Older is the first");
    That(IsNil(FindModule(Far(&middle))), "the withdrawn module is not found");
    That(Same(FindModule(Far(&kova)), Far(&olderRecord)), "the first is still found from the third");
    SetVector(0x16, managerInt16);

    That(Same(FindModule(Far(&kova)), Far(&olderRecord)), "not announced: our handler passes the query on");
    WithdrawModule();
    That(Same(olderRecord.Newer, Far(&newerRecord)), "withdrawing twice changes nothing");
}

}  // namespace

extern "C" void ProgramMain() {
    olderRecord.Name = Far(&kova);
    FarPointer old16;
    GetVector(0x16, old16);
    SetVector(0x16, FarAddress(OlderInt16));
    InitVectorSlots();
    InitResidentManager();

    NobodyAnswers();
    NamesCompareExactly();
    ChainsThatDoNotEnd();
    ThreeModules();

    GiveBackAllVectors();
    SetVector(0x16, old16);
    Done("TRREG");
}
