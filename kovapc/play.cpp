// Terminal mode: the emulated PC live in a terminal, in real time, with the
// text screen drawn in 24-bit colour from the DAC and keys read from the
// terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "kovapc/machine.h"
#include "kovapc/script.h"

namespace kovapc {

namespace {

volatile sig_atomic_t g_quit = 0;
void on_signal(int) { g_quit = 1; }

void play_usage(std::ostream& o) {
    o << "usage: kovapc play [OPTIONS] [PROGRAM.COM [ARGS]]...\n"
         "Boots the emulated PC, runs each program from its DOS prompt, then shows the PC\n"
         "live in this terminal (24-bit colour, real time: 18.2 timer ticks a second).\n"
         "\n"
         "options:\n"
         "  --dos X.YY          DOS version reported by function 30h (default 5.00)\n"
         "  --dosver HEX        DOS version word, for odd values such as 3FFF\n"
         "  --adapter NAME      vga (default), ega, mcga, cga or mono\n"
         "  --mode HEX          video mode at boot (default 3)\n"
         "  --rows N            25 (default), 28, 43 or 50 text rows\n"
         "  --rom NAME          none (default), compaq or zenith ROM signature\n"
         "  --indos HEX         offset of DOS's InDOS byte\n"
         "  --disk TICKS        timer ticks one disk call takes (default 1)\n"
         "  --floppy empty      drives A: and B: are empty: a file there is a critical error\n"
         "  --args TEXT         command tail for the program that follows\n"
         "  -h, --help          this text\n"
         "\n"
         "keys: letters, digits, punctuation, Enter, Esc, Backspace, Tab, arrows, Home, End,\n"
         "PgUp, PgDn, Ins, Del, F1-F10, Ctrl+letter, Alt+letter (Esc then the letter);\n"
         "F12 sends Ctrl+RightShift+P (a terminal cannot report the right Shift key);\n"
         "Ctrl+] quits and restores the terminal.\n";
}

struct Terminal {
    termios saved{};
    bool raw = false;
    void enter() {
        if (tcgetattr(0, &saved) == 0) {
            termios t = saved;
            cfmakeraw(&t);
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;
            tcsetattr(0, TCSANOW, &t);
            raw = true;
        }
        std::fputs("\x1b[?1049h\x1b[?25l\x1b[2J", stdout);
        std::fflush(stdout);
    }
    void leave() {
        std::fputs("\x1b[0m\x1b[?25h\x1b[?1049l", stdout);
        std::fflush(stdout);
        if (raw) tcsetattr(0, TCSANOW, &saved);
        raw = false;
    }
};

void terminal_size(int* cols, int* rows) {
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
        *cols = ws.ws_col;
        *rows = ws.ws_row;
    } else {
        *cols = 80;
        *rows = 25;
    }
}

// Turns terminal input into key names of the scenario language.
class KeyReader {
  public:
    void feed(const char* p, size_t n) { buf_.append(p, n); }
    // Pops the next complete key; `idle` says no more input came, so a lone
    // Esc is the Esc key.
    bool next(std::string* key, bool idle, bool* quit) {
        if (buf_.empty()) return false;
        unsigned char c = buf_[0];
        if (c == 0x1D) {  // Ctrl+]
            *quit = true;
            buf_.erase(0, 1);
            return false;
        }
        if (c == 0x1B) {
            if (buf_.size() == 1) {
                if (!idle) return false;
                *key = "esc";
                buf_.erase(0, 1);
                return true;
            }
            unsigned char d = buf_[1];
            if (d == '[' || d == 'O') {
                size_t i = 2;
                while (i < buf_.size() &&
                       !((buf_[i] >= 'A' && buf_[i] <= 'Z') || buf_[i] == '~' || (buf_[i] >= 'a' && buf_[i] <= 'z')))
                    ++i;
                if (i >= buf_.size()) {
                    if (!idle) return false;
                    buf_.clear();
                    return false;
                }
                std::string seq = buf_.substr(2, i - 2);
                char fin = buf_[i];
                buf_.erase(0, i + 1);
                *key = csi(seq, fin);
                return !key->empty();
            }
            buf_.erase(0, 2);
            std::string k = plain(d);
            if (k.empty() || k.find('+') != std::string::npos) return false;
            *key = "alt+" + k;
            return true;
        }
        buf_.erase(0, 1);
        *key = plain(c);
        return !key->empty();
    }

