// PNG pictures of the screen: text modes drawn with a code page 437 font from
// the Debian console font package, in the colours the DAC holds now.
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovapc/font.h"
#include "kovapc/machine.h"
#include "kovapc/script.h"

namespace kovapc {

namespace {
constexpr const char* kDefaultFont = "/usr/share/consolefonts/default8x16.psf.gz";
}

bool load_font(Font* font, std::string* error) {
    const char* env = std::getenv("KOVAPC_FONT");
    std::string path = env && *env ? env : kDefaultFont;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open font " + path + " (Debian package console-data)";
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    gzclose(f);
    // PSF1: 36 04 mode height, then 256 (or 512) glyphs of `height` bytes.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
        *error = path + " is not a PSF1 font";
        return false;
    }
    font->height = data[3];
    if (data.size() < 4 + 256u * font->height) {
        *error = path + " is too short";
        return false;
    }
    font->glyphs.assign(data.begin() + 4, data.begin() + 4 + 256 * font->height);
    return true;
}

void render_screen(const Machine& m, const Font& font, std::vector<uint8_t>* rgb, int* width, int* height) {
    auto to8 = [](uint8_t v) { return uint8_t(v * 255 / 63); };
    if (!m.text_mode()) {
        *width = 320;
        *height = 200;
        rgb->assign(size_t(320) * 200 * 3, 0);
        if (m.video_mode() == 0x13) {
            for (int i = 0; i < 320 * 200; ++i) {
                Rgb c = m.dac(m.peek8(0xA0000 + uint32_t(i)));
                (*rgb)[size_t(i) * 3] = to8(c.r);
                (*rgb)[size_t(i) * 3 + 1] = to8(c.g);
                (*rgb)[size_t(i) * 3 + 2] = to8(c.b);
            }
        }
        return;
    }
    int cols = m.columns(), rows = m.rows(), cw = cols == 80 ? 9 : 18, ch = font.height;
    *width = cols * cw;
    *height = rows * ch;
    rgb->assign(size_t(*width) * *height * 3, 0);
    Rgb pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = m.shown_colour(i);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Cell cell = m.cell(r, c);
            Rgb fg = pal[cell.attr & 15], bg = pal[m.background(cell.attr)];
            const uint8_t* g = &font.glyphs[size_t(cell.ch) * ch];
            bool line_char = cell.ch >= 0xC0 && cell.ch <= 0xDF;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    int fx = cols == 80 ? x : x / 2;
                    bool on = fx < 8 ? (g[y] >> (7 - fx)) & 1 : line_char && (g[y] & 1);
                    Rgb p = on ? fg : bg;
                    size_t o = (size_t(r * ch + y) * *width + size_t(c * cw + x)) * 3;
                    (*rgb)[o] = to8(p.r);
                    (*rgb)[o + 1] = to8(p.g);
                    (*rgb)[o + 2] = to8(p.b);
                }
        }
}

bool write_png(const Machine& m, const std::string& path, std::string* error) {
    Font font;
    if (!load_font(&font, error)) return false;
    std::vector<uint8_t> rgb;
    int w, h;
    render_screen(m, font, &rgb, &w, &h);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &rgb[size_t(y) * w * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The writes are buffered: a full disk shows only at the flush.
    bool written = std::fflush(f) == 0 && !std::ferror(f);
    int why = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        why = errno;
    }
    if (!written) {
        *error = "cannot write " + path + ": " + std::strerror(why);
        return false;
    }
    return true;
}

}  // namespace kovapc
