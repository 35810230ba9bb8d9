// The current text attribute at start-up: bright for the banner, then the
// attribute the screen had.
#include "screen/screen.h"

KOVA_STARTUP void SetHighIntensity() { Screen.CurrentAttribute |= 0x08; }
KOVA_STARTUP void RestoreStartupAttribute() { Screen.CurrentAttribute = Screen.StartupAttribute; }
