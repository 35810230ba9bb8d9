// Register-block interrupt calls and interrupt vectors.
#include "../check.h"

using namespace check;

// Handlers with known results: every register set, carry set or clear in the
// flags they return.
extern "C" __attribute__((naked)) void SetsEverythingWithCarry() {
    asm volatile(
        "pushw %bp\n\t"
        "movw %sp, %bp\n\t"
        "orw $1, 6(%bp)\n\t"
        "popw %bp\n\t"
        "movw $0x1111, %ax\n\t"
        "movw $0x2222, %bx\n\t"
        "movw $0x3333, %cx\n\t"
        "movw $0x4444, %dx\n\t"
        "movw $0x5555, %bp\n\t"
        "movw $0x6666, %si\n\t"
        "movw $0x7777, %di\n\t"
        "pushw $0x8888\n\t"
        "popw %ds\n\t"
        "pushw $0x9999\n\t"
        "popw %es\n\t"
        "iret");
}
extern "C" __attribute__((naked)) void ClearsCarryEchoesInput() {
    asm volatile(
        "pushw %bp\n\t"
        "movw %sp, %bp\n\t"
        "andw $0xFFFE, 6(%bp)\n\t"
        "popw %bp\n\t"
        "notw %ax\n\t"
        "iret");
}

namespace {

void Registers() {
    FarPointer old60, old61;
    GetVector(0x60, old60);
    GetVector(0x61, old61);
    SetVector(0x60, FarAddress(SetsEverythingWithCarry));
    SetVector(0x61, FarAddress(ClearsCarryEchoesInput));

    RegisterBlock r{};
    r.Flags = 0;
    CallInterrupt(0x60, r);
    Equal(r.AX, 0x1111, "AX back");
    Equal(r.BX, 0x2222, "BX back");
    Equal(r.CX, 0x3333, "CX back");
    Equal(r.DX, 0x4444, "DX back");
    Equal(r.BP, 0x5555, "BP back");
    Equal(r.SI, 0x6666, "SI back");
    Equal(r.DI, 0x7777, "DI back");
    Equal(r.DS, 0x8888, "DS back");
    Equal(r.ES, 0x9999, "ES back");
    That(r.Flags & CarryFlag, "carry from the interrupt reaches Flags");

    // Registers go in as given; the Flags field going in has no effect.
    RegisterBlock e{};
    e.AX = 0x0F0F;
    e.BX = 0x1234;
    e.SI = 0xBEEF;
    e.DS = 0x4321;
    e.ES = 0xA5A5;
    e.BP = 0x7E7E;
    e.Flags = 0xFFFF;
    CallInterrupt(0x61, e);
    Equal(e.AX, 0xF0F0, "AX went in");
    Equal(e.BX, 0x1234, "BX went in and came back");
    Equal(e.SI, 0xBEEF, "SI went in and came back");
    Equal(e.DS, 0x4321, "DS went in and came back");
    Equal(e.ES, 0xA5A5, "ES went in and came back");
    Equal(e.BP, 0x7E7E, "BP went in and came back");
    That(!(e.Flags & CarryFlag), "carry clear after the Flags field held FFFFh");

    SetVector(0x60, old60);
    SetVector(0x61, old61);
}

void FailingDosCall() {
    // Closing a handle that is not open fails with carry and error 6.
    RegisterBlock r{};
    r.AH = 0x3E;
    r.BX = 99;
    r.CX = 0xC0C0;
    r.DX = 0xD0D0;
    r.SI = 0x5151;
    r.DI = 0xD1D1;
    r.BP = 0xB0B0;
    r.ES = OwnSegment();
    CallDos(r);
    That(r.Flags & CarryFlag, "failing DOS call sets carry");
    Equal(r.AX, 6, "failing DOS call gives its error code");
    Equal(r.BX, 99, "BX unchanged by the failing call");
    Equal(r.CX, 0xC0C0, "CX unchanged by the failing call");
    Equal(r.DX, 0xD0D0, "DX unchanged by the failing call");
    Equal(r.SI, 0x5151, "SI unchanged by the failing call");
    Equal(r.DI, 0xD1D1, "DI unchanged by the failing call");
    Equal(r.BP, 0xB0B0, "BP unchanged by the failing call");
    Equal(r.ES, OwnSegment(), "ES unchanged by the failing call");

    RegisterBlock v{};
    v.AH = 0x30;
    CallDos(v);
    That(!(v.Flags & CarryFlag) || v.AL != 0, "a call that works");
}

void Vectors() {
    // Every vector number: reading and writing back the value read changes nothing.
    bool same = true;
    for (unsigned n = 0; n < 256; ++n) {
        FarPointer v, w;
        GetVector(uint8_t(n), v);
        SetVector(uint8_t(n), v);
        GetVector(uint8_t(n), w);
        FarPointer t = PeekFar(0, uint16_t(n * 4));
        same = same && SameFar(v, w) && SameFar(v, t);
    }
    That(same, "GetVector then SetVector leaves every vector as it was");

    FarPointer old, now;
    GetVector(0xFF, old);
    SetVector(0xFF, MakeFar(0x1234, 0x5678));
    GetVector(0xFF, now);
    That(SameFar(now, MakeFar(0x1234, 0x5678)), "SetVector of vector FFh");
    Equal(PeekWord(0, 0x3FC), 0x5678, "vector FFh offset in the table");
    Equal(PeekWord(0, 0x3FE), 0x1234, "vector FFh segment in the table");
    SetVector(0xFF, old);
}

// A memory control block and the block after it, in this program's memory:
// paragraph 0 the MCB, then two paragraphs of which the MCB may claim fewer.
alignas(16) uint8_t area[64];

uint16_t FixtureBlock(char kind, uint16_t paragraphs, const char* bytes, unsigned count) {
    uint16_t mcb = uint16_t(OwnSegment() + (uint16_t(uintptr_t(area)) >> 4));
    for (unsigned i = 0; i < sizeof area; ++i) area[i] = 0;
    area[0] = uint8_t(kind);
    area[1] = 0x34;
    area[2] = 0x12;
    area[3] = uint8_t(paragraphs);
    area[4] = uint8_t(paragraphs >> 8);
    for (unsigned i = 0; i < count; ++i) area[16 + i] = uint8_t(bytes[i]);
    return uint16_t(mcb + 1);
}

void Environment() {
    CountedString path;
    bool own = EnvironmentProgramPath(PeekWord(PspSegment(), 0x2C), path);
    if (StartupDosVersion() >= 0x0300) {
        That(own, "our own environment holds our path");
        SameText(path, "C:\\TDOS.COM", "our own path");
    } else {
        That(!own && path.Length == 0, "no path after the environment before DOS 3.0");
    }

    struct Case {
        char kind;
        uint16_t paragraphs;
        const char* bytes;
        unsigned count;
        const char* path;  // nullptr: none
        const char* what;
    };
    // Past the first paragraph lies what an unbounded reader would find.
    const Case cases[] = {
        {'M', 1, "A=1\0\0\1\0C:\\X.COM\0", 16, "C:\\X.COM", "a path that ends on the block's last byte"},
        {'Z', 2, "A=1\0B=2\0\0\1\0C:\\P\\Y.COM\0", 22, "C:\\P\\Y.COM", "the last block of the chain"},
        {'M', 1, "A=1\0\0\1\0C:\\LONG.COM\0", 18, nullptr, "a path that runs past the block"},
        {'M', 1, "ABCDEFGHIJKLMNOP\0\0\1\0Y\0", 22, nullptr, "strings that run past the block"},
        {'M', 1, "ABCDEFGHIJKLM\0\0\1\0Y\0", 19, nullptr, "a count word cut by the block's end"},
        {'M', 0, "\0\0\1\0Y\0", 6, nullptr, "a block of no paragraphs"},
        {'M', 1, "A=1\0\0\0\0C:\\X.COM\0", 16, nullptr, "a count of 0: no path (DOS 2)"},
        {'Q', 1, "A=1\0\0\1\0C:\\X.COM\0", 16, nullptr, "no MCB in front"},
    };
    for (const Case& c : cases) {
        uint16_t env = FixtureBlock(c.kind, c.paragraphs, c.bytes, c.count);
        bool found = EnvironmentProgramPath(env, path);
        if (c.path)
            That(found && SameText(path, c.path, c.what), c.what);
        else
            That(!found && path.Length == 0, c.what);
    }
    Equal(int32_t(MemoryBlockBytes(FixtureBlock('Z', 0x1234, "", 0))), 0x12340, "block bytes from the MCB");
    Equal(int32_t(MemoryBlockBytes(FixtureBlock('m', 1, "", 0))), 0, "no MCB: no bytes");
}

}  // namespace

extern "C" void ProgramMain() {
    Registers();
    FailingDosCall();
    Vectors();
    Environment();
    Done("TDOS");
}