  private:
    static std::string csi(const std::string& seq, char fin) {
        switch (fin) {
        case 'A': return "up";
        case 'B': return "down";
        case 'C': return "right";
        case 'D': return "left";
        case 'H': return "home";
        case 'F': return "end";
        case 'P': return "f1";
        case 'Q': return "f2";
        case 'R': return "f3";
        case 'S': return "f4";
        case 'Z': return "shift+tab";
        case '~': {
            int n = std::atoi(seq.c_str());
            switch (n) {
            case 1:
            case 7: return "home";
            case 2: return "ins";
            case 3: return "del";
            case 4:
            case 8: return "end";
            case 5: return "pgup";
            case 6: return "pgdn";
            case 11: return "f1";
            case 12: return "f2";
            case 13: return "f3";
            case 14: return "f4";
            case 15: return "f5";
            case 17: return "f6";
            case 18: return "f7";
            case 19: return "f8";
            case 20: return "f9";
            case 21: return "f10";
            case 23: return "f11";
            case 24: return "ctrl+rshift+p";
            default: return "";
            }
        }
        default: return "";
        }
    }
    static std::string plain(unsigned char c) {
        if (c == 0x0D || c == 0x0A) return "enter";
        if (c == 0x7F || c == 0x08) return "backspace";
        if (c == 0x09) return "tab";
        if (c == 0x1B) return "esc";
        if (c == ' ') return "space";
        if (c >= 1 && c <= 26) return std::string("ctrl+") + char('a' + c - 1);
        if (c >= 'a' && c <= 'z') return std::string(1, char(c));
        if (c >= 'A' && c <= 'Z') return std::string("lshift+") + char(c + 32);
        if (c >= '0' && c <= '9') return std::string(1, char(c));
        static const char* punct = ".,/;'[]\\-=`";
        static const char* names[] = {"period",   "comma",     "slash", "semicolon", "quote",    "lbracket",
                                      "rbracket", "backslash", "minus", "equals",    "backquote"};
        for (int i = 0; punct[i]; ++i)
            if (c == uint8_t(punct[i])) return names[i];
        static const char* shifted = ":\"<>?{}|_+~!@#$%^&*()";
        static const char* base[] = {"semicolon", "quote", "comma",  "period",    "slash", "lbracket", "rbracket",
                                     "backslash", "minus", "equals", "backquote", "1",     "2",        "3",
                                     "4",         "5",     "6",      "7",         "8",     "9",        "0"};
        for (int i = 0; shifted[i]; ++i)
            if (c == uint8_t(shifted[i])) return std::string("lshift+") + base[i];
        return "";
    }
    std::string buf_;
};

// Draws the screen where it changed since the last frame.
class Screen {
  public:
    void draw(const Machine& m, int tcols, int trows) {
        std::string out;
        if (!m.text_mode()) {
            if (last_mode_ != m.video_mode()) {
                out += "\x1b[0m\x1b[2J\x1b[1;1H";
                char b[64];
                std::snprintf(b, sizeof b, "[graphics mode %02Xh: not shown in the terminal]", m.video_mode());
                out += b;
                cells_.clear();
            }
            last_mode_ = m.video_mode();
            write(out);
            return;
        }
        if (last_mode_ != m.video_mode()) out += "\x1b[0m\x1b[2J";
        last_mode_ = m.video_mode();
        int cols = std::min(m.columns(), tcols), rows = std::min(m.rows(), trows);
        std::vector<uint32_t> now(size_t(cols * rows));
        Rgb pal[16];
        for (int i = 0; i < 16; ++i) pal[i] = m.shown_colour(i);
        bool pal_changed = std::memcmp(pal, pal_, sizeof pal) != 0;
        std::memcpy(pal_, pal, sizeof pal);
        if (cells_.size() != now.size() || pal_changed) cells_.assign(now.size(), 0xFFFFFFFF);
        int cur_fg = -1, cur_bg = -1;
        for (int r = 0; r < rows; ++r) {
            bool positioned = false;
            for (int c = 0; c < cols; ++c) {
                Cell x = m.cell(r, c);
                uint32_t v = uint32_t(x.ch) | uint32_t(x.attr) << 8;
                size_t i = size_t(r * cols + c);
                if (cells_[i] == v) {
                    positioned = false;
                    continue;
                }
                cells_[i] = v;
                if (!positioned) {
                    char b[32];
                    std::snprintf(b, sizeof b, "\x1b[%d;%dH", r + 1, c + 1);
                    out += b;
                    positioned = true;
                }
                int fg = x.attr & 15, bg = m.background(x.attr);
                if (fg != cur_fg || bg != cur_bg) {
                    Rgb f = pal[fg], g = pal[bg];
                    char b[64];
                    std::snprintf(b, sizeof b, "\x1b[38;2;%d;%d;%dm\x1b[48;2;%d;%d;%dm", f.r * 255 / 63, f.g * 255 / 63,
                                  f.b * 255 / 63, g.r * 255 / 63, g.g * 255 / 63, g.b * 255 / 63);
                    out += b;
                    cur_fg = fg;
                    cur_bg = bg;
                }
                out += cp437_utf8(x.ch);
            }
        }
        int cr = m.cursor_row(), cc = m.cursor_col();
        bool visible = !(m.cursor_shape() & 0x2000) && cr >= 0 && cr < rows && cc < cols;
        char b[48];
        if (visible) {
            std::snprintf(b, sizeof b, "\x1b[%d;%dH\x1b[?25h", cr + 1, cc + 1);
        } else {
            std::snprintf(b, sizeof b, "\x1b[?25l");
        }
        if (!out.empty() || cursor_ != b) out += b;
        cursor_ = b;
        write(out);
    }

