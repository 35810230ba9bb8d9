// The watched services pass through the manager's handlers unchanged: fake
// previous handlers stand on INT 13h, 16h, 25h and 26h before the manager
// installs, so every result the caller sees can be compared with what the
// fake produced.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" {
uint16_t fakeCalls;  // calls that reached a fake
uint16_t fakeBusySeen;  // BusyBits as a fake saw them
uint16_t pollsLeft;  // INT 16h 01h/11h: polls answered "no key" before a key
uint16_t polls;  // 01h/11h calls that reached the fake
uint16_t reads00, reads10;  // 00h / 10h calls that reached the fake
uint16_t others, otherAX;  // calls of any other function that reached the fake, and the AX of the last
uint16_t nestedDepth;

// INT 13h: AH=01h fails (carry, AH=AAh), AH=02h succeeds; both leave their
// flags with RETF 2 as a BIOS does. AH=03h calls INT 13h AH=01h from inside.
__attribute__((naked)) void FakeInt13() {
    asm volatile(
        "incw %cs:fakeCalls\n\t"
        "pushw %ax\n\t"
        "movw %cs:ManagerState+0x4C, %ax\n\t"
        "movw %ax, %cs:fakeBusySeen\n\t"
        "popw %ax\n\t"
        "cmpb $3, %ah\n\t"
        "je 3f\n\t"
        "cmpb $1, %ah\n\t"
        "jne 1f\n\t"
        "movw $0xAA13, %ax\n\t"
        "movw $0x1313, %bx\n\t"
        "stc\n\t"
        "lretw $2\n"
        "1:\n\t"
        "movw $0x0013, %ax\n\t"
        "movw $0x3131, %bx\n\t"
        "clc\n\t"
        "lretw $2\n"
        "3:\n\t"
        "incw %cs:nestedDepth\n\t"
        "movb $1, %ah\n\t"
        "int $0x13\n\t"  // carry and AAh come back from the inner call
        "movw $0x0333, %cx\n\t"
        "lretw $2");
}

// INT 25h / 26h: leave the caller's Flags word on its stack (far return);
// 25h fails, 26h succeeds.
__attribute__((naked)) void FakeInt25() {
    asm volatile(
        "incw %cs:fakeCalls\n\t"
        "movw $0x2525, %ax\n\t"
        "stc\n\t"
        "lretw");
}
__attribute__((naked)) void FakeInt26() {
    asm volatile(
        "incw %cs:fakeCalls\n\t"
        "movw $0x2626, %ax\n\t"
        "clc\n\t"
        "lretw");
}

// INT 16h: 01h/11h say "no key" (ZF set) while pollsLeft > 0, then "key"
// (ZF clear, AX = 1C0Dh); 00h/10h read AX = 1C0Dh; any other function
// returns the complement of its AX with carry set, by RETF 2.
__attribute__((naked)) void FakeInt16() {
    asm volatile(
        "incw %cs:fakeCalls\n\t"
        "cmpb $0x01, %ah\n\t"
        "je 1f\n\t"
        "cmpb $0x11, %ah\n\t"
        "je 1f\n\t"
        "cmpb $0x10, %ah\n\t"
        "je 2f\n\t"
        "testb %ah, %ah\n\t"
        "jne 4f\n\t"
        "incw %cs:reads00\n\t"
        "movw $0x1C0D, %ax\n\t"
        "iretw\n"
        "2:\n\t"
        "incw %cs:reads10\n\t"
        "movw $0x1C0D, %ax\n\t"
        "iretw\n"
        "1:\n\t"
        "incw %cs:polls\n\t"
        "cmpw $0, %cs:pollsLeft\n\t"
        "je 3f\n\t"
        "decw %cs:pollsLeft\n\t"
        "cmpw %ax, %ax\n\t"  // ZF set: no key
        "lretw $2\n"
        "3:\n\t"
        "movw $0x1C0D, %ax\n\t"
        "orw $1, %ax\n\t"  // ZF clear
        "lretw $2\n"
        "4:\n\t"
        "incw %cs:others\n\t"
        "movw %ax, %cs:otherAX\n\t"
        "notw %ax\n\t"
        "stc\n\t"
        "lretw $2");
}
}

