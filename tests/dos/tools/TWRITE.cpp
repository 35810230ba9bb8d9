// Keeps DOS busy: writes RECORDS.TXT record by record, one write call per
// record followed by a commit call (which takes DOS down to the disk), with a
// short spin outside DOS after each record. Around every DOS call it reads the
// BIOS tick count, and at the end writes WRITER.TXT:
//   "records N inside I between B at K"
// I: the most ticks that passed inside one call, B: the most that passed
// between two calls, K: the record after which that was. A pop-up that opens
// between the calls and stays open shows as a large B; one that opened
// inside a call, as a large I.
//   TWRITE [RECORDS [SPIN]]   (defaults 400 and 3000)
#include "../check.h"

namespace {

constexpr uint16_t RecordSize = 64;
char record[RecordSize];
char line[80];
uint16_t used;

uint32_t Ticks() {
    DisableInterrupts();
    uint32_t t = PeekWord(0x40, 0x6C) | uint32_t(PeekWord(0x40, 0x6E)) << 16;
    EnableInterrupts();
    return t;
}

uint32_t lastAfter;
uint32_t longestInside, longestBetween, longestAt;
uint16_t current;

// One DOS call, timed.
void TimedDos(RegisterBlock& r) {
    uint32_t before = Ticks();
    if (lastAfter && before - lastAfter > longestBetween) {
        longestBetween = before - lastAfter;
        longestAt = current;
    }
    CallDos(r);
    lastAfter = Ticks();
    if (lastAfter - before > longestInside) longestInside = lastAfter - before;
}

void Put(char* at, uint32_t v, unsigned digits) {
    for (unsigned i = digits; i-- > 0; v /= 10) at[i] = char('0' + v % 10);
}

void Add(const char* z) {
    while (*z) line[used++] = *z++;
}
void AddNumber(uint32_t v) {
    CountedString s;
    NumberToText(int32_t(v), 0, s);
    for (unsigned i = 0; i < s.Length; ++i) line[used++] = s.Chars[i];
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
    for (uint32_t k = 1; k <= records; ++k) {
        current = uint16_t(k);
        Put(record + 7, k, 5);
        RegisterBlock r{};
        r.AH = 0x40;
        r.BX = handle;
        r.CX = RecordSize;
        r.DS = OwnSegment();
        r.DX = uint16_t(uintptr_t(record));
        TimedDos(r);
        if ((r.Flags & CarryFlag) || r.AX != RecordSize) {
            check::Line("TWRITE write failed");
            Halt(3);
        }
        r = RegisterBlock{};
        r.AH = 0x68;
        r.BX = handle;
        TimedDos(r);
        for (volatile uint32_t i = 0; i < spin; i = i + 1) {}
    }
    Close(handle);

    handle = Create("WRITER.TXT");
    Add("records ");
    AddNumber(records);
    Add(" inside ");
    AddNumber(longestInside);
    Add(" between ");
    AddNumber(longestBetween);
    Add(" at ");
    AddNumber(longestAt);
    Add("\r\n");
    RegisterBlock r{};
    r.AH = 0x40;
    r.BX = handle;
    r.CX = used;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(line));
    CallDos(r);
    Close(handle);
    check::Line("TWRITE done");
}