  private:
    static void write(const std::string& s) {
        if (s.empty()) return;
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fflush(stdout);
    }
    std::vector<uint32_t> cells_;
    std::string cursor_;
    Rgb pal_[16]{};
    int last_mode_ = -1;
};

bool file_exists(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return bool(f);
}

bool is_com(const std::string& p) {
    if (p.size() < 5) return false;
    std::string e = p.substr(p.size() - 4);
    for (char& c : e) c = char(std::toupper(uint8_t(c)));
    return e == ".COM";
}

}  // namespace

int play_main(int argc, char** argv, const std::string& program_dir) {
    MachineOptions o;
    struct Program {
        std::string path, tail;
    };
    std::vector<Program> programs;
    std::string pending_tail;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) {
            std::cerr << "kovapc play: " << argv[i] << " needs a value\n";
            std::exit(2);
        }
        return argv[++i];
    };
    // Options go through the scenario parser, so both spell them the same.
    std::string machine_line = "machine";
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            play_usage(std::cout);
            return 0;
        }
        if (a == "--dos" || a == "--dosver" || a == "--adapter" || a == "--mode" || a == "--rows" || a == "--rom" ||
            a == "--indos" || a == "--disk" || a == "--floppy") {
            machine_line += " " + a.substr(2) + "=" + value(i);
        } else if (a == "--args") {
            pending_tail = value(i);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "kovapc play: unknown option " << a << " (see kovapc play --help)\n";
            return 2;
        } else {
            if (!file_exists(a)) {
                std::cerr << "kovapc play: " << a << ": no such file\n";
                return 2;
            }
            if (!is_com(a)) {
                std::cerr << "kovapc play: " << a << " is not a .COM program\n";
                return 2;
            }
            programs.push_back({a, pending_tail});
            pending_tail.clear();
        }
    }

    std::unique_ptr<Machine> m;
    {
        // Boot through a one-line scenario to share its option parser.
        std::ostringstream err;
        try {
            MachineOptions parsed;
            if (!parse_machine_line(machine_line, &parsed, &err)) {
                std::cerr << "kovapc play: " << err.str();
                return 2;
            }
            m = std::make_unique<Machine>(parsed);
        } catch (const MachineError& e) {
            std::cerr << "kovapc play: " << e.what() << "\n";
            return 2;
        }
    }
    m->set_search_path({".", program_dir});
    m->key_hold = 2000;
    m->key_after = 2000;
    try {
        for (auto& p : programs) {
            m->start_program(p.path, p.tail);
            if (!m->run_until_program_done(20000000)) break;  // still running: go live with it
        }
    } catch (const MachineError& e) {
        std::cerr << "kovapc play: " << e.what() << "\n";
        return 2;
    }

    int tcols, trows;
    terminal_size(&tcols, &trows);
    if (tcols < 80 || trows < 25)
        std::cerr << "kovapc play: the terminal is " << tcols << "x" << trows
                  << ", smaller than 80x25; the screen is clipped\n";

    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    Terminal term;
    term.enter();
    Screen screen;
    KeyReader keys;
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    uint64_t clock0 = m->clock();
    const double per_second = 18.2065 * double(kTickInstructions);
    int status = 0;
    try {
        bool quit = false;
        while (!quit && !g_quit) {
            pollfd pfd{0, POLLIN, 0};
            bool idle = true;
            if (poll(&pfd, 1, 10) > 0) {
                if (pfd.revents & POLLIN) {
                    char buf[256];
                    ssize_t n = read(0, buf, sizeof buf);
                    if (n > 0) {
                        keys.feed(buf, size_t(n));
                        idle = false;
                    } else {
                        quit = true;  // end of input
                    }
                } else if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    quit = true;
                }
            }
            std::string k;
            while (keys.next(&k, idle, &quit)) {
                std::vector<std::vector<uint8_t>> ev;
                if (!key_events(k, &ev)) continue;
                for (size_t i = 0; i < ev.size(); ++i)
                    for (size_t j = 0; j < ev[i].size(); ++j)
                        m->scan_code(ev[i][j], j + 1 == ev[i].size() ? m->key_hold : 0);
            }
            double secs = std::chrono::duration<double>(clock::now() - start).count();
            uint64_t target = clock0 + uint64_t(secs * per_second);
            if (target > m->clock()) m->run(std::min<uint64_t>(target - m->clock(), 4 * kTickInstructions));
            terminal_size(&tcols, &trows);
            screen.draw(*m, tcols, trows);
        }
    } catch (const MachineError& e) {
        term.leave();
        std::cerr << "kovapc play: " << e.what() << "\n";
        return 2;
    }
    term.leave();
    return status;
}

}  // namespace kovapc
