// The victim of the stress tests: a 386 program that KOVA pops up over at any
// moment. It loops over INT 21h, 10h, 13h, 16h and a stretch of pure
// computation, each step entered with every 32-bit register, ES, FS, GS and
// the flags set to fresh values, and checks after it that everything the
// service does not return is what it set: registers (the upper halves too),
// flags, its memory, its disk transfer address, its PSP and its cursor. Every
// key word it reads goes into StressKeys; the harness reads that log, the
// fault count and the first fault from this program's memory (symbols of
// TSTRESS.elf). Ends on the key word FFFFh with the number of faults as its
// exit code.
#include "../check.h"

namespace {

struct StepRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t es, fs, gs, flags, ds, pad;
};
static_assert(sizeof(StepRegisters) == 40, "the assembly uses these offsets");

enum Service : uint8_t { kInt21, kInt10, kInt13, kInt16, kCompute };
enum Changed : uint16_t {
    kAX = 1,
    kBX = 2,
    kCX = 4,
    kDX = 8,
    kSI = 16,
    kDI = 32,
    kBP = 64,
    kES = 128,
};
constexpr uint16_t kCF = 0x0001, kZF = 0x0040, kAllFlags = 0x0FD5;  // OF DF IF TF SF ZF AF PF CF
constexpr unsigned kPatternWords = 260;
constexpr unsigned kComputeRounds = 150;

}  // namespace

extern "C" {
StepRegisters StepIn, StepOut;
uint16_t StepTarget;
uint8_t StepService;
uint16_t StressPattern[kPatternWords];
// Read by the harness.
uint16_t StressKeyCount;
uint16_t StressKeys[1024];
uint16_t StressFaults;
uint32_t StressSteps;
uint16_t StressFaultService, StressFaultField;
uint32_t StressFaultGot, StressFaultWant;
uint8_t StressDta[128];
void CheckedInt();  // runs StepService with StepIn, leaves StepOut
}

asm(R"(
    .section .text.CheckedInt,"ax",@progbits
    .code16
    .globl CheckedInt
CheckedInt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %fs
    pushw %gs
    pushw %es
    movzbw StepService, %bx
    addw %bx, %bx
    movw %cs:StepTargets(%bx), %bx
    movw %bx, %cs:StepTarget
    movw StepIn+28, %es
    movw StepIn+30, %fs
    movw StepIn+32, %gs
    movl StepIn+0, %eax
    movl StepIn+4, %ebx
    movl StepIn+8, %ecx
    movl StepIn+12, %edx
    movl StepIn+16, %esi
    movl StepIn+20, %edi
    movl StepIn+24, %ebp
    pushw StepIn+34
    popfw
    jmpw *%cs:StepTarget
StepInt21:
    int $0x21
    jmp StepAfter
StepInt10:
    int $0x10
    jmp StepAfter
StepInt13:
    int $0x13
    jmp StepAfter
StepInt16:
    int $0x16
    jmp StepAfter
StepCompute:
1:  addl %ebx, %eax
    roll $5, %eax
    xorl %eax, %edx
    movl %ecx, %edi
    andl $255, %edi
    addl %edi, %edi
    movzwl %fs:StressPattern(%di), %esi
    addl %esi, %ebp
    movzwl %gs:StressPattern+2(%di), %esi
    xorl %esi, %ebx
    rorl $3, %ebx
    addl %edx, %ebx
    decl %ecx
    jnz 1b
    pushw %cs:StepIn+34
    popfw
    movw $300, %cx
2:  nop
    loop 2b
StepAfter:
    pushfw
    popw %cs:StepOut+34
    movl %eax, %cs:StepOut+0
    movl %ebx, %cs:StepOut+4
    movl %ecx, %cs:StepOut+8
    movl %edx, %cs:StepOut+12
    movl %esi, %cs:StepOut+16
    movl %edi, %cs:StepOut+20
    movl %ebp, %cs:StepOut+24
    movw %es, %cs:StepOut+28
    movw %fs, %cs:StepOut+30
    movw %gs, %cs:StepOut+32
    movw %ds, %cs:StepOut+36
    movw %cs, %ax
    movw %ax, %ds
    popw %es
    popw %gs
    popw %fs
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl
StepTargets:
    .word StepInt21, StepInt10, StepInt13, StepInt16, StepCompute
    .previous
)");

