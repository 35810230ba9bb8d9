// The code page 437 font of the pictures (PSF1 from the Debian package
// console-data, default8x16.psf.gz; KOVAPC_FONT names another).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovapc {

class Machine;

struct Font {
    int height = 16;
    std::vector<uint8_t> glyphs;  // 256 glyphs of `height` rows, bit 7 leftmost
};

bool load_font(Font* font, std::string* error);

// The screen as RGB pixels: text modes in cells 9 (80 columns) or 18 (40
// columns) pixels wide, mode 13h as 320x200.
void render_screen(const Machine& m, const Font& font, std::vector<uint8_t>* rgb, int* width, int* height);

}  // namespace kovapc
