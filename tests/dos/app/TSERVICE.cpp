// KOVA's service entry, called by a build other than the resident one: this
// program's build stamp is not KOVA.COM's, so every function must be refused
// with FFFFh and nothing done; a call that is not KOVA's (AH not 4Bh) must
// come back untouched. Run while KOVA.COM is resident.
#include "app/app.h"
#include "resident/resident.h"
#include "../check.h"

using namespace check;

extern "C" void ProgramMain() {
    FarPointer record = FindModule(FarAddress(&ModuleName));
    if (!That(!IsNil(record), "KOVA answers the module query")) Halt(uint8_t(failures));
    FarPointer entry =
        PeekFar(record.Segment, uint16_t(record.Offset + __builtin_offsetof(ModuleRecord, ServiceEntry)));
    That(!SameFar(entry, FarPointer{uint16_t(uintptr_t(&DefaultServiceEntry)), record.Segment}),
         "KOVA gives its own service entry");
    static const uint8_t functions[] = {ServiceQuery, ServiceKeep, ServiceUnload, 9};
    for (uint8_t f : functions) {
        KeepRequest request{};
        Equal(uint16_t(CallService(entry, ServiceFunction | f, &request)), ServiceWrongBuild,
              "another build is refused");
    }
    Equal(uint16_t(CallService(entry, 0x1234, nullptr)), 0x1234, "a call that is not KOVA's comes back as it was");
    Done("TSERVICE");
}
