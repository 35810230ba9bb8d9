// The cursor hidden for the editor window. The rest of the cursor's resident
// part is in screen/cursor.asm.
#include "screen/screen.h"

void HideCursor() { SetCursorShape(0x20, 0x00); }
