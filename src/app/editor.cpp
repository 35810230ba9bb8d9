// The editor window's state, the buffer for the screen under it and its
// title; the window itself is drawn and edited in editor.asm.
#include "app/app.h"

bool UnloadRequested;
int16_t SelectedColour;
int16_t ShownColour;
int16_t SelectedComponent;
int16_t ShownComponent;
uint8_t SaveBuffer[SaveBufferSize];
WindowSave EditorWindowSave;

namespace {

// The title: one blank, the banner, one blank.
constexpr ShortString<37> FramedTitle() {
    ShortString<37> t{};
    t.Chars[t.Length++] = ' ';
    for (unsigned i = 0; i < Banner.Length; ++i) t.Chars[t.Length++] = Banner.Chars[i];
    t.Chars[t.Length++] = ' ';
    return t;
}

}  // namespace

const ShortString<37> EditorTitle = FramedTitle();
