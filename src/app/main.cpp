// The program's entry into C++.
#include "rt/rt.h"

namespace {
constexpr ShortString<28> Hello = Counted<28>("KOVA: Palette Changer, v1.03");
}

extern "C" void ProgramMain() { WriteStringLine(Output, Hello.Str()); }
