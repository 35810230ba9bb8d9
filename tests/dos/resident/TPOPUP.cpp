// The test pop-up: a resident program built on the resident manager alone.
//
//   TPOPUP       module "TPOP",  hot key Ctrl+RightShift+P
//   TPOPUP x     module "TPOPX", hot key Ctrl+RightShift+<letter x>
//   TPOPUP x N   the same, with a pop-up that does not use DOS
//
// Its pop-up marks row 0 of the screen from column 70:
//   70 'P'   71-72 calls so far (decimal)   73 the command key   74 its result
// and then waits for a command key (a Ctrl-Break key word is skipped):
//   U  unload (result 'u' removed, 'R' refused)
//   D  use DOS (result 'D' when our own PSP was current and opening a file on
//      the empty floppy drive A: failed without a prompt, 'd' otherwise); it
//      then changes the DTA, the Ctrl-Break state
//      and vectors 02h, 1Bh, 23h, 24h, 75h, all of which the interrupted
//      program must find as before
//   E  leave through EmergencyResume from three calls deep (result '!' is
//      written before; nothing after it runs)
//   H  halt with exit code 3 inside the pop-up
//   W  withdraw the module
//   S  show the interrupted BX CX DX SI DI BP DS ES in hex on row 1
//   anything else: return (result '-')
// Column 75 gets 'r' when the pop-up returns normally.
//   X  disable pop-ups
//   B  raise INT 1Bh and INT 23h as a Ctrl-Break would, then go on (result 'B')
//
// Its module record's ServiceEntry is a test service, entered like an
// interrupt handler, through which test programs drive it without keys:
//   AH=01h  request the pop-up as an accepted hot key would (AX=1), or AX=0
//           when the slot is busy
//   AH=02h  AX = the paragraphs it asked to keep, ES:BX = its ManagerState,
//           DX = the offset of its PopupTable
#include "resident/resident.h"
#include "rt/rt.h"

extern "C" KOVA_STACK_ARGS void TestPopup(FarPointer saved);
KOVA_POPUP_PROCEDURE(TestPopupEntry, TestPopup)

extern "C" {
uint16_t keptParagraphs;

__attribute__((naked)) void TestService() {
    asm volatile(
        "cmpb $1, %ah\n\t"
        "jne 2f\n\t"
        "cli\n\t"
        "xorw %ax, %ax\n\t"
        "cmpb $0, %cs:PopupTable+0x40\n\t"
        "jne 1f\n\t"
        "movb $1, %cs:PopupTable+0x40\n\t"
        "movb $1, %cs:ManagerState+0x3C\n\t"
        "movw %cs:ManagerState+0x3E, %ax\n\t"
        "movw %ax, %cs:ManagerState+0x40\n\t"
        "movw $1, %ax\n"
        "1:\n\t"
        "iretw\n"
        "2:\n\t"
        "movw %cs:keptParagraphs, %ax\n\t"
        "pushw %cs\n\t"
        "popw %es\n\t"
        "movw $ManagerState, %bx\n\t"
        "movw $PopupTable, %dx\n\t"
        "iretw");
}
}
static_assert(__builtin_offsetof(PopupTableRecord, Busy) == 0x40 &&
                  __builtin_offsetof(ManagerStateRecord, RequestedSlot) == 0x3C &&
                  __builtin_offsetof(ManagerStateRecord, RequestTicks) == 0x3E &&
                  __builtin_offsetof(ManagerStateRecord, PopupRequest) == 0x40,
              "offsets used by TestService");

namespace {

constexpr uint16_t Video = 0xB800;
constexpr uint8_t Attr = 0x4F;

ShortString<5> moduleName = Counted<5>("TPOP");
uint16_t calls;
uint8_t popupStack[1024];

void Put(uint8_t row, uint8_t col, char ch) {
    PokeWord(Video, uint16_t((row * 80 + col) * 2), uint16_t(Attr << 8 | uint8_t(ch)));
}
void PutHex(uint8_t row, uint8_t col, uint16_t v) {
    for (int i = 0; i < 4; ++i) Put(row, uint8_t(col + i), "0123456789ABCDEF"[(v >> (12 - 4 * i)) & 15]);
}

uint16_t ReadKey() {
    RegisterBlock r{};
    CallInterrupt(0x16, r);
    return r.AX;
}

RegisterBlock Dos(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    RegisterBlock r{};
    r.AX = ax;
    r.BX = bx;
    r.DX = dx;
    r.DS = OwnSegment();
    CallDos(r);
    return r;
}

char UseDos() {
    // A file on the empty floppy drive: a critical error, which the pop-up's
    // context answers without a prompt, and the call fails.
    static const char name[] = "A:\\NOFILE.TXT";
    bool failed = Dos(0x3D00, 0, uint16_t(uintptr_t(name))).Flags & CarryFlag;
    bool ownPsp = Dos(0x5100).BX == PspSegment();
    // All of this must be undone by the context switch.
    static uint8_t dta[128];
    Dos(0x1A00, 0, uint16_t(uintptr_t(dta)));
    Dos(0x3301, 0, 1);
    SetVector(0x1B, FarPointer{0x1111, 0x2222});
    SetVector(0x23, FarPointer{0x3333, 0x4444});
    SetVector(0x24, FarPointer{0x5555, 0x6666});
    SetVector(0x02, FarPointer{0x7777, 0x8888});
    SetVector(0x75, FarPointer{0x9999, 0xAAAA});
    return ownPsp && failed ? 'D' : 'd';
}

[[noreturn]] void Deep(int depth) {
    if (depth == 0) {
        Put(0, 74, '!');
        EmergencyResume();
    }
    Deep(depth - 1);
    Put(0, 76, 'X');  // never reached
}

void WriteFar(FarPointer p) {
    char text[9];
    for (int i = 0; i < 4; ++i) {
        text[i] = "0123456789ABCDEF"[(p.Segment >> (12 - 4 * i)) & 15];
        text[5 + i] = "0123456789ABCDEF"[(p.Offset >> (12 - 4 * i)) & 15];
    }
    text[4] = ':';
    for (int i = 0; i < 9; ++i) WriteChar(Output, text[i]);
}

char LetterScan(char c) {
    static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    for (unsigned i = 0; i < sizeof rows - 1; ++i)
        if (rows[i] == c) return char(0x10 + i);
    return 0;
}

}  // namespace

