// Compares the machine with an earlier snapshot: TRSNAP S keeps a checksum of
// the whole interrupt vector table and of the DOS memory chain (segment,
// owner and size of every block) in the inter-application area 0040:00F0;
// TRSNAP (no argument) says whether both are the same now. Exit code: the
// number of differences. Run at the same prompt state, this program itself
// lands in the same place both times.
#include "../check.h"

using namespace check;

namespace {

uint16_t Mix(uint16_t crc, uint8_t byte) {
    crc ^= uint16_t(byte << 8);
    for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

uint16_t VectorSum() {
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < 1024; ++i) crc = Mix(crc, PeekByte(0, i));
    return crc;
}

uint16_t MemorySum() {
    RegisterBlock r{};
    r.AH = 0x52;
    CallDos(r);
    uint16_t mcb = PeekWord(r.ES, uint16_t(r.BX - 2));
    uint16_t crc = 0xFFFF;
    for (unsigned guard = 0; guard < 1000; ++guard) {
        uint8_t type = PeekByte(mcb, 0);
        uint16_t owner = PeekWord(mcb, 1), size = PeekWord(mcb, 3);
        const uint16_t fields[3] = {mcb, owner, size};
        for (uint16_t f : fields) crc = Mix(Mix(crc, uint8_t(f)), uint8_t(f >> 8));
        if (type != 'M') break;
        mcb = uint16_t(mcb + size + 1);
    }
    return crc;
}

}  // namespace

extern "C" void ProgramMain() {
    uint16_t vectors = VectorSum(), memory = MemorySum();
    if (PeekByte(PspSegment(), 0x80) > 0) {
        PokeWord(0x40, 0xF0, vectors);
        PokeWord(0x40, 0xF2, memory);
        Line("snapshot taken");
        Done("TRSNAP");
    }
    That(vectors == PeekWord(0x40, 0xF0), "the vector table is as in the snapshot");
    That(memory == PeekWord(0x40, 0xF2), "the memory chain is as in the snapshot");
    Done("TRSNAP");
}