namespace {

uint32_t seed = 0x2545F491;
uint32_t Next() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

uint16_t PatternWord(unsigned i) { return uint16_t(i * 40503u + 0x9E37u); }

uint8_t PatternChar(unsigned row, unsigned col) { return uint8_t('!' + (row * 7 + col) % 90); }
uint8_t PatternAttr(unsigned row, unsigned col) { return uint8_t(1 + (row * 3 + col) % 127); }

uint16_t cursorShape;

void Fault(Service s, unsigned field, uint32_t got, uint32_t want) {
    if (!StressFaults++) {
        StressFaultService = s;
        StressFaultField = uint16_t(field);
        StressFaultGot = got;
        StressFaultWant = want;
    }
}

// Fresh inputs: every register random, the flags random but IF set.
void Fill(uint16_t ax) {
    StepIn.eax = (Next() & 0xFFFF0000u) | ax;
    StepIn.ebx = Next();
    StepIn.ecx = Next();
    StepIn.edx = Next();
    StepIn.esi = Next();
    StepIn.edi = Next();
    StepIn.ebp = Next();
    StepIn.es = uint16_t(Next());
    StepIn.fs = uint16_t(Next());
    StepIn.gs = uint16_t(Next());
    StepIn.flags = uint16_t(0x0202 | (Next() & 0x0CD5));  // OF DF SF ZF AF PF CF at random
}

// Runs the step and checks every field the service does not return; of a
// register it returns in part (AL, BX, ...) the upper half still counts.
void Run(Service s, uint16_t changed, uint16_t keptFlags) {
    StepService = s;
    CheckedInt();
    const uint32_t* in = &StepIn.eax;
    const uint32_t* out = &StepOut.eax;
    for (unsigned i = 0; i < 7; ++i) {
        // The computation's results are checked by its caller.
        uint32_t mask = !((changed >> i) & 1) ? 0xFFFFFFFFu : s == kCompute ? 0 : 0xFFFF0000u;
        if ((in[i] ^ out[i]) & mask) Fault(s, i, out[i], in[i]);
    }
    if (!(changed & kES) && StepOut.es != StepIn.es) Fault(s, 7, StepOut.es, StepIn.es);
    if (StepOut.fs != StepIn.fs) Fault(s, 8, StepOut.fs, StepIn.fs);
    if (StepOut.gs != StepIn.gs) Fault(s, 9, StepOut.gs, StepIn.gs);
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    if (StepOut.ds != ds) Fault(s, 10, StepOut.ds, ds);
    if ((StepOut.flags ^ StepIn.flags) & keptFlags) Fault(s, 11, StepOut.flags, StepIn.flags);
}

void Want(Service s, unsigned field, uint32_t got, uint32_t want) {
    if (got != want) Fault(s, field, got, want);
}

void StepDos(unsigned it) {
    switch (it % 5) {
    case 0:  // the disk transfer address is still ours
        Fill(0x2F00);
        Run(kInt21, kES | kBX, kAllFlags);
        Want(kInt21, 20, uint32_t(StepOut.es) << 16 | uint16_t(StepOut.ebx),
             uint32_t(PspSegment()) << 16 | uint16_t(uintptr_t(StressDta)));
        break;
    case 1:  // so is the current PSP (51h: there on DOS 2 as well)
        Fill(0x5100);
        Run(kInt21, kBX, kAllFlags);
        Want(kInt21, 21, uint16_t(StepOut.ebx), PspSegment());
        break;
    case 2:
        Fill(0x3000);
        Run(kInt21, kAX | kBX | kCX, kAllFlags);
        break;
    case 3:
        Fill(0x1900);
        Run(kInt21, kAX, kAllFlags);
        break;
    default:  // DOS busy while it asks the keyboard BIOS (InDOS set)
        Fill(0x0B00);
        Run(kInt21, kAX, kAllFlags);
        break;
    }
}

void StepVideo(unsigned it) {
    if (it & 1) {
        Fill(0x0300);
        StepIn.ebx &= 0xFFFF00FFu;  // page 0
        Run(kInt10, kCX | kDX, kAllFlags);
        Want(kInt10, 22, uint16_t(StepOut.edx), 0x140A);
        Want(kInt10, 23, uint16_t(StepOut.ecx), cursorShape);
    } else {
        Fill(0x0F00);
        Run(kInt10, kAX | kBX, kAllFlags);
        Want(kInt10, 24, uint8_t(StepOut.eax), 3);
    }
}

void StepDisk(unsigned it) {
    Fill(it & 4 ? 0x0800 : 0x0000);
    StepIn.edx = (StepIn.edx & 0xFFFFFF00u) | 0x80;
    Run(kInt13, it & 4 ? kAX | kCX | kDX : kAX, kAllFlags & ~kCF);
    Want(kInt13, 25, StepOut.flags & kCF, 0);
}

void StepKeys(unsigned it) {
    Fill(0x0100);
    Run(kInt16, kAX, kAllFlags & ~kZF);
    if (StepOut.flags & kZF) return;
    uint16_t waiting = uint16_t(StepOut.eax);
    Fill(it & 8 ? 0x1000 : 0x0000);
    Run(kInt16, kAX, kAllFlags & ~kZF);
    uint16_t key = uint16_t(StepOut.eax);
    if (!(it & 8) && uint8_t(waiting) == 0xE0) waiting &= 0xFF00;  // 00h reads a grey key as xx00h
    Want(kInt16, 26, key, waiting);
    if (key == 0xFFFF) Halt(uint8_t(StressFaults > 250 ? 250 : StressFaults));
    if (StressKeyCount < 1024) StressKeys[StressKeyCount] = key;
    ++StressKeyCount;
}

void StepCompute() {
    Fill(0);
    StepIn.ecx = kComputeRounds;
    asm volatile("movw %%ds, %0" : "=r"(StepIn.fs));
    StepIn.gs = StepIn.fs;
    uint32_t a = StepIn.eax, b = StepIn.ebx, d = StepIn.edx, bp = StepIn.ebp, si = 0, di = 0;
    for (uint32_t c = kComputeRounds; c; --c) {
        a += b;
        a = a << 5 | a >> 27;
        d ^= a;
        di = (c & 255) * 2;
        si = StressPattern[di / 2];
        bp += si;
        si = StressPattern[di / 2 + 1];
        b ^= si;
        b = b >> 3 | b << 29;
        b += d;
    }
    Run(kCompute, kAX | kBX | kCX | kDX | kSI | kDI | kBP, kAllFlags);
    Want(kCompute, 30, StepOut.eax, a);
    Want(kCompute, 31, StepOut.ebx, b);
    Want(kCompute, 32, StepOut.ecx, 0);
    Want(kCompute, 33, StepOut.edx, d);
    Want(kCompute, 34, StepOut.esi, si);
    Want(kCompute, 35, StepOut.edi, di);
    Want(kCompute, 36, StepOut.ebp, bp);
}

void CheckMemory() {
    for (unsigned i = 0; i < kPatternWords; ++i)
        if (StressPattern[i] != PatternWord(i)) {
            Fault(kCompute, 40, StressPattern[i], PatternWord(i));
            StressPattern[i] = PatternWord(i);
        }
}

}  // namespace

extern "C" void ProgramMain() {
    for (unsigned i = 0; i < kPatternWords; ++i) StressPattern[i] = PatternWord(i);
    for (unsigned row = 0; row < 24; ++row)
        for (unsigned col = 0; col < 80; ++col)
            PokeWord(0xB800, uint16_t((row * 80 + col) * 2),
                     uint16_t(PatternAttr(row, col) << 8 | PatternChar(row, col)));
    // Our own disk transfer address, and the cursor at row 21, column 11.
    asm volatile("int $0x21" : : "a"(0x1A00), "d"(StressDta) : "memory", "cc");
    asm volatile("int $0x10" : : "a"(0x0200), "b"(0), "d"(0x140A) : "memory", "cc");
    uint16_t cx, dx;
    asm volatile("int $0x10" : "=c"(cx), "=d"(dx) : "a"(0x0300), "b"(0) : "memory", "cc");
    cursorShape = cx;
    for (unsigned it = 0;; ++it) {
        StepDos(it);
        StepVideo(it);
        if (it % 4 == 0) StepDisk(it);
        StepKeys(it);
        StepCompute();
        CheckMemory();
        ++StressSteps;
    }
}
