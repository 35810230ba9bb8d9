// A resident module named "KOVA" that is not this build: it announces itself
// with the default service entry (an IRET), as a build without a service
// entry of its own did. A KOVA.COM started after it must refuse what needs
// the resident copy, with one line, instead of calling into it.
#include "../check.h"
#include "resident/resident.h"

extern "C" void ProgramMain() {
    static const ShortString<4> name = Counted<4>("KOVA");
    InitVectorSlots();
    InitResidentManager();
    AnnounceModule(FarAddress(&name), FarPointer{0, 0});
    GoResident(ResidentParagraphs(), 0);
    Halt(1);
}
