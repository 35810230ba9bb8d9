// The resident manager's start-up as KOVA makes it, after the screen
// subsystem has bound the console: on a DOS it cannot run on it says so and
// halts with exit code 1 before taking any vector; otherwise it installs and
// the halt that follows gives every vector back.
#include "resident/resident.h"
#include "rt/rt.h"
#include "screen/screen.h"

extern "C" void ProgramMain() {
    InitScreen();
    InitVectorSlots();
    InitResidentManager();
    WriteStringLine(Output, Counted<9>("installed").Str());
}
