// The environment given back when the program goes resident: the folder of
// KOVA.COM, all the resident program needs of it, is in PalettePath by then.
#include "app/app.h"

KOVA_STARTUP void GiveBackEnvironment() {
    uint16_t psp = PspSegment();
    uint16_t env = PeekWord(psp, 0x2C);
    if (!env) return;
    RegisterBlock r{};
    r.AH = 0x49;
    r.ES = env;
    CallDos(r);
    PokeWord(psp, 0x2C, 0);
}
