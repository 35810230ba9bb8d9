// The scenario runner: one command a line, see docs/scenarios.md.
#include "kovapc/script.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "kovapc/machine.h"

namespace kovapc {

namespace {

struct ScriptFailure {
    ScriptStatus status;
    std::string message;
};

[[noreturn]] void script_error(const std::string& m) { throw ScriptFailure{kScriptError, m}; }

std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// Blanks between words; a form feed or a stray carriage return is one too.
const char kBlanks[] = " \t\r\f\v";

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    for (size_t p = s.find_first_not_of(kBlanks); p != std::string::npos; p = s.find_first_not_of(kBlanks, p)) {
        size_t e = s.find_first_of(kBlanks, p);
        out.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e;
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

bool parse_hex(const std::string& s, unsigned* v) {
    if (s.empty() || s.size() > 8) return false;
    char* end;
    unsigned long x = std::strtoul(s.c_str(), &end, 16);
    if (*end) return false;
    *v = unsigned(x);
    return true;
}

bool parse_dec(const std::string& s, unsigned long long* v) {
    if (s.empty()) return false;
    char* end;
    *v = std::strtoull(s.c_str(), &end, 10);
    return !*end;
}

unsigned need_hex(const std::string& s, unsigned max, const char* what) {
    unsigned v;
    if (!parse_hex(s, &v) || v > max) script_error(std::string("bad ") + what + ": " + s);
    return v;
}

uint64_t need_dec(const std::string& s, const char* what) {
    unsigned long long v;
    if (!parse_dec(s, &v)) script_error(std::string("bad ") + what + ": " + s);
    return v;
}

// SSSS:OOOO to a linear address.
uint32_t need_address(const std::string& s) {
    size_t c = s.find(':');
    if (c == std::string::npos) script_error("address must be SSSS:OOOO: " + s);
    unsigned seg = need_hex(s.substr(0, c), 0xFFFF, "segment");
    unsigned off = need_hex(s.substr(c + 1), 0xFFFF, "offset");
    return seg * 16 + off;
}

bool file_exists(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return bool(f);
}

uint16_t parse_dos_version(const std::string& v) {
    size_t dot = v.find('.');
    if (dot == std::string::npos) script_error("dos= wants X.YY: " + v);
    uint64_t major = need_dec(v.substr(0, dot), "DOS major version");
    uint64_t minor = need_dec(v.substr(dot + 1), "DOS minor version");
    if (major < 1 || major > 255 || minor > 255) script_error("DOS version out of range: " + v);
    return uint16_t(major << 8 | minor);
}

MachineOptions parse_machine(const std::vector<std::string>& w) {
    MachineOptions o;
    for (size_t i = 1; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) script_error("machine option must be NAME=VALUE: " + w[i]);
        std::string k = lower(w[i].substr(0, eq)), v = w[i].substr(eq + 1);
        std::string lv = lower(v);
        if (k == "dos")
            o.dos_version = parse_dos_version(v);
        else if (k == "dosver")
            o.dos_version = uint16_t(need_hex(v, 0xFFFF, "dosver"));
        else if (k == "adapter") {
            if (lv == "vga")
                o.adapter = Adapter::Vga;
            else if (lv == "ega")
                o.adapter = Adapter::Ega;
            else if (lv == "mcga")
                o.adapter = Adapter::Mcga;
            else if (lv == "cga")
                o.adapter = Adapter::Cga;
            else if (lv == "mono")
                o.adapter = Adapter::Mono;
            else
                script_error("unknown adapter: " + v);
        } else if (k == "mode")
            o.mode = int(need_hex(v, 0xFF, "mode"));
        else if (k == "rows")
            o.rows = int(need_dec(v, "rows"));
        else if (k == "rom") {
            if (lv == "none")
                o.rom = RomSignature::None;
            else if (lv == "compaq")
                o.rom = RomSignature::Compaq;
            else if (lv == "zenith")
                o.rom = RomSignature::Zenith;
            else
                script_error("unknown rom: " + v);
        } else if (k == "indos")
            o.indos_offset = int(need_hex(v, 0xFFFF, "indos"));
        else if (k == "disk")
            o.disk_ticks = unsigned(need_dec(v, "disk ticks"));
        else if (k == "floppy") {
            if (lv == "empty")
                o.empty_floppy = true;
            else if (lv == "none")
                o.empty_floppy = false;
            else
                script_error("floppy= is empty or none: " + v);
        } else if (k == "drive") {
            if (lv == "readonly")
                o.drive_read_only = true;
            else if (lv == "writable")
                o.drive_read_only = false;
            else
                script_error("drive= is readonly or writable: " + v);
        } else if (k == "drivefree")
            o.drive_free = long(need_dec(v, "free bytes"));
        else
            script_error("unknown machine option: " + k);
    }
    if (o.adapter == Adapter::Mono && o.mode == 3) o.mode = 7;
    return o;
}

// ---------------------------------------------------------------- keys

struct KeyCode {
    const char* name;
    uint8_t code;
    bool e0;
};

const KeyCode kKeys[] = {
    {"esc", 0x01, false},       {"1", 0x02, false},         {"2", 0x03, false},          {"3", 0x04, false},
    {"4", 0x05, false},         {"5", 0x06, false},         {"6", 0x07, false},          {"7", 0x08, false},
    {"8", 0x09, false},         {"9", 0x0A, false},         {"0", 0x0B, false},          {"minus", 0x0C, false},
    {"equals", 0x0D, false},    {"backspace", 0x0E, false}, {"tab", 0x0F, false},        {"q", 0x10, false},
    {"w", 0x11, false},         {"e", 0x12, false},         {"r", 0x13, false},          {"t", 0x14, false},
    {"y", 0x15, false},         {"u", 0x16, false},         {"i", 0x17, false},          {"o", 0x18, false},
    {"p", 0x19, false},         {"lbracket", 0x1A, false},  {"rbracket", 0x1B, false},   {"enter", 0x1C, false},
    {"ctrl", 0x1D, false},      {"lctrl", 0x1D, false},     {"rctrl", 0x1D, true},       {"a", 0x1E, false},
    {"s", 0x1F, false},         {"d", 0x20, false},         {"f", 0x21, false},          {"g", 0x22, false},
    {"h", 0x23, false},         {"j", 0x24, false},         {"k", 0x25, false},          {"l", 0x26, false},
    {"semicolon", 0x27, false}, {"quote", 0x28, false},     {"backquote", 0x29, false},  {"shift", 0x2A, false},
    {"lshift", 0x2A, false},    {"backslash", 0x2B, false}, {"z", 0x2C, false},          {"x", 0x2D, false},
    {"c", 0x2E, false},         {"v", 0x2F, false},         {"b", 0x30, false},          {"n", 0x31, false},
    {"m", 0x32, false},         {"comma", 0x33, false},     {"period", 0x34, false},     {"slash", 0x35, false},
    {"rshift", 0x36, false},    {"kpstar", 0x37, false},    {"alt", 0x38, false},        {"lalt", 0x38, false},
    {"ralt", 0x38, true},       {"space", 0x39, false},     {"capslock", 0x3A, false},   {"f1", 0x3B, false},
    {"f2", 0x3C, false},        {"f3", 0x3D, false},        {"f4", 0x3E, false},         {"f5", 0x3F, false},
    {"f6", 0x40, false},        {"f7", 0x41, false},        {"f8", 0x42, false},         {"f9", 0x43, false},
    {"f10", 0x44, false},       {"numlock", 0x45, false},   {"scrolllock", 0x46, false}, {"kp7", 0x47, false},
    {"kp8", 0x48, false},       {"kp9", 0x49, false},       {"kpminus", 0x4A, false},    {"kp4", 0x4B, false},
    {"kp5", 0x4C, false},       {"kp6", 0x4D, false},       {"kpplus", 0x4E, false},     {"kp1", 0x4F, false},
    {"kp2", 0x50, false},       {"kp3", 0x51, false},       {"kp0", 0x52, false},        {"kpperiod", 0x53, false},
    {"f11", 0x57, false},       {"f12", 0x58, false},       {"home", 0x47, true},        {"up", 0x48, true},
    {"pgup", 0x49, true},       {"left", 0x4B, true},       {"right", 0x4D, true},       {"end", 0x4F, true},
    {"down", 0x50, true},       {"pgdn", 0x51, true},       {"ins", 0x52, true},         {"del", 0x53, true},
    {"kpenter", 0x1C, true},    {"kpslash", 0x35, true},    {"printscreen", 0x37, true}, {"break", 0x46, true},
};

const KeyCode* find_key(const std::string& n) {
    for (auto& k : kKeys)
        if (n == k.name) return &k;
    return nullptr;
}

std::vector<uint8_t> make_of(const KeyCode& k) {
    if (k.e0) return {0xE0, k.code};
    return {k.code};
}
std::vector<uint8_t> break_of(const KeyCode& k) {
    if (k.e0) return {0xE0, uint8_t(k.code | 0x80)};
    return {uint8_t(k.code | 0x80)};
}

// A character of `type` as a key and whether Shift is needed.
bool char_key(char c, std::string* key, bool* shift) {
    *shift = false;
    if (c >= 'a' && c <= 'z') {
        *key = std::string(1, c);
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        *key = std::string(1, char(c + 32));
        *shift = true;
        return true;
    }
    if (c >= '0' && c <= '9') {
        *key = std::string(1, c);
        return true;
    }
    static const std::map<char, std::pair<const char*, bool>> punct = {
        {' ', {"space", false}},    {'.', {"period", false}},    {',', {"comma", false}},
        {'/', {"slash", false}},    {';', {"semicolon", false}}, {'\'', {"quote", false}},
        {'[', {"lbracket", false}}, {']', {"rbracket", false}},  {'\\', {"backslash", false}},
        {'-', {"minus", false}},    {'=', {"equals", false}},    {'`', {"backquote", false}},
        {':', {"semicolon", true}}, {'"', {"quote", true}},      {'<', {"comma", true}},
        {'>', {"period", true}},    {'?', {"slash", true}},      {'{', {"lbracket", true}},
        {'}', {"rbracket", true}},  {'|', {"backslash", true}},  {'_', {"minus", true}},
        {'+', {"equals", true}},    {'~', {"backquote", true}},  {'!', {"1", true}},
        {'@', {"2", true}},         {'#', {"3", true}},          {'$', {"4", true}},
        {'%', {"5", true}},         {'^', {"6", true}},          {'&', {"7", true}},
        {'*', {"8", true}},         {'(', {"9", true}},          {')', {"0", true}},
    };
    auto it = punct.find(c);
    if (it == punct.end()) return false;
    *key = it->second.first;
    *shift = it->second.second;
    return true;
}

}  // namespace

bool key_events(const std::string& keys, std::vector<std::vector<uint8_t>>* events) {
    std::string name = lower(keys);
    unsigned repeat = 1;
    size_t star = name.find('*');
    if (star != std::string::npos) {
        unsigned long long n;
        if (!parse_dec(name.substr(star + 1), &n) || n == 0 || n > 1000) return false;
        repeat = unsigned(n);
        name = name.substr(0, star);
    }
    std::vector<const KeyCode*> parts;
    size_t start = 0;
    for (;;) {
        size_t plus = name.find('+', start);
        std::string part = name.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const KeyCode* k = find_key(part);
        if (!k) return false;
        parts.push_back(k);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (unsigned r = 0; r < repeat; ++r) {
        for (auto* k : parts) events->push_back(make_of(*k));
        for (size_t i = parts.size(); i-- > 0;) events->push_back(break_of(*parts[i]));
    }
    return true;
}

namespace {

class Runner {
  public:
    Runner(const ScriptContext& ctx, std::ostream& out, std::ostream& err) : ctx_(ctx), out_(out), err_(err) {}

    void command(const std::string& line);
    std::string last_output;

  private:
    Machine& m() {
        if (!machine_) boot(MachineOptions());
        return *machine_;
    }
    void boot(const MachineOptions& o) {
        machine_.reset();
        machine_ = std::make_unique<Machine>(o);
        instr_mark_ = 0;
        machine_->set_search_path({ctx_.script_dir, ctx_.program_dir});
        machine_->key_hold = key_hold_;
        machine_->key_after = key_after_;
    }
    void press(const std::vector<std::vector<uint8_t>>& events) {
        for (size_t i = 0; i < events.size(); ++i) {
            for (size_t j = 0; j < events[i].size(); ++j) {
                bool last_byte = j + 1 == events[i].size();
                uint64_t gap = !last_byte ? 0 : i + 1 == events.size() ? m().key_after : m().key_hold;
                m().scan_code(events[i][j], gap);
            }
        }
    }
    std::string resolve(const std::string& prog) {
        if (!prog.empty() && prog[0] == '/') return prog;
        for (const std::string& d : {ctx_.script_dir, ctx_.program_dir}) {
            std::string p = d.empty() ? prog : d + "/" + prog;
            if (file_exists(p)) return p;
        }
        script_error("program not found: " + prog);
    }

    // What `snapshot` keeps and `compare` looks at, one text per part.
    std::string part_text(const std::string& part) {
        std::ostringstream t;
        if (part == "vectors") {
            for (int n = 0; n < 256; ++n) {
                uint32_t v = m().vector(n);
                t << hex(unsigned(n), 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
            }
        } else if (part == "mem") {
            // DOS joins free blocks only when it next allocates: adjacent
            // free blocks count as one, as they do for every later program.
            auto blocks = m().memory_blocks();
            for (size_t i = 0; i < blocks.size(); ++i) {
                auto b = blocks[i];
                while (b.owner == 0 && i + 1 < blocks.size() && blocks[i + 1].owner == 0)
                    b.paragraphs += 1 + blocks[++i].paragraphs;
                t << hex(b.segment, 4) << " " << b.paragraphs << " " << hex(b.owner, 4) << " "
                  << (b.owner == 0 || b.name.empty() ? "-" : b.name) << "\n";
            }
        } else if (part == "screen") {
            int cols = m().columns(), rows = m().rows();
            for (int r = 0; r < rows; ++r) {
                t << "row " << r + 1 << ":";
                for (int col = 0; col < cols; ++col) {
                    Cell x = m().cell(r, col);
                    t << " " << hex(x.ch, 2) << ":" << hex(x.attr, 2);
                }
                t << "\n";
            }
        } else if (part == "dac") {
            for (int i = 0; i < 16; ++i) {
                Rgb v = m().shown_colour(i);
                t << "colour " << i << " rgb " << int(v.r) << " " << int(v.g) << " " << int(v.b) << "\n";
            }
        } else {
            script_error("unknown part: " + part + " (vectors, mem, screen, dac)");
        }
        return t.str();
    }
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> v;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }

    const ScriptContext& ctx_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<Machine> machine_;
    std::map<std::string, std::map<std::string, std::string>> snapshots_;
    uint64_t key_hold_ = 5000, key_after_ = 20000;
    uint64_t instr_mark_ = 0;
    uint64_t run_limit_ = kRunLimit;
};

void Runner::command(const std::string& line) {
    std::vector<std::string> w = split(line);
    const std::string& c = w[0];
    std::ostringstream o;
    auto rest_of_line = [&] {
        size_t p = line.find_first_not_of(kBlanks);
        p = line.find_first_of(kBlanks, p);
        if (p == std::string::npos) return std::string();
        ++p;
        return line.substr(p);
    };
    auto args = [&](size_t lo, size_t hi) {
        if (w.size() - 1 < lo || w.size() - 1 > hi) script_error("wrong number of arguments to " + c);
    };

    if (c == "machine") {
        boot(parse_machine(w));
    } else if (c == "run") {
        if (w.size() < 2) script_error("run needs a program");
        std::string path = resolve(w[1]);
        std::string tail;
        for (size_t i = 2; i < w.size(); ++i) tail += (i > 2 ? " " : "") + w[i];
        ProgramResult r = m().run_program(path, tail, run_limit_);
        if (r.resident)
            o << "resident " << r.paragraphs << "\n";
        else
            o << "exit " << r.code << "\n";
    } else if (c == "start") {
        if (w.size() < 2) script_error("start needs a program");
        std::string path = resolve(w[1]);
        std::string tail;
        for (size_t i = 2; i < w.size(); ++i) tail += (i > 2 ? " " : "") + w[i];
        m().start_foreground_program(path, tail);
    } else if (c == "snapshot" || c == "compare") {
        if (w.size() < 2) script_error(c + " needs a name");
        std::vector<std::string> parts;
        for (size_t i = 2; i < w.size(); ++i) parts.push_back(lower(w[i]));
        if (parts.empty()) parts = {"vectors", "mem", "screen", "dac"};
        if (c == "snapshot") {
            for (const std::string& part : parts) snapshots_[w[1]][part] = part_text(part);
        } else {
            auto found = snapshots_.find(w[1]);
            if (found == snapshots_.end()) script_error("no snapshot named " + w[1]);
            for (const std::string& part : parts) {
                auto kept = found->second.find(part);
                if (kept == found->second.end()) script_error("snapshot " + w[1] + " has no " + part);
                std::vector<std::string> a = lines_of(kept->second), b = lines_of(part_text(part));
                unsigned shown = 0;
                for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 8; ++i) {
                    std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
                    if (x == y) continue;
                    if (!shown++) o << part << " differ\n";
                    o << "  was " << x << "\n  now " << y << "\n";
                }
                if (!shown) o << part << " same\n";
            }
        }
    } else if (c == "foreground") {
        args(1, 1);
        std::string f = lower(w[1]);
        Foreground fg;
        if (f == "prompt")
            fg = Foreground::Prompt;
        else if (f == "app")
            fg = Foreground::App;
        else if (f == "app-ext")
            fg = Foreground::AppExt;
        else if (f == "disk")
            fg = Foreground::Disk;
        else if (f == "graphics")
            fg = Foreground::Graphics;
        else
            script_error("unknown foreground: " + w[1]);
        m().set_foreground(fg);
    } else if (c == "key") {
        if (w.size() < 2) script_error("key needs key names");
        for (size_t i = 1; i < w.size(); ++i) {
            std::vector<std::vector<uint8_t>> ev;
            if (!key_events(w[i], &ev)) script_error("unknown key: " + w[i]);
            press(ev);
        }
    } else if (c == "type") {
        std::string text = rest_of_line();
        for (char ch : text) {
            std::string k;
            bool shift;
            if (!char_key(ch, &k, &shift)) script_error(std::string("type cannot type '") + ch + "'");
            std::vector<std::vector<uint8_t>> ev;
            key_events(shift ? "lshift+" + k : k, &ev);
            press(ev);
        }
    } else if (c == "keydelay") {
        args(2, 2);
        key_hold_ = need_dec(w[1], "hold");
        key_after_ = need_dec(w[2], "after");
        m().key_hold = key_hold_;
        m().key_after = key_after_;
    } else if (c == "limit") {
        args(1, 1);
        run_limit_ = need_dec(w[1], "instruction limit");
    } else if (c == "wait") {
        args(1, 1);
        m().wait_ticks(need_dec(w[1], "ticks"));
    } else if (c == "idle") {
        args(1, 1);
        m().run(need_dec(w[1], "instructions"));
    } else if (c == "received") {
        auto keys = m().take_received();
        if (keys.empty()) o << "none";
        for (size_t i = 0; i < keys.size(); ++i) o << (i ? " " : "") << hex(keys[i], 4);
        o << "\n";
    } else if (c == "screen") {
        auto lines = m().screen_text();
        if (lines.empty()) o << "graphics mode " << hex(unsigned(m().video_mode()), 2) << "\n";
        for (auto& l : lines) o << "|" << l << "|\n";
    } else if (c == "cells") {
        args(3, 3);
        uint64_t row = need_dec(w[1], "row"), col = need_dec(w[2], "column"), n = need_dec(w[3], "count");
        if (row < 1 || col < 1) script_error("rows and columns count from 1");
        int cols = m().columns(), rows = m().rows();
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t idx = (row - 1) * cols + (col - 1) + i;
            if (idx >= uint64_t(cols) * rows) script_error("cells beyond the screen");
            Cell x = m().cell(int(idx / cols), int(idx % cols));
            o << (i ? " " : "") << hex(x.ch, 2) << ":" << hex(x.attr, 2);
        }
        o << "\n";
    } else if (c == "dac") {
        for (int i = 0; i < 16; ++i) {
            Rgb v = m().shown_colour(i);
            unsigned pal = m().options().adapter == Adapter::Mcga ? unsigned(i) : m().palette_register(i);
            o << "colour " << i << " palette " << hex(pal, 2) << " rgb " << int(v.r) << " " << int(v.g) << " "
              << int(v.b) << "\n";
        }
    } else if (c == "vectors") {
        if (w.size() < 2) script_error("vectors needs numbers or all");
        std::vector<unsigned> nums;
        if (lower(w[1]) == "all") {
            for (unsigned i = 0; i < 256; ++i) nums.push_back(i);
        } else {
            for (size_t i = 1; i < w.size(); ++i) nums.push_back(need_hex(w[i], 0xFF, "vector"));
        }
        for (unsigned n : nums) {
            uint32_t v = m().vector(int(n));
            o << hex(n, 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
        }
    } else if (c == "mem") {
        for (auto& b : m().memory_blocks())
            o << hex(b.segment, 4) << " " << b.paragraphs << " " << hex(b.owner, 4) << " "
              << (b.name.empty() ? "-" : b.name) << "\n";
        o << "free " << m().largest_free_block() << "\n";
    } else if (c == "beeps") {
        o << "beeps " << m().beeps() << "\n";
    } else if (c == "instructions") {
        uint64_t now = m().instructions();
        o << "instructions " << (now - instr_mark_) << "\n";
        instr_mark_ = now;
    } else if (c == "sidekick") {
        bool wrap = false;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string a = lower(w[i]);
            if (a == "at=0002")
                wrap = true;
            else if (a != "at=default")
                script_error("sidekick knows only at=0002");
        }
        m().install_sidekick(wrap);
        uint32_t v = m().vector(8);
        o << "sidekick " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
    } else if (c == "hook") {
        args(1, 1);
        unsigned n = need_hex(w[1], 0xFF, "vector");
        m().install_hook(uint8_t(n));
        uint32_t v = m().vector(int(n));
        o << "hook " << hex(n, 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
    } else if (c == "peek") {
        args(2, 2);
        uint32_t a = need_address(w[1]);
        uint64_t n = need_dec(w[2], "count");
        for (uint64_t i = 0; i < n; ++i) o << (i ? " " : "") << hex(m().peek8(uint32_t(a + i)), 2);
        o << "\n";
    } else if (c == "poke") {
        if (w.size() < 3) script_error("poke needs an address and bytes");
        uint32_t a = need_address(w[1]);
        for (size_t i = 2; i < w.size(); ++i) m().poke8(uint32_t(a + i - 2), uint8_t(need_hex(w[i], 0xFF, "byte")));
    } else if (c == "ints") {
        args(1, 1);
        unsigned n = need_hex(w[1], 0xFF, "interrupt");
        o << "int " << hex(n, 2) << " " << m().take_interrupt_count(int(n)) << "\n";
    } else if (c == "tone") {
        o << "tone " << m().tone_divisor() << " " << (m().tone_on() ? "on" : "off") << "\n";
    } else if (c == "retrace") {
        o << "retrace " << m().take_retrace_reads() << "\n";
    } else if (c == "doscalls") {
        auto calls = m().take_dos_calls();
        if (calls.empty()) o << "none\n";
        for (auto& d : calls)
            o << "AX=" << hex(d.ax, 4) << " BX=" << hex(d.bx, 4) << " psp=" << hex(d.psp, 4)
              << " crit=" << hex(d.crit, 2) << "\n";
    } else if (c == "cursor") {
        o << "cursor " << m().cursor_row() + 1 << " " << m().cursor_col() + 1 << " shape " << hex(m().cursor_shape(), 4)
          << "\n";
    } else if (c == "shift") {
        o << "shift " << hex(m().shift_state(), 2) << "\n";
    } else if (c == "ticks") {
        o << "ticks " << m().ticks() << "\n";
    } else if (c == "indos") {
        o << "indos " << hex(m().indos_segment(), 4) << ":" << hex(m().indos_offset(), 4) << " crit "
          << hex(m().indos_segment(), 4) << ":" << hex(m().crit_offset(), 4) << "\n";
    } else if (c == "trace") {
        args(1, 1);
        std::string v = lower(w[1]);
        if (v == "on")
            m().trace_out = &err_;
        else if (v == "off")
            m().trace_out = nullptr;
        else
            script_error("trace on or trace off");
    } else if (c == "regs") {
        o << m().registers() << "\n";
    } else if (c == "echo") {
        o << rest_of_line() << "\n";
    } else if (c == "file") {
        // file NAME [HOST-FILE | "TEXT"]: TEXT knows \r \n \t \\ \" and \xHH.
        if (w.size() < 2) script_error("file needs a DOS name");
        std::string rest = rest_of_line();
        rest = rest.substr(std::min(rest.size(), rest.find(w[1]) + w[1].size()));
        size_t b = rest.find_first_not_of(" \t");
        std::vector<uint8_t> bytes;
        if (b != std::string::npos && rest[b] == '"') {
            size_t i = b + 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                char ch = rest[i];
                if (ch == '\\' && i + 1 < rest.size()) {
                    char n = rest[++i];
                    if (n == 'r')
                        ch = '\r';
                    else if (n == 'n')
                        ch = '\n';
                    else if (n == 't')
                        ch = '\t';
                    else if (n == 'x' && i + 2 < rest.size()) {
                        ch = char(need_hex(rest.substr(i + 1, 2), 0xFF, "\\x byte"));
                        i += 2;
                    } else
                        ch = n;
                }
                bytes.push_back(uint8_t(ch));
            }
            if (i >= rest.size()) script_error("file text must end with a quote");
        } else if (b != std::string::npos) {
            std::string host = resolve(rest.substr(b, rest.find_last_not_of(" \t") + 1 - b));
            std::ifstream f(host, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        if (!m().put_file(w[1], bytes)) script_error("not a DOS file name on C:: " + w[1]);
    } else if (c == "dosfile") {
        // The file's size, then its lines between bars; a line that does not
        // end in CR LF is marked.
        args(1, 1);
        std::vector<uint8_t> bytes;
        std::string full = Machine::full_dos_path(w[1]);
        if (!m().get_file(w[1], &bytes)) {
            o << "no file " << full << "\n";
        } else {
            o << "file " << full << " " << bytes.size() << " bytes\n";
            std::string line;
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                    o << "|" << line << "|\n";
                    line.clear();
                    ++i;
                } else if (bytes[i] == '\n') {
                    o << "|" << line << "| (LF)\n";
                    line.clear();
                } else {
                    line += char(bytes[i]);
                }
            }
            if (!line.empty()) o << "|" << line << "| (no line end)\n";
        }
    } else if (c == "files") {
        for (auto& n : m().file_names()) {
            std::vector<uint8_t> bytes;
            m().get_file(n, &bytes);
            o << n << " " << bytes.size() << "\n";
        }
    } else if (c == "png") {
        args(1, 1);
        std::string err;
        if (!write_png(m(), w[1], &err)) script_error("png: " + err);
    } else {
        script_error("unknown command: " + c);
    }
    last_output = o.str();
    out_ << last_output;
}

}  // namespace

