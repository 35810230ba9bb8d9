// The program's built-in settings and texts.
#include "app/app.h"

const ShortString<4> ModuleName = Counted<4>("KOVA");
// Ctrl (04h) + Right Shift (01h) + P (scan code 19h).
KOVA_STARTUP_DATA const uint16_t PopupHotKey = 0x0519;
KOVA_STARTUP_DATA const ShortString<41> SecondBannerLine = Counted<41>("Edit the 16 text colours of a VGA screen.");
KOVA_STARTUP_DATA const ShortString<23> InstallFailedMessage = Counted<23>("Unable to install KOVA");