extern "C" void TestPopup(FarPointer saved) {
    ++calls;
    Put(0, 70, 'P');
    Put(0, 71, char('0' + calls / 10 % 10));
    Put(0, 72, char('0' + calls % 10));
    for (uint8_t c = 73; c < 80; ++c) Put(0, c, ' ');
    uint16_t key;
    do key = ReadKey();
    while (key == 0);  // Ctrl-Break while the pop-up waits
    char k = char(key & 0xFF);
    if (k >= 'a' && k <= 'z') k = char(k - 32);
    Put(0, 73, k);
    char result = '-';
    switch (k) {
    case 'U': result = UnloadResident() ? 'u' : 'R'; break;
    case 'D': result = UseDos(); break;
    case 'E': Deep(3);
    case 'H': Put(0, 74, 'H'); Halt(3);
    case 'W':
        WithdrawModule();
        result = 'W';
        break;
    case 'X':
        DisablePopups();
        result = 'X';
        break;
    case 'B':
        asm volatile("int $0x1B\n\tint $0x23" ::: "memory", "cc");
        result = 'B';
        break;
    case 'S': {
        uint16_t words[8];
        for (unsigned i = 0; i < 8; ++i) {
            static const uint8_t at[8] = {2, 4, 6, 10, 12, 8, 14, 16};  // BX CX DX SI DI BP DS ES
            words[i] = PeekWord(saved.Segment, uint16_t(saved.Offset + at[i]));
        }
        for (unsigned i = 0; i < 8; ++i) PutHex(1, uint8_t(40 + 5 * i), words[i]);
        result = 'S';
        break;
    }
    }
    Put(0, 74, result);
    Put(0, 75, 'r');
}

extern "C" void ProgramMain() {
    // Command tail: an optional letter, then N for a pop-up without DOS.
    uint8_t length = PeekByte(PspSegment(), 0x80);
    char args[2] = {0, 0};
    unsigned n = 0;
    for (uint8_t i = 0; i < length && n < 2; ++i) {
        char c = char(PeekByte(PspSegment(), uint16_t(0x81 + i)));
        if (c == ' ' || c == '\t' || c == '\r') continue;
        args[n++] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    HotKey key = MakeHotKey(0x19, ShiftCtrl | ShiftRight);
    if (args[0] && LetterScan(args[0])) {
        moduleName.Chars[moduleName.Length++] = args[0];
        key = MakeHotKey(uint8_t(LetterScan(args[0])), ShiftCtrl | ShiftRight);
    }
    bool usesDos = args[1] != 'N';

    InitVectorSlots();
    InitResidentManager();
    WriteString(Output, moduleName.Str());
    if (SideKickFound) {
        WriteStringLine(Output, Counted<14>(": SideKick on").Str());
        Halt(1);
    }
    if (ModuleResident(FarAddress(&moduleName))) {
        WriteStringLine(Output, Counted<16>(": already loaded").Str());
        Halt(1);
    }
    AnnounceModule(FarAddress(&moduleName), FarAddress(TestService));
    FarPointer stack = FarAddress(popupStack + sizeof popupStack);
    if (!RegisterPopup(key, FarAddress(TestPopupEntry), stack, usesDos)) {
        WriteStringLine(Output, Counted<19>(": cannot register").Str());
        Halt(1);
    }
    EnablePopups();
    WriteString(Output, Counted<7>(" indos ").Str());
    WriteFar(ManagerState.InDosFlagPtr);
    WriteString(Output, Counted<6>(" crit ").Str());
    WriteFar(ManagerState.CritErrFlagPtr);
    uint16_t paragraphs = keptParagraphs = ResidentParagraphs();
    WriteString(Output, Counted<11>(" resident: ").Str());
    WriteNumber(Output, paragraphs, 0);
    WriteStringLine(Output, Counted<11>(" paragraphs").Str());
    GoResident(paragraphs, 0);
    WriteStringLine(Output, Counted<20>("cannot stay resident").Str());
    Halt(1);
}
