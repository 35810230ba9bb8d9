// The program's built-in settings; its start-up texts are in app/texts.h.
#include "app/app.h"

const ShortString<4> ModuleName = Counted<4>("KOVA");
// Ctrl (04h) + Right Shift (01h) + P (scan code 19h).
KOVA_STARTUP_DATA const uint16_t PopupHotKey = 0x0519;
