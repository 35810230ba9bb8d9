// A program to pop up over. It fills rows 1 to 24 with a pattern, then waits
// for keys through INT 16h function 00h (function 10h with the argument
// "10"), with every register, FS and GS set to known values across each
// wait. After each key, row 25 tells what it saw:
//   "keys N last KKKK regs ok screen ok"
// Esc ends it with the number of faults seen as the exit code.
#include "../check.h"

extern "C" KOVA_STACK_ARGS uint16_t WaitKeyChecked(uint8_t function);
extern "C" uint8_t RegisterFault;
uint8_t RegisterFault;

asm(R"(
    .section .text.WaitKeyChecked,"ax",@progbits
    .code16
    .globl WaitKeyChecked
WaitKeyChecked:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %fs
    pushw %gs
    pushw %es
    movb 26(%esp), %ah
    movw $0x4321, %bx
    movw %bx, %fs
    movw $0x8765, %bx
    movw %bx, %gs
    movw $0x2468, %bx
    movw %bx, %es
    movw %ax, %bx
    movl $0xDEAD0000, %eax
    movw %bx, %ax
    movb $0, %al
    movl $0x11112222, %ebx
    movl $0x33334444, %ecx
    movl $0x55556666, %edx
    movl $0x77778888, %esi
    movl $0x9999AAAA, %edi
    movl $0xBBBBCCCC, %ebp
    int $0x16
    pushfw
    cmpl $0x11112222, %ebx
    jne 1f
    cmpl $0x33334444, %ecx
    jne 1f
    cmpl $0x55556666, %edx
    jne 1f
    cmpl $0x77778888, %esi
    jne 1f
    cmpl $0x9999AAAA, %edi
    jne 1f
    cmpl $0xBBBBCCCC, %ebp
    jne 1f
    movl %eax, %ebx
    shrl $16, %ebx
    cmpw $0xDEAD, %bx
    jne 1f
    movw %fs, %bx
    cmpw $0x4321, %bx
    jne 1f
    movw %gs, %bx
    cmpw $0x8765, %bx
    jne 1f
    movw %es, %bx
    cmpw $0x2468, %bx
    jne 1f
    movw %ds, %bx
    movw %cs, %cx
    cmpw %cx, %bx
    je 2f
1:  incb %cs:RegisterFault
2:  popfw
    movzwl %ax, %eax
    popw %es
    popw %gs
    popw %fs
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .previous
)");

namespace {

uint8_t PatternChar(unsigned row, unsigned col) { return uint8_t('!' + (row * 7 + col) % 90); }
uint8_t PatternAttr(unsigned row, unsigned col) { return uint8_t(1 + (row * 3 + col) % 127); }

void Fill() {
    for (unsigned row = 0; row < 24; ++row)
        for (unsigned col = 0; col < 80; ++col)
            PokeWord(0xB800, uint16_t((row * 80 + col) * 2),
                     uint16_t(PatternAttr(row, col) << 8 | PatternChar(row, col)));
}

bool ScreenIntact() {
    for (unsigned row = 0; row < 24; ++row)
        for (unsigned col = 0; col < 80; ++col)
            if (PeekWord(0xB800, uint16_t((row * 80 + col) * 2)) !=
                uint16_t(PatternAttr(row, col) << 8 | PatternChar(row, col)))
                return false;
    return true;
}

unsigned statusColumn;
void Status(const char* z) {
    while (*z) PokeWord(0xB800, uint16_t((24 * 80 + statusColumn++) * 2), uint16_t(0x0700 | uint8_t(*z++)));
}
void StatusNumber(uint32_t v, bool hex) {
    char buf[12];
    unsigned n = 0;
    if (hex) {
        for (int i = 3; i >= 0; --i) buf[n++] = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    } else {
        char rev[12];
        unsigned k = 0;
        do rev[k++] = char('0' + v % 10), v /= 10;
        while (v);
        while (k) buf[n++] = rev[--k];
    }
    buf[n] = 0;
    Status(buf);
}

}  // namespace

extern "C" void ProgramMain() {
    uint8_t len = PeekByte(PspSegment(), 0x80);
    uint8_t function = (len >= 3 && PeekByte(PspSegment(), 0x82) == '1') ? 0x10 : 0x00;
    Fill();
    unsigned keys = 0, faults = 0;
    for (;;) {
        uint16_t key = WaitKeyChecked(function);
        ++keys;
        bool regs = !RegisterFault;
        bool screen = ScreenIntact();
        if (!regs || !screen) ++faults;
        RegisterFault = 0;
        statusColumn = 0;
        for (unsigned c = 0; c < 80; ++c) PokeWord(0xB800, uint16_t((24 * 80 + c) * 2), 0x0720);
        Status("keys ");
        StatusNumber(keys, false);
        Status(" last ");
        StatusNumber(key, true);
        Status(regs ? " regs ok" : " regs BAD");
        Status(screen ? " screen ok" : " screen BAD");
        // Esc, or the key word FFFFh with which the bench ends a foreground program.
        if (uint8_t(key) == 0x1B || key == 0xFFFF) Halt(uint8_t(faults > 250 ? 250 : faults));
    }
}