namespace {

struct Result {
    uint16_t AX, BX, CX, Flags, StackDrop;
};

Result Int13(uint16_t ax) {
    Result r{};
    uint16_t bx = 0x7777, cx = 0x5555, flags;
    asm volatile("int $0x13\n\tpushfw\n\tpopw %w3" : "+a"(ax), "+b"(bx), "+c"(cx), "=r"(flags) : : "memory", "cc");
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.Flags = flags;
    return r;
}

// INT 25h or 26h: also how many bytes the call left on the stack.
template <int N>
Result DiskAbsolute() {
    Result r{};
    uint16_t ax = 0, flags, before, after;
    asm volatile(
        "movw %%sp, %w2\n\t"
        "int %4\n\t"
        "pushfw\n\t"
        "popw %w1\n\t"
        "movw %%sp, %w3\n\t"
        "movw %w2, %%sp"
        : "+a"(ax), "=&r"(flags), "=&r"(before), "=&r"(after)
        : "i"(N)
        : "memory", "cc");
    r.AX = ax;
    r.Flags = flags;
    r.StackDrop = uint16_t(before - after);
    return r;
}

Result Int16(uint16_t ax) {
    Result r{};
    uint16_t flags;
    asm volatile("int $0x16\n\tpushfw\n\tpopw %w1" : "+a"(ax), "=r"(flags) : : "memory", "cc");
    r.AX = ax;
    r.Flags = flags;
    return r;
}

void DiskFlags() {
    struct Case {
        const char* what;
        uint16_t ax;
        uint16_t wantAX, wantBX;
        bool carry;
    };
    const Case cases[] = {
        {"INT 13h failing", 0x0100, 0xAA13, 0x1313, true},
        {"INT 13h succeeding", 0x0200, 0x0013, 0x3131, false},
    };
    for (const Case& c : cases) {
        fakeCalls = 0;
        Result r = Int13(c.ax);
        Text(c.what);
        Line("");
        Equal(fakeCalls, 1, "  reached the previous handler once");
        Equal(r.AX, c.wantAX, "  AX of the previous handler");
        Equal(r.BX, c.wantBX, "  BX of the previous handler");
        Equal(r.CX, 0x5555, "  CX untouched");
        Equal(r.Flags & CarryFlag, c.carry ? 1 : 0, "  carry of the previous handler");
        That(fakeBusySeen & BusyInt13, "  INT 13h marked busy while it runs");
        Equal(ManagerState.BusyBits, 0, "  nothing busy afterwards");
    }

    Result r25 = DiskAbsolute<0x25>();
    Equal(r25.AX, 0x2525, "INT 25h: AX of the previous handler");
    Equal(r25.Flags & CarryFlag, 1, "INT 25h: carry reaches the caller");
    Equal(r25.StackDrop, 2, "INT 25h: the caller's Flags word stays on its stack");
    Result r26 = DiskAbsolute<0x26>();
    Equal(r26.AX, 0x2626, "INT 26h: AX of the previous handler");
    Equal(r26.Flags & CarryFlag, 0, "INT 26h: no carry");
    Equal(r26.StackDrop, 2, "INT 26h: the caller's Flags word stays on its stack");
    Equal(ManagerState.BusyBits, 0, "INT 25h/26h: nothing busy afterwards");
}

void NestedCall() {
    fakeCalls = 0;
    nestedDepth = 0;
    Result r = Int13(0x0300);
    Equal(fakeCalls, 2, "nested INT 13h: both calls reach the previous handler");
    Equal(r.AX, 0xAA13, "nested INT 13h: the inner result comes back");
    Equal(r.CX, 0x0333, "nested INT 13h: the outer call returns to its caller");
    Equal(r.Flags & CarryFlag, 1, "nested INT 13h: carry of the inner call");
    Equal(ManagerState.BusyBits, 0, "nested INT 13h: nothing busy afterwards");
}

void KeyboardServices() {
    struct Case {
        const char* what;
        uint16_t ax;
        bool enhanced;  // bit 4 of 0040:0096
        uint16_t noKeyPolls;
        uint16_t wantPolls, wantReads00, wantReads10;
    };
    const Case cases[] = {
        {"00h polls through 01h, then reads", 0x0000, false, 3, 4, 1, 0},
        {"00h polls on an enhanced keyboard too", 0x0000, true, 2, 3, 1, 0},
        {"10h polls through 11h on an enhanced keyboard", 0x1000, true, 3, 4, 0, 1},
        {"10h is passed on as is otherwise", 0x1000, false, 3, 0, 0, 1},
    };
    uint8_t keyboardFlags = PeekByte(0x40, 0x96);
    for (const Case& c : cases) {
        PokeByte(0x40, 0x96, uint8_t(c.enhanced ? keyboardFlags | 0x10 : keyboardFlags & ~0x10));
        polls = reads00 = reads10 = 0;
        pollsLeft = c.noKeyPolls;
        Result r = Int16(c.ax);
        Text(c.what);
        Line("");
        Equal(r.AX, 0x1C0D, "  the key word");
        Equal(polls, c.wantPolls, "  polls");
        Equal(reads00, c.wantReads00, "  00h reads");
        Equal(reads10, c.wantReads10, "  10h reads");
        Equal(ManagerState.BusyBits, 0, "  nothing busy afterwards");
    }
    PokeByte(0x40, 0x96, keyboardFlags);

    // Every other function goes to the previous handler once, as it came,
    // and its result comes back: functions of both parities of AH's bits
    // 0, 5 and 6 (the key checks' way and the longer one), and the module
    // query while no module is announced.
    struct Other {
        const char* what;
        uint16_t ax;
    };
    const Other otherCases[] = {
        {"02h shift state", 0x0200},
        {"12h extended shift state", 0x1234},
        {"03h typematic rate", 0x0305},
        {"05h store a key", 0x05AB},
        {"21h", 0x2100},
        {"F0h with another AL", 0xF000},
        {"F1h", 0xF1F0},
        {"F0F0h, no module announced", 0xF0F0},
    };
    for (const Other& c : otherCases) {
        others = otherAX = 0;
        Result r = Int16(c.ax);
        Text(c.what);
        Line("");
        Equal(others, 1, "  reached the previous handler once");
        Equal(otherAX, c.ax, "  with the caller's AX");
        Equal(r.AX, uint16_t(~c.ax), "  AX of the previous handler");
        Equal(r.Flags & CarryFlag, 1, "  carry of the previous handler");
        Equal(ManagerState.BusyBits, 0, "  nothing busy afterwards");
    }

    pollsLeft = 1;
    Result none = Int16(0x0100);
    That(none.Flags & ZeroFlag, "01h: zero flag (no key) reaches the caller");
    Result some = Int16(0x0100);
    That(!(some.Flags & ZeroFlag), "01h: zero flag clear (a key) reaches the caller");
    Equal(some.AX, 0x1C0D, "01h: the key word reaches the caller");
}

}  // namespace

extern "C" void ProgramMain() {
    FarPointer old13, old16, old25, old26;
    GetVector(0x13, old13);
    GetVector(0x16, old16);
    GetVector(0x25, old25);
    GetVector(0x26, old26);
    SetVector(0x13, FarAddress(FakeInt13));
    SetVector(0x16, FarAddress(FakeInt16));
    SetVector(0x25, FarAddress(FakeInt25));
    SetVector(0x26, FarAddress(FakeInt26));
    InitVectorSlots();
    InitResidentManager();

    DiskFlags();
    NestedCall();
    KeyboardServices();

    // Everything goes back before the fakes are removed.
    GiveBackAllVectors();
    SetVector(0x13, old13);
    SetVector(0x16, old16);
    SetVector(0x25, old25);
    SetVector(0x26, old26);
    Done("TRHOOK");
}
