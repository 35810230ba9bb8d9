// The resident test pop-up kept exactly the paragraphs it computed with
// ResidentParagraphs: its memory block is that size, no more, no less.
#include "../check.h"
#include "resident/resident.h"

using namespace check;

extern "C" FarPointer keptService;
FarPointer keptService;

extern "C" void ProgramMain() {
    static const ShortString<4> name = Counted<4>("TPOP");
    FarPointer record = FindModule(FarAddress(&name));
    if (!That(!IsNil(record), "TPOPUP is resident")) Done("TRKEPT");
    keptService = PeekFar(record.Segment, uint16_t(record.Offset + __builtin_offsetof(ModuleRecord, ServiceEntry)));
    uint16_t asked = 0x0200;
    asm volatile("pushw %%es\n\tpushfw\n\tlcallw *%%cs:keptService\n\tpopw %%es"
                 : "+a"(asked)
                 :
                 : "bx", "dx", "memory", "cc");
    uint16_t block = uint16_t(PeekWord(uint16_t(record.Segment - 1), 3));
    Equal(block, asked, "the memory block kept is what ResidentParagraphs gave");
    Equal(PeekWord(uint16_t(record.Segment - 1), 1), record.Segment, "the block belongs to the resident copy");
    Done("TRKEPT");
}
