// The service entry's unload (function 3), entered from app/service.asm the
// way the manager enters a pop-up procedure: one way into C++ for both.
#include "app/app.h"

uint8_t ServiceUnloaded;

KOVA_POPUP_PROCEDURE(UnloadFromServiceEntry, UnloadFromService)

void UnloadFromService(FarPointer) { ServiceUnloaded = UnloadResident(); }
