// The program's built-in settings; its start-up texts are in app/texts.h.
#include "app/app.h"

const ShortString<4> ModuleName = Counted<4>("KOVA");
// Ctrl + Right Shift + P (scan code 19h).
KOVA_STARTUP_DATA const uint16_t PopupHotKey = MakeHotKey(0x19, ShiftCtrl | ShiftRight);
