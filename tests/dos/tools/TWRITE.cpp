// Keeps DOS busy: writes RECORDS.TXT record by record, one write call per
// record followed by a commit call (which takes DOS down to the disk), with a
// short spin outside DOS after each record. While it writes, its own timer
// handler counts the ticks that pass without the writer finishing a DOS call
// and looks at DOS's InDOS flag at each; at the end it writes WRITER.TXT:
//   "records N stall S busy B inside I between J"
// S: the most ticks in a row without progress, B: how many of those found
// DOS busy. A pop-up that holds the writer shows as a long stall: one that
// opened while DOS was free has B near 0, one inside a DOS call B near S.
// I and J, for the record: the most ticks from just before to just after one
// DOS call, and between two calls.
//   TWRITE [RECORDS [SPIN]]   (defaults 400 and 3000)
#include "../check.h"

// The tick sampler: counts the ticks since the writer last finished a DOS
// call, and how many of them found InDOS set; keeps the longest such stall.
extern "C" {
FarPointer InDosPointer, PreviousTimer;
volatile uint16_t Progress;
uint16_t SeenProgress, StallRun, StallBusy, LongestStall, LongestStallBusy;
void TickSampler();
}
asm(R"(
    .section .text.TickSampler,"ax",@progbits
    .code16
    .globl TickSampler
TickSampler:
    pushw %ax
    pushw %bx
    movw %cs:Progress, %ax
    cmpw %cs:SeenProgress, %ax
    je 1f
    movw %ax, %cs:SeenProgress
    movw $0, %cs:StallRun
    movw $0, %cs:StallBusy
    jmp 3f
1:  incw %cs:StallRun
    pushw %ds
    ldsw %cs:InDosPointer, %bx
    movb (%bx), %al
    popw %ds
    testb %al, %al
    jz 2f
    incw %cs:StallBusy
2:  movw %cs:StallRun, %ax
    cmpw %cs:LongestStall, %ax
    jbe 3f
    movw %ax, %cs:LongestStall
    movw %cs:StallBusy, %ax
    movw %ax, %cs:LongestStallBusy
3:  popw %bx
    popw %ax
    ljmpw *%cs:PreviousTimer
)");

namespace {

constexpr uint16_t RecordSize = 64;
char record[RecordSize];
check::TextLine line;

uint32_t Ticks() {
    DisableInterrupts();
    uint32_t t = PeekWord(0x40, 0x6C) | uint32_t(PeekWord(0x40, 0x6E)) << 16;
    EnableInterrupts();
    return t;
}

uint32_t lastAfter;
uint32_t longestInside, longestBetween;

// One DOS call, timed.
void TimedDos(RegisterBlock& r) {
    uint32_t before = Ticks();
    if (lastAfter && before - lastAfter > longestBetween) longestBetween = before - lastAfter;
    CallDos(r);
    Progress = uint16_t(Progress + 1);
    lastAfter = Ticks();
    if (lastAfter - before > longestInside) longestInside = lastAfter - before;
}

void Put(char* at, uint32_t v, unsigned digits) {
    for (unsigned i = digits; i-- > 0; v /= 10) at[i] = char('0' + v % 10);
}

uint16_t Create(const char* name) {
    RegisterBlock r{};
    r.AH = 0x3C;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(name));
    CallDos(r);
    if (r.Flags & CarryFlag) {
        check::Line("TWRITE cannot create its file");
        Halt(2);
    }
    return r.AX;
}

void Close(uint16_t handle) {
    RegisterBlock r{};
    r.AH = 0x3E;
    r.BX = handle;
    CallDos(r);
}

// The decimal number at PSP:offset, or `otherwise`; offset moves past it.
uint32_t Argument(uint16_t& at, uint32_t otherwise) {
    uint16_t end = uint16_t(0x81 + PeekByte(PspSegment(), 0x80));
    while (at < end && PeekByte(PspSegment(), at) == ' ') ++at;
    uint32_t v = 0;
    bool any = false;
    for (; at < end; ++at) {
        uint8_t c = PeekByte(PspSegment(), at);
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        any = true;
    }
    return any ? v : otherwise;
}

}  // namespace

extern "C" void ProgramMain() {
    uint16_t at = 0x81;
    uint32_t records = Argument(at, 400);
    uint32_t spin = Argument(at, 3000);
    if (records < 1 || records > 99999) records = 400;

    uint16_t handle = Create("RECORDS.TXT");
    check::Line("TWRITE writing");
    memset(record, '.', RecordSize);
    memcpy(record, "record 00000 of 00000 ", 22);
    Put(record + 16, records, 5);
    record[RecordSize - 2] = '\r';
    record[RecordSize - 1] = '\n';
    RegisterBlock d{};
    d.AH = 0x34;
    CallDos(d);
    InDosPointer = MakeFar(d.ES, d.BX);
    GetVector(0x08, PreviousTimer);
    SetVector(0x08, FarAddress(&TickSampler));
    for (uint32_t k = 1; k <= records; ++k) {
        Put(record + 7, k, 5);
        RegisterBlock r{};
        r.AH = 0x40;
        r.BX = handle;
        r.CX = RecordSize;
        r.DS = OwnSegment();
        r.DX = uint16_t(uintptr_t(record));
        TimedDos(r);
        if ((r.Flags & CarryFlag) || r.AX != RecordSize) {
            SetVector(0x08, PreviousTimer);
            check::Line("TWRITE write failed");
            Halt(3);
        }
        r = RegisterBlock{};
        r.AH = 0x68;
        r.BX = handle;
        TimedDos(r);
        for (volatile uint32_t i = 0; i < spin; i = i + 1) {}
    }
    SetVector(0x08, PreviousTimer);
    Close(handle);

    handle = Create("WRITER.TXT");
    line.Add("records ");
    line.AddNumber(records);
    line.Add(" stall ");
    line.AddNumber(LongestStall);
    line.Add(" busy ");
    line.AddNumber(LongestStallBusy);
    line.Add(" inside ");
    line.AddNumber(longestInside);
    line.Add(" between ");
    line.AddNumber(longestBetween);
    line.Add("\r\n");
    line.Write(handle);
    Close(handle);
    check::Line("TWRITE done");
}
