// The characters of the editor's frame; setting and clearing the window, the
// frame and the copy of a rectangle are in screen/window.asm.
#include "screen/screen.h"

const uint8_t FrameChars[6] = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