bool parse_machine_line(const std::string& line, MachineOptions* options, std::ostream* err) {
    try {
        *options = parse_machine(split(line));
        return true;
    } catch (const ScriptFailure& f) {
        *err << f.message << "\n";
        return false;
    }
}

namespace {

// One scenario, a line at a time: what `run` feeds from a file and from a pipe.
class Session {
  public:
    Session(const ScriptContext& ctx, std::ostream& out, std::ostream& err) : r_(ctx, out, err), err_(err) {}

    // Runs one line; kScriptOk to go on, anything else ends the scenario.
    ScriptStatus line(std::string line) {
        ++number_;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        size_t p = line.find_first_not_of(kBlanks);
        if (p == std::string::npos || line[p] == '#') return kScriptOk;
        std::string cmd = line.substr(p);
        std::vector<std::string> w = split(cmd);
        try {
            if (w[0] == "expect" || w[0] == "expect-not") {
                std::string want = cmd.size() > w[0].size() ? cmd.substr(w[0].size() + 1) : "";
                bool found = r_.last_output.find(want) != std::string::npos;
                if (found != (w[0] == "expect")) {
                    err_ << "line " << number_ << ": " << w[0] << " failed\n"
                         << "  command: " << last_command_ << "\n"
                         << "  " << (w[0] == "expect" ? "expected" : "not expected") << ": " << want << "\n"
                         << "  output:\n";
                    std::istringstream lines(r_.last_output);
                    std::string l;
                    while (std::getline(lines, l)) err_ << "    " << l << "\n";
                    return kScriptExpectFailed;
                }
                return kScriptOk;
            }
            last_command_ = cmd;
            r_.command(cmd);
        } catch (const ScriptFailure& f) {
            err_ << "line " << number_ << " (" << cmd << "): " << f.message << "\n";
            return f.status;
        } catch (const MachineError& e) {
            err_ << "line " << number_ << " (" << cmd << "): " << e.what() << "\n";
            return kScriptError;
        }
        return kScriptOk;
    }

  private:
    Runner r_;
    std::ostream& err_;
    int number_ = 0;
    std::string last_command_;
};

}  // namespace

ScriptStatus run_script(const std::string& text, const ScriptContext& ctx, std::ostream& out, std::ostream& err) {
    std::istringstream in(text);
    return run_script_stream(in, ctx, out, err);
}

ScriptStatus run_script_stream(std::istream& in, const ScriptContext& ctx, std::ostream& out, std::ostream& err) {
    Session s(ctx, out, err);
    for (std::string line; std::getline(in, line);) {
        ScriptStatus st = s.line(line);
        out.flush();
        err.flush();
        if (st != kScriptOk) return st;
    }
    return kScriptOk;
}

ScriptStatus run_script_file(const std::string& path, const std::string& program_dir, std::ostream& out,
                             std::ostream& err) {
    ScriptContext ctx;
    ctx.program_dir = program_dir;
    if (path == "-") {
        ctx.script_dir = ".";
        return run_script_stream(std::cin, ctx, out, err);
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err << path << ": cannot open\n";
        return kScriptError;
    }
    size_t slash = path.find_last_of('/');
    ctx.script_dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return run_script_stream(f, ctx, out, err);
}

}  // namespace kovapc
