// Writes FOOT.TXT: what the resident KOVA holds, read on the machine itself
// as MEM /C reads it, and how deep its pop-ups have gone into their stack.
//   TFOOT BOTTOM TOP    (hex offsets of the pop-up stack in KOVA's segment)
// One line: "blocks N paragraphs P bytes B stack S of T". KOVA is found by
// the resident-module query; its blocks are those whose MCB names its PSP
// as owner; S is the part of the stack that no longer holds the fill byte.
// Exit code 2 when KOVA is not resident or the arguments are missing.
#include "../check.h"

namespace {

check::TextLine line;

// The hex numbers of the command line, in order.
unsigned HexArguments(uint16_t* out, unsigned most) {
    const uint16_t psp = PspSegment();
    const uint8_t length = PeekByte(psp, 0x80);
    unsigned n = 0;
    bool in = false;
    for (uint8_t i = 0; i < length; ++i) {
        char c = char(PeekByte(psp, uint16_t(0x81 + i)));
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) {
            in = false;
            continue;
        }
        if (!in) {
            if (n == most) break;
            out[n++] = 0;
            in = true;
        }
        out[n - 1] = uint16_t(out[n - 1] * 16 + d);
    }
    return n;
}

}  // namespace

extern "C" void ProgramMain() {
    uint16_t stack[2];
    if (HexArguments(stack, 2) != 2 || stack[0] >= stack[1]) Halt(2);

    RegisterBlock r{};
    r.AX = 0xF0F0;
    CallInterrupt(0x16, r);
    if (r.AX != 0x0F0F) Halt(2);
    const uint16_t kova = r.ES;

    r = RegisterBlock{};
    r.AH = 0x52;
    CallDos(r);
    uint16_t mcb = PeekWord(r.ES, uint16_t(r.BX - 2));
    unsigned blocks = 0;
    uint32_t paragraphs = 0;
    for (unsigned guard = 0; guard < 4096; ++guard) {
        uint8_t type = PeekByte(mcb, 0);
        if (type != 'M' && type != 'Z') break;
        uint16_t size = PeekWord(mcb, 3);
        if (PeekWord(mcb, 1) == kova) {
            ++blocks;
            paragraphs += size;
        }
        if (type == 'Z') break;
        mcb = uint16_t(mcb + 1 + size);
    }

    uint16_t at = stack[0];
    while (at < stack[1] && PeekByte(kova, at) == StackFillByte) ++at;

    line.Add("blocks ");
    line.AddNumber(blocks);
    line.Add(" paragraphs ");
    line.AddNumber(paragraphs);
    line.Add(" bytes ");
    line.AddNumber(paragraphs * 16);
    line.Add(" stack ");
    line.AddNumber(uint16_t(stack[1] - at));
    line.Add(" of ");
    line.AddNumber(uint16_t(stack[1] - stack[0]));
    line.Add('\r');
    line.Add('\n');

    static const char name[] = "FOOT.TXT";
    r = RegisterBlock{};
    r.AH = 0x3C;
    r.DS = OwnSegment();
    r.DX = uint16_t(uintptr_t(name));
    CallDos(r);
    if (r.Flags & CarryFlag) Halt(1);
    uint16_t handle = r.AX;
    line.Write(handle);
    r = RegisterBlock{};
    r.AH = 0x3E;
    r.BX = handle;
    CallDos(r);
    Halt(0);
}
