// The scenario runner: one command a line, see docs/scenarios.md.
#include "kovapc/script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "kovapc/machine.h"

namespace kovapc {

namespace {

// Runs scenarios, one command a line, against an emulated PC. Session takes each line, counts it,
// skips blanks and comments and passes the rest to Runner, which finds the word in its command
// table, checks the number of arguments and calls the entry's function. That function works on the
// machine and writes into the Call's own stream; Runner prints this text and keeps it, so that a
// following expect can search it. The machine, snapshots, key delays and limits live in Runner
// from line to line. Errors are thrown as ScriptFailure from any depth and become a message and a
// status in Session, which ends the scenario.
struct ScriptFailure {
    ScriptStatus status;
    std::string message;
};

// Being noreturn, it may stand where a value would be due, as at the end of Runner::resolve, and
// code after a failed check can rely on the check.
[[noreturn]] void script_error(const std::string& m) { throw ScriptFailure{kScriptError, m}; }

// Upper case, padded with zeros to at least `digits`; a larger value keeps all its digits.
// hex(0x1F, 4) gives 001F, hex(0x1F, 1) gives 1F.
std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// Blanks between words; a form feed or a stray carriage return is one too.
const char kBlanks[] = " \t\r\f\v";

// A run of blanks counts as one separator, so no word is ever empty. A blank line gives no words
// at all, and Runner::command reads w[0] unasked: its caller has to keep such lines away.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    for (size_t p = s.find_first_not_of(kBlanks); p != std::string::npos; p = s.find_first_not_of(kBlanks, p)) {
        size_t e = s.find_first_of(kBlanks, p);
        out.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
        // At the last word e is npos; the search that starts there finds nothing and ends the
        // loop.
        p = e;
    }
    return out;
}

// Changes A to Z alone, whatever the locale, so bytes of UTF-8 text pass unharmed.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Every number of the language is read here: digits only (no sign, no
// blanks), in range, or an error that says what was wanted.
uint64_t number(const std::string& s, uint64_t lo, uint64_t hi, const char* what, int base = 10) {
    uint64_t v = 0;
    // 20 characters are enough for the largest 64-bit value in decimal. A longer text is refused
    // even when it is only padded with zeros.
    bool ok = !s.empty() && s.size() <= 20;
    for (char ch : s) {
        int d = ch >= '0' && ch <= '9'                 ? ch - '0'
                : base == 16 && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : base == 16 && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
        // Tests for overflow before multiplying, since the product itself would wrap unseen. In
        // base 10, 1844674407370955161 may still take the digit 5, which gives UINT64_MAX, but not
        // 6: (UINT64_MAX - 6) / 10 is one less than v. A bad digit is tested first, as a d of -1
        // must not reach the cast.
        if (d < 0 || v > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) {
            ok = false;
            break;
        }
        v = v * uint64_t(base) + uint64_t(d);
    }
    if (!ok || v < lo || v > hi) {
        // The range is written in the base the scenario has to use: a byte is asked for as "0h to
        // FFh", a row as "1 to 25". The cuts to unsigned lose nothing, because need_hex is the
        // caller for base 16 and its limit is an unsigned.
        std::string range = base == 16 ? hex(unsigned(lo), 1) + "h to " + hex(unsigned(hi), 1) + "h"
                                       : std::to_string(lo) + " to " + std::to_string(hi);
        script_error(std::string(what) + " must be " + range + ": " + s);
    }
    return v;
}

// Takes bare digits of either case: "1c" and "1C" are fine, "0x1C" and "1Ch" fail at the letter
// that is no hex digit.
unsigned need_hex(const std::string& s, unsigned max, const char* what) {
    return unsigned(number(s, 0, max, what, 16));
}

// Memory the machine has: 1 MB.
constexpr uint32_t kMemoryTop = 0x100000;

// SSSS:OOOO to a linear address within the machine's 1 MB.
uint32_t need_address(const std::string& s) {
    size_t c = s.find(':');
    if (c == std::string::npos) script_error("address must be SSSS:OOOO: " + s);
    unsigned seg = need_hex(s.substr(0, c), 0xFFFF, "segment");
    unsigned off = need_hex(s.substr(c + 1), 0xFFFF, "offset");
    // Segment times 16 plus offset can pass the top of memory. FFFF:000F gives FFFFF, the last
    // address accepted; FFFF:0010 gives 100000 and is refused instead of wrapping to 0. Callers
    // may therefore count on kMemoryTop - a being at least 1.
    uint32_t a = seg * 16 + off;
    if (a >= kMemoryTop) script_error("address beyond the 1 MB of the machine: " + s);
    return a;
}

// A file to read: a folder opens too, but reading it fails.
bool file_exists(const std::string& p) {
    // With an error code the test does not throw; a path that is missing or cannot be looked at
    // simply counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The part after the dot is a whole number and not a fraction: 3.30 gives major 3 and minor 30,
// the word 031E, while 3.3 gives 0303. The option dosver= takes such a word directly, in hex.
uint16_t parse_dos_version(const std::string& v) {
    size_t dot = v.find('.');
    if (dot == std::string::npos) script_error("dos= wants X.YY: " + v);
    uint64_t major = number(v.substr(0, dot), 1, 255, "DOS major version");
    uint64_t minor = number(v.substr(dot + 1), 0, 255, "DOS minor version");
    return uint16_t(major << 8 | minor);
}

// w[0] is the command word and is skipped. Options may come in any order, and a later one
// overrides an earlier one of the same name. Names and the listed values are compared in lower
// case, but messages quote the value as it was written.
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
            o.rows = int(number(v, 1, 50, "rows"));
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
            o.disk_ticks = unsigned(number(v, 0, 0xFFFF, "disk ticks"));
        else if (k == "floppy") {
            if (lv == "empty")
                o.empty_floppy = true;
            else if (lv == "none")
                o.empty_floppy = false;
            else
                script_error("floppy= is empty or none: " + v);
        } else if (k == "drive") {
            // Both flags are set from this one value, so the last drive= decides alone: readonly
            // followed by gone leaves just drive_gone. An unknown word sets neither and is then
            // refused below.
            o.drive_read_only = lv == "readonly";
            o.drive_gone = lv == "gone";
            if (lv != "readonly" && lv != "gone" && lv != "writable")
                script_error("drive= is readonly, gone or writable: " + v);
        } else if (k == "memory")
            o.memory_kb = unsigned(number(v, 32, 640, "memory (KB)"));
        else if (k == "drivefree")
            o.drive_free = long(number(v, 0, 0x7FFFFFFF, "free bytes"));
        else if (k == "vgabios") {
            if (lv == "qemu")
                o.qemu_vgabios = true;
            else if (lv == "ibm")
                o.qemu_vgabios = false;
            else
                script_error("vgabios= is ibm or qemu: " + v);
        } else
            script_error("unknown machine option: " + k);
    }
    // Done after the loop, when adapter and mode are both known in whatever order they came. Mode
    // 3 is a colour text mode, so a monochrome adapter gets its own text mode 7, even when mode=3
    // was written out. Other modes are left as given.
    if (o.adapter == Adapter::Mono && o.mode == 3) o.mode = 7;
    return o;
}

// ---------------------------------------------------------------- keys

struct KeyCode {
    const char* name;
    // The code sent when the key goes down. The release sends the same code with bit 7 set, so
    // codes here must stay below 80h.
    uint8_t code;
    // The code follows a prefix byte E0h. This alone tells, for example, the cursor key up (E0 48)
    // from kp8 (48).
    bool e0;
};

// Names must be in lower case, because key_events lowers its text before the search, and must not
// contain + or *, which it takes as the chord and repeat signs. Several names may share a code:
// ctrl and lctrl press the same key.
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

// Exact match, null for a name not in the table, the empty one included. The pointer goes into the
// static table and so stays valid.
const KeyCode* find_key(const std::string& n) {
    for (auto& k : kKeys)
        if (n == k.name) return &k;
    return nullptr;
}

// The bytes of a key going down, prefix first: 1E for a, E0 48 for up.
std::vector<uint8_t> make_of(const KeyCode& k) {
    if (k.e0) return {0xE0, k.code};
    return {k.code};
}
// The bytes of the release: the prefix is repeated unchanged and bit 7 is set in the code alone,
// 9E for a, E0 C8 for up.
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
    // kKeys has letters in lower case only, so a capital is its small letter, 32 higher in ASCII,
    // with Shift: 'A' becomes key a.
    if (c >= 'A' && c <= 'Z') {
        *key = std::string(1, char(c + 32));
        *shift = true;
        return true;
    }
    if (c >= '0' && c <= '9') {
        *key = std::string(1, c);
        return true;
    }
    // Punctuation as on a US keyboard, where ':' is Shift with the semicolon key. Each key name
    // here must also be in kKeys: `type` passes it to key_events without looking at the result.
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
    // Tabs, control characters and bytes outside ASCII have no entry; for these *key is left as it
    // was.
    if (it == punct.end()) return false;
    *key = it->second.first;
    *shift = it->second.second;
    return true;
}

}  // namespace

// Appends one entry per press or release, each holding the bytes of that event. Nothing is
// appended until all names are known, so a false leaves *events untouched.
bool key_events(const std::string& keys, std::vector<std::vector<uint8_t>>* events) {
    std::string name = lower(keys);
    unsigned repeat = 1;
    size_t star = name.find('*');
    if (star != std::string::npos) {
        try {
            // The repeat must be 1 to 1000 and the last thing in the text: "a*2*3" fails, as "2*3"
            // is no number. The exception is a type of this file, so it is turned into a plain
            // false before it can reach an outside caller.
            repeat = unsigned(number(name.substr(star + 1), 1, 1000, "repeat"));
        } catch (const ScriptFailure&) { return false; }
        name = name.substr(0, star);
    }
    std::vector<const KeyCode*> parts;
    size_t start = 0;
    for (;;) {
        size_t plus = name.find('+', start);
        std::string part = name.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        // An empty part, as in "ctrl+" or "a++b", is not found either and so is refused like an
        // unknown name.
        const KeyCode* k = find_key(part);
        if (!k) return false;
        parts.push_back(k);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (unsigned r = 0; r < repeat; ++r) {
        // Keys of a chord go down in the order written and come up in reverse, so that a modifier
        // written first is held around the rest. ctrl+c gives 1D, 2E, AE, 9D; with *2 the whole
        // row comes twice, modifiers released in between.
        for (auto* k : parts) events->push_back(make_of(*k));
        for (size_t i = parts.size(); i-- > 0;) events->push_back(break_of(*parts[i]));
    }
    return true;
}

namespace {

// Named ahead because the function pointer in Command takes a Runner, while Runner in turn returns
// a table of Commands.
class Runner;

// One command line being run: its words, its text and its output.
struct Call {
    // Only a reference: the string given to Runner::command has to live until the command has run.
    const std::string& line;
    std::vector<std::string> w;  // w[0] is the command
    std::ostringstream out;
    // The text after the command and one blank, as written.
    std::string rest() const {
        // Skips to the command word, then to the blank that ends it, and cuts just that one.
        // Further blanks belong to the text: "echo   a" yields two blanks and a. Commands that
        // care about blanks use this instead of w, where they are lost.
        size_t p = line.find_first_not_of(kBlanks);
        p = line.find_first_of(kBlanks, p);
        return p == std::string::npos ? std::string() : line.substr(p + 1);
    }
};

// As max_args, sets no upper limit: no count of words can exceed it.
constexpr size_t kMany = size_t(-1);

// A command of the language: what `run --help` prints and what runs it.
struct Command {
    const char* name;
    const char* syntax;  // its arguments
    const char* help;  // one line
    // Counted without the command word itself. The functions index c.w on the strength of these
    // limits, so lowering min_args calls for a check in the function.
    size_t min_args, max_args;
    // A plain function pointer, so the functions in the table cannot capture anything; all they
    // need comes through the two parameters.
    void (*run)(Runner&, Call&);
    bool looks_back = false;  // looks at the output of the command before it, leaving it for the next
};

// What a scenario carries from one command to the next. Snapshots, key delays and the run limit
// outlive a `machine` command, so a state kept on one PC can be compared with that of another.
class Runner {
  public:
    Runner(const ScriptContext& ctx, std::ostream& out, std::ostream& err) : ctx_(ctx), out_(out), err_(err) {}

    void command(const std::string& line);
    static const std::vector<Command>& commands();

  private:
    void expect(Call& c, bool want_found);
    // The parts start at w[2], after the snapshot's name; with none given all four are meant.
    // Names are not checked here: part_text refuses an unknown one, and compare fails to find it
    // in the snapshot.
    std::vector<std::string> parts(const Call& c) {
        std::vector<std::string> v;
        for (size_t i = 2; i < c.w.size(); ++i) v.push_back(lower(c.w[i]));
        if (v.empty()) v = {"vectors", "mem", "screen", "dac"};
        return v;
    }
    // Boots a PC with default options at the first use, so a scenario need not begin with
    // `machine`. Commands have to come through here, since machine_ is null until then, and must
    // not keep the reference past a boot.
    Machine& m() {
        if (!machine_) boot(MachineOptions());
        return *machine_;
    }
    void boot(const MachineOptions& o) {
        // The old machine goes before the new one is built; the assignment alone would have both
        // alive for a moment.
        machine_.reset();
        machine_ = std::make_unique<Machine>(o);
        // `instructions` counts from the boot of the present machine, so a mark taken on the old
        // one must not be subtracted.
        instr_mark_ = 0;
        machine_->set_search_path({ctx_.script_dir, ctx_.program_dir});
        // Hands the new machine the delays and the limit set so far, so that `keydelay` and
        // `limit` keep their effect over a later `machine`.
        machine_->key_hold = key_hold_;
        machine_->key_after = key_after_;
        machine_->wait_limit = run_limit_;
    }
    void press(const std::vector<std::vector<uint8_t>>& events) {
        for (size_t i = 0; i < events.size(); ++i) {
            for (size_t j = 0; j < events[i].size(); ++j) {
                bool last_byte = j + 1 == events[i].size();
                // Picks the pause after each byte: none inside an event, so that E0h and its code
                // stay together, key_hold between events and key_after behind the last one. For
                // `up`: E0 with 0, 48 with key_hold, E0 with 0, C8 with key_after. With a repeat
                // such as a*3 the longer pause comes once, at the very end.
                uint64_t gap = !last_byte ? 0 : i + 1 == events.size() ? m().key_after : m().key_hold;
                m().scan_code(events[i][j], gap);
            }
        }
    }
    // A file of the host: an absolute path, or found in the script's folder
    // and then in kovapc's.
    std::string resolve(const std::string& prog, const char* what = "program") {
        // An absolute path is tried as it stands and nowhere else.
        if (!prog.empty() && prog[0] == '/') {
            if (file_exists(prog)) return prog;
        } else {
            // The script's folder comes first and so wins when both hold a file of that name. An
            // empty folder name leaves the path relative to the current directory.
            for (const std::string& d : {ctx_.script_dir, ctx_.program_dir}) {
                std::string p = d.empty() ? prog : d + "/" + prog;
                if (file_exists(p)) return p;
            }
        }
        script_error(std::string(what) + " not found: " + prog);
    }

    // What `snapshot` keeps and `compare` looks at, one text per part.
    std::string part_text(const std::string& part) {
        std::ostringstream t;
        if (part == "vectors") {
            for (int n = 0; n < 256; ++n) {
                // A vector holds the segment in its upper and the offset in its lower 16 bits:
                // 12340056 is written as 1234:0056.
                uint32_t v = m().vector(n);
                t << hex(unsigned(n), 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
            }
        } else if (part == "mem") {
            // DOS joins free blocks only when it next allocates: adjacent
            // free blocks count as one, as they do for every later program.
            auto blocks = m().memory_blocks();
            for (size_t i = 0; i < blocks.size(); ++i) {
                auto b = blocks[i];
                // Each block swallowed adds its own size and one paragraph for its header: free
                // blocks of 10 and 5 paragraphs count as one of 16. Moving i on here also keeps
                // the outer loop from listing them again.
                while (b.owner == 0 && i + 1 < blocks.size() && blocks[i + 1].owner == 0)
                    b.paragraphs += 1 + blocks[++i].paragraphs;
                // A free block is shown as "-" even if a name is still left in it, so that such a
                // remnant cannot make two equal chains differ.
                t << hex(b.segment, 4) << " " << b.paragraphs << " " << hex(b.owner, 4) << " "
                  << (b.owner == 0 || b.name.empty() ? "-" : b.name) << "\n";
            }
        } else if (part == "screen") {
            // One line a row, so that a change in a row shows as one differing line in compare.
            // The attribute is kept with the character: a change of colour alone is a difference
            // too.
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
            // The border and the blink setting belong to the look of the screen as well, so a
            // program that restores the 16 colours but not these still differs.
            t << "overscan " << hex(m().overscan_register(), 2) << " blink " << (m().text_blinks() ? "on" : "off")
              << "\n";
        } else {
            script_error("unknown part: " + part + " (vectors, mem, screen, dac)");
        }
        return t.str();
    }
    // Every part ends its lines with a newline, and getline makes no extra empty line from the
    // last one, so line i means the same row in both texts of a compare.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> v;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }

    // Kept by reference: the context must outlive the Runner. run_script_file holds it in a local
    // until the stream has been run.
    const ScriptContext& ctx_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<Machine> machine_;
    // By snapshot name, then part, the text from part_text. Snapshot names keep their case, while
    // part names are in lower case.
    std::map<std::string, std::map<std::string, std::string>> snapshots_;
    // Instructions. At the 20,000 a tick that `wait` counts with, a key is held for a quarter of a
    // tick and followed by one whole tick.
    uint64_t key_hold_ = 5000, key_after_ = 20000;
    uint64_t instr_mark_ = 0;
    uint64_t run_limit_ = kRunLimit;
    // Both empty at the start, so an expect with a text as the very first command fails and an
    // expect-not passes.
    std::string last_output_, last_command_;
};

// Instruction counts a scenario may ask for (`idle`, `limit`), time in
// ticks (`wait`, an hour of emulated time), and the pause after a key
// event, in instructions (1,000 ticks).
constexpr uint64_t kMaxInstructions = 10000000000ull, kMaxTicks = 65536, kMaxKeyDelay = 20000000;

// Each row holds name, arguments, help, least and most arguments, function, and looks_back where
// needed. A new command needs a row here and nothing else: the lookup, the check of arguments and
// the help all read this table, the help in this order. It is built once, so references to its
// rows stay valid.
const std::vector<Command>& Runner::commands() {
    using R = Runner;
    static const std::vector<Command> table = {
        {"machine", "[NAME=VALUE...]",
         "boot a new PC (dos=, dosver=, adapter=, mode=, rows=, rom=, indos=, disk=, floppy=, drive=, drivefree=, "
         "vgabios=, "
         "memory=)",
         0, kMany, [](R& r, Call& c) { r.boot(parse_machine(c.w)); }},
        {"run", "PROGRAM [ARGS]", "run a .COM program from the prompt until it ends: exit N or resident N", 1, kMany,
         [](R& r, Call& c) {
             std::string path = r.resolve(c.w[1]);
             // The words are joined again with single blanks, so longer runs of blanks in the line
             // do not reach the program: "run p.com  a   b" passes "a b".
             std::string tail;
             for (size_t i = 2; i < c.w.size(); ++i) tail += (i > 2 ? " " : "") + c.w[i];
             ProgramResult p = r.m().run_program(path, tail, r.run_limit_);
             if (p.resident)
                 c.out << "resident " << p.paragraphs << "\n";
             else
                 c.out << "exit " << p.code << "\n";
         }},
        {"start", "PROGRAM [ARGS]", "start a .COM program and leave it running in the foreground", 1, kMany,
         [](R& r, Call& c) {
             std::string path = r.resolve(c.w[1]);
             std::string tail;
             for (size_t i = 2; i < c.w.size(); ++i) tail += (i > 2 ? " " : "") + c.w[i];
             r.m().start_foreground_program(path, tail);
         }},
        {"foreground", "prompt|app|app-ext|disk|graphics", "end the foreground program and start the one named", 1, 1,
         [](R& r, Call& c) {
             // The names are matched without regard to case; the table lists all that the language
             // accepts.
             static const std::map<std::string, Foreground> names = {{"prompt", Foreground::Prompt},
                                                                     {"app", Foreground::App},
                                                                     {"app-ext", Foreground::AppExt},
                                                                     {"disk", Foreground::Disk},
                                                                     {"graphics", Foreground::Graphics}};
             auto f = names.find(lower(c.w[1]));
             if (f == names.end()) script_error("unknown foreground: " + c.w[1]);
             r.m().set_foreground(f->second);
         }},
        {"received", "", "the key words the foreground program read since the last received", 0, 0,
         [](R& r, Call& c) {
             // Taking the keys also empties the list, so the next `received` shows just what was
             // read after this one. Without keys it prints "none", which gives an expect something
             // to look for.
             auto keys = r.m().take_received();
             if (keys.empty()) c.out << "none";
             for (size_t i = 0; i < keys.size(); ++i) c.out << (i ? " " : "") << hex(keys[i], 4);
             c.out << "\n";
         }},
        {"sidekick", "[at=0002]", "run a resident program with the SideKick signature before its INT 08h handler", 0, 1,
         [](R& r, Call& c) {
             bool wrap = false;
             // at=default is accepted too and means the same as no argument.
             for (size_t i = 1; i < c.w.size(); ++i) {
                 std::string a = lower(c.w[i]);
                 if (a == "at=0002")
                     wrap = true;
                 else if (a != "at=default")
                     script_error("sidekick knows only at=0002");
             }
             r.m().install_sidekick(wrap);
             // Read after the install, so the address printed is that of the handler now in the
             // vector.
             uint32_t v = r.m().vector(8);
             c.out << "sidekick " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
         }},
        {"hook", "NN", "run a resident program that takes vector NN (hex) and passes it on", 1, 1,
         [](R& r, Call& c) {
             unsigned n = need_hex(c.w[1], 0xFF, "vector");
             r.m().install_hook(uint8_t(n));
             uint32_t v = r.m().vector(int(n));
             c.out << "hook " << hex(n, 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
         }},
        {"limit", "N", "instructions a later run, or a wait for the prompt, may take before it counts as hung", 1, 1,
         [](R& r, Call& c) {
             // Stored first for later runs and boots, then given to the present machine for its
             // waits. If there is none yet, m() boots one, which already copies the new limit.
             r.run_limit_ = number(c.w[1], 1, kMaxInstructions, "instruction limit");
             r.m().wait_limit = r.run_limit_;
         }},
        {"wait", "TICKS", "let TICKS timer ticks of time pass (20,000 instructions each)", 1, 1,
         [](R& r, Call& c) { r.m().wait_ticks(number(c.w[1], 0, kMaxTicks, "ticks")); }},
        {"idle", "N", "let N instructions of time pass", 1, 1,
         [](R& r, Call& c) { r.m().run(number(c.w[1], 0, kMaxInstructions, "instructions")); }},
        {"instructions", "", "instructions executed since the last instructions (or boot)", 0, 0,
         [](R& r, Call& c) {
             // Must come before the subtraction: m() may boot a machine here, and this sets
             // instr_mark_ back to 0.
             uint64_t now = r.m().instructions();
             c.out << "instructions " << (now - r.instr_mark_) << "\n";
             r.instr_mark_ = now;
         }},
        {"ticks", "", "the BIOS tick count", 0, 0, [](R& r, Call& c) { c.out << "ticks " << r.m().ticks() << "\n"; }},
        {"key", "KEY...", "press and release keys (chords a+b, repeats key*N)", 1, kMany,
         [](R& r, Call& c) {
             for (size_t i = 1; i < c.w.size(); ++i) {
                 std::vector<std::vector<uint8_t>> ev;
                 if (!key_events(c.w[i], &ev)) script_error("unknown key: " + c.w[i]);
                 // Each word is sent before the next is read. In "key a nosuch" the a has already
                 // been pressed when the error is raised.
                 r.press(ev);
             }
         }},
        {"type", "TEXT", "type the characters of the rest of the line", 0, kMany,
         [](R& r, Call& c) {
             // Works on the raw text, so blanks at its start or end are typed as well.
             for (char ch : c.rest()) {
                 std::string k;
                 bool shift;
                 if (!char_key(ch, &k, &shift)) script_error(std::string("type cannot type '") + ch + "'");
                 std::vector<std::vector<uint8_t>> ev;
                 // Shift is pressed and released anew for each character: "AB" gives 2A 1E 9E AA
                 // and then 2A 30 B0 AA.
                 key_events(shift ? "lshift+" + k : k, &ev);
                 r.press(ev);
             }
         }},
        {"keydelay", "HOLD AFTER", "instructions between the events of a key, and after its last", 2, 2,
         [](R& r, Call& c) {
             // Set here for machines still to come and below for the present one, in this order
             // because m() may boot and copy them.
             r.key_hold_ = number(c.w[1], 0, kMaxKeyDelay, "hold");
             r.key_after_ = number(c.w[2], 0, kMaxKeyDelay, "after");
             r.m().key_hold = r.key_hold_;
             r.m().key_after = r.key_after_;
         }},
        {"screen", "", "every text row of the active page (after \"no picture\" when the monitor shows none)", 0, 0,
         [](R& r, Call& c) {
             // A line of its own before the rows, which still follow: the text is in memory even
             // when the monitor shows none of it.
             if (!r.m().picture_on()) c.out << "no picture\n";
             auto lines = r.m().screen_text();
             if (lines.empty()) c.out << "graphics mode " << hex(unsigned(r.m().video_mode()), 2) << "\n";
             // The bars make blanks at the end of a row visible and let an expect tie a text to
             // either edge.
             for (auto& l : lines) c.out << "|" << l << "|\n";
         }},
        {"cells", "ROW COL COUNT", "COUNT cells from ROW, COL (1-based) as CH:AT", 3, 3,
         [](R& r, Call& c) {
             uint64_t cols = uint64_t(r.m().columns()), rows = uint64_t(r.m().rows());
             uint64_t row = number(c.w[1], 1, rows, "row"), col = number(c.w[2], 1, cols, "column");
             // Counts cells from 0 at the top left, so COUNT may run on over row ends. On 80 by
             // 25, row 25 column 80 is cell 1999, which leaves a count of 1 at most. Dividing by
             // cols gives the row back, the remainder the column.
             uint64_t first = (row - 1) * cols + (col - 1);
             uint64_t n = number(c.w[3], 1, rows * cols - first, "count (cells to the end of the screen)");
             for (uint64_t i = 0; i < n; ++i) {
                 Cell x = r.m().cell(int((first + i) / cols), int((first + i) % cols));
                 c.out << (i ? " " : "") << hex(x.ch, 2) << ":" << hex(x.attr, 2);
             }
             c.out << "\n";
         }},
        {"cursor", "", "the cursor's position and shape from the CRT controller", 0, 0,
         [](R& r, Call& c) {
             // The machine counts rows and columns from 0, the language from 1.
             c.out << "cursor " << r.m().cursor_row() + 1 << " " << r.m().cursor_col() + 1 << " shape "
                   << hex(r.m().cursor_shape(), 4) << "\n";
         }},
        {"dac", "", "the 16 text colours: palette register and DAC components", 0, 0,
         [](R& r, Call& c) {
             for (int i = 0; i < 16; ++i) {
                 Rgb v = r.m().shown_colour(i);
                 // On an MCGA no palette register is read; the colour's own number is printed in
                 // its place.
                 unsigned pal = r.m().options().adapter == Adapter::Mcga ? unsigned(i) : r.m().palette_register(i);
                 c.out << "colour " << i << " palette " << hex(pal, 2) << " rgb " << int(v.r) << " " << int(v.g) << " "
                       << int(v.b) << "\n";
             }
         }},
        {"border", "", "the overscan register (the border), its colour, and whether text blinks", 0, 0,
         [](R& r, Call& c) {
             // The overscan value serves as the number of the DAC entry whose colour is shown.
             Rgb v = r.m().dac(r.m().overscan_register());
             c.out << "border " << hex(r.m().overscan_register(), 2) << " rgb " << int(v.r) << " " << int(v.g) << " "
                   << int(v.b) << " blink " << (r.m().text_blinks() ? "on" : "off") << "\n";
         }},
        {"vectors", "NN...|all", "interrupt vectors (hex numbers) as SSSS:OOOO", 1, kMany,
         [](R& r, Call& c) {
             std::vector<unsigned> nums;
             // Counts as "all" in first place only, and words after it are not looked at.
             if (lower(c.w[1]) == "all") {
                 for (unsigned i = 0; i < 256; ++i) nums.push_back(i);
             } else {
                 for (size_t i = 1; i < c.w.size(); ++i) nums.push_back(need_hex(c.w[i], 0xFF, "vector"));
             }
             for (unsigned n : nums) {
                 uint32_t v = r.m().vector(int(n));
                 c.out << hex(n, 2) << " " << hex(v >> 16, 4) << ":" << hex(v & 0xFFFF, 4) << "\n";
             }
         }},
        {"mem", "", "the MCB chain, then the largest free block", 0, 0,
         [](R& r, Call& c) {
             // Lists each block as it stands, without joining free neighbours, so it can show more
             // blocks than the mem part of a snapshot does.
             for (auto& b : r.m().memory_blocks())
                 c.out << hex(b.segment, 4) << " " << b.paragraphs << " " << hex(b.owner, 4) << " "
                       << (b.name.empty() ? "-" : b.name) << "\n";
             c.out << "free " << r.m().largest_free_block() << "\n";
         }},
        {"peek", "SSSS:OOOO N", "N bytes of memory, hex", 2, 2,
         [](R& r, Call& c) {
             uint32_t a = need_address(c.w[1]);
             // The limit keeps a + i inside memory: from F000:FFFF, linear FFFFF, one byte is the
             // most.
             uint64_t n = number(c.w[2], 1, kMemoryTop - a, "count (bytes to the end of memory)");
             for (uint64_t i = 0; i < n; ++i) c.out << (i ? " " : "") << hex(r.m().peek8(uint32_t(a + i)), 2);
             c.out << "\n";
         }},
        {"poke", "SSSS:OOOO BYTE...", "write bytes (hex) into memory", 2, kMany,
         [](R& r, Call& c) {
             uint32_t a = need_address(c.w[1]);
             if (c.w.size() - 2 > kMemoryTop - a) script_error("poke beyond the 1 MB of the machine");
             std::vector<uint8_t> bytes;
             // All bytes are read before the first is written, so a bad one leaves memory as it
             // was.
             for (size_t i = 2; i < c.w.size(); ++i) bytes.push_back(uint8_t(need_hex(c.w[i], 0xFF, "byte")));
             for (size_t i = 0; i < bytes.size(); ++i) r.m().poke8(uint32_t(a + i), bytes[i]);
         }},
        {"beeps", "", "bells and speaker tones since boot", 0, 0,
         [](R& r, Call& c) { c.out << "beeps " << r.m().beeps() << "\n"; }},
        {"tone", "", "the speaker's divisor and whether it sounds", 0, 0,
         [](R& r, Call& c) {
             c.out << "tone " << r.m().tone_divisor() << " " << (r.m().tone_on() ? "on" : "off") << "\n";
         }},
        {"retrace", "", "reads of the display status port since the last retrace", 0, 0,
         [](R& r, Call& c) { c.out << "retrace " << r.m().take_retrace_reads() << "\n"; }},
        {"ints", "NN", "how often interrupt NN (hex) was taken since the last ints NN", 1, 1,
         [](R& r, Call& c) {
             unsigned n = need_hex(c.w[1], 0xFF, "interrupt");
             c.out << "int " << hex(n, 2) << " " << r.m().take_interrupt_count(int(n)) << "\n";
         }},
        {"doscalls", "", "the INT 21h calls since the last doscalls", 0, 0,
         [](R& r, Call& c) {
             auto calls = r.m().take_dos_calls();
             if (calls.empty()) c.out << "none\n";
             for (auto& d : calls)
                 c.out << "AX=" << hex(d.ax, 4) << " BX=" << hex(d.bx, 4) << " psp=" << hex(d.psp, 4)
                       << " crit=" << hex(d.crit, 2) << "\n";
         }},
        {"shift", "", "the shift state byte at 0040:0017", 0, 0,
         [](R& r, Call& c) { c.out << "shift " << hex(r.m().shift_state(), 2) << "\n"; }},
        {"indos", "", "where the InDOS byte and the critical-error flag are", 0, 0,
         [](R& r, Call& c) {
             c.out << "indos " << hex(r.m().indos_segment(), 4) << ":" << hex(r.m().indos_offset(), 4) << " crit "
                   << hex(r.m().indos_segment(), 4) << ":" << hex(r.m().crit_offset(), 4) << "\n";
         }},
        {"snapshot", "NAME [PART...]", "keep vectors, mem, screen and dac (or the parts named) under NAME", 1, kMany,
         [](R& r, Call& c) {
             // Adds to a snapshot of that name or replaces single parts of it: `snapshot a dac`
             // after `snapshot a mem` leaves both in a.
             for (const std::string& part : r.parts(c)) r.snapshots_[c.w[1]][part] = r.part_text(part);
         }},
        {"compare", "NAME [PART...]", "compare the parts now with those kept under NAME", 1, kMany,
         [](R& r, Call& c) {
             auto found = r.snapshots_.find(c.w[1]);
             if (found == r.snapshots_.end()) script_error("no snapshot named " + c.w[1]);
             for (const std::string& part : r.parts(c)) {
                 auto kept = found->second.find(part);
                 // Comes before part_text, so both an unknown part and one not kept end here. It
                 // also means that a plain `compare a` fails when a was taken with some parts
                 // only.
                 if (kept == found->second.end()) script_error("snapshot " + c.w[1] + " has no " + part);
                 std::vector<std::string> a = lines_of(kept->second), b = lines_of(r.part_text(part));
                 unsigned shown = 0;
                 // Stops after eight differing lines of a part; equal lines do not count. The
                 // longer text sets the end, and the missing lines of the shorter appear as
                 // "(none)".
                 for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 8; ++i) {
                     std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
                     if (x == y) continue;
                     if (!shown++) c.out << part << " differ\n";
                     c.out << "  was " << x << "\n  now " << y << "\n";
                 }
                 // A difference is output like any other and no failure. A scenario that wants the
                 // parts equal has to follow with an expect for "same".
                 if (!shown) c.out << part << " same\n";
             }
         }},
        {"expect", "TEXT", "fail unless the last command's output contains TEXT", 0, kMany,
         [](R& r, Call& c) { r.expect(c, true); }, true},
        {"expect-not", "TEXT", "fail if the last command's output contains TEXT", 0, kMany,
         [](R& r, Call& c) { r.expect(c, false); }, true},
        {"echo", "TEXT", "print TEXT (a marker for a program that drives kovapc)", 0, kMany,
         [](R&, Call& c) { c.out << c.rest() << "\n"; }},
        {"trace", "on|off", "write every interrupt taken to standard error", 1, 1,
         [](R& r, Call& c) {
             std::string v = lower(c.w[1]);
             if (v == "on")
                 r.m().trace_out = &r.err_;
             else if (v == "off")
                 r.m().trace_out = nullptr;
             else
                 script_error("trace on or trace off");
         }},
        {"regs", "", "the processor's registers", 0, 0, [](R& r, Call& c) { c.out << r.m().registers() << "\n"; }},
        {"file", "NAME [HOST-FILE|\"TEXT\"[*N]...]",
         "put a file on drive C: (TEXT knows \\r \\n \\t \\\\ \\\" and \\xHH; *N repeats it)", 1, kMany,
         [](R& r, Call& c) {
             std::string rest = c.rest();
             // Works on the raw line because the quoted texts may contain blanks. The name is
             // searched for since more blanks may stand before it; what is left starts right
             // behind it.
             rest = rest.substr(std::min(rest.size(), rest.find(c.w[1]) + c.w[1].size()));
             size_t b = rest.find_first_not_of(" \t");
             // Stays empty when nothing follows the name, which puts a file without contents.
             std::vector<uint8_t> bytes;
             while (b != std::string::npos && rest[b] == '"') {
                 std::vector<uint8_t> part;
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
                             // i is on the x here, with the two digits behind it. Adding 2 leaves
                             // i on the second digit, and the loop's own step goes on from there:
                             // \x41 becomes the one byte 41h.
                             ch = char(need_hex(rest.substr(i + 1, 2), 0xFF, "\\x byte"));
                             i += 2;
                         } else
                             ch = n;
                     }
                     part.push_back(uint8_t(ch));
                 }
                 // The loop ran to the end of the line without a closing quote.
                 if (i >= rest.size()) script_error("file text must end with a quote");
                 uint64_t times = 1;
                 size_t next = i + 1;
                 // The star must touch the quote. "AB"*3 appends ABABAB; the number ends at the
                 // next blank.
                 if (next < rest.size() && rest[next] == '*') {
                     size_t end = rest.find_first_of(" \t", next);
                     if (end == std::string::npos) end = rest.size();
                     times = number(rest.substr(next + 1, end - next - 1), 1, 1000000, "file text repeats");
                     next = end;
                 }
                 for (uint64_t k = 0; k < times; ++k) bytes.insert(bytes.end(), part.begin(), part.end());
                 b = rest.find_first_not_of(" \t", next);
                 // Once a text has been given, only more quoted texts may follow, so texts and a
                 // host file cannot be mixed.
                 if (b != std::string::npos && rest[b] != '"') script_error("file texts follow each other in quotes");
             }
             if (b != std::string::npos && rest[b] != '"') {
                 // Everything up to the last character that is no blank, so the host's file name
                 // may contain blanks.
                 std::string host = r.resolve(rest.substr(b, rest.find_last_not_of(" \t") + 1 - b), "file");
                 std::ifstream f(host, std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
             }
             if (!r.m().put_file(c.w[1], bytes)) script_error("not a DOS file name on C:: " + c.w[1]);
         }},
        {"set", "NAME=[VALUE]", "set a variable of the shell's environment, as SET does; programs started later get it",
         1, kMany,
         [](R& r, Call& c) {
             std::string rest = c.rest();
             // The first equals sign divides, so the value may hold more of them. Blanks are kept
             // on both sides: "set A =1" names the variable "A " with its blank.
             size_t eq = rest.find('=');
             if (eq == std::string::npos || eq == 0) script_error("set NAME=VALUE");
             if (!r.m().set_variable(rest.substr(0, eq), rest.substr(eq + 1)))
                 script_error("no memory for the environment");
         }},
        {"delete", "NAME", "delete a file of drive C: (its folder goes when it held nothing else)", 1, 1,
         [](R& r, Call& c) {
             if (!r.m().delete_file(c.w[1])) script_error("no such file on C:: " + c.w[1]);
         }},
        {"readonly", "NAME", "give a file of drive C: the read-only attribute", 1, 1,
         [](R& r, Call& c) {
             if (!r.m().make_read_only(c.w[1])) script_error("no such file on C:: " + c.w[1]);
         }},
        {"device", "NAME", "install a character device NAME, as a driver loaded now would", 1, 1,
         [](R& r, Call& c) { r.m().add_device(c.w[1]); }},
        {"dosfile", "NAME", "a file of drive C: by its lines (one not ending in CR LF is marked)", 1, 1,
         [](R& r, Call& c) {
             std::vector<uint8_t> bytes;
             std::string full = Machine::full_dos_path(c.w[1]);
             // A missing file is an answer here and no error, so a scenario can expect that a
             // program did not create one.
             if (!r.m().get_file(c.w[1], &bytes)) {
                 c.out << "no file " << full << "\n";
                 return;
             }
             c.out << "file " << full << " " << bytes.size() << " bytes\n";
             std::string line;
             for (size_t i = 0; i < bytes.size(); ++i) {
                 // CR LF ends a line and is skipped as a pair; a CR without LF stays in the text.
                 // For the bytes a CR LF b the output is |a| and then |b| marked as having no line
                 // end.
                 if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                     c.out << "|" << line << "|\n";
                     line.clear();
                     ++i;
                 } else if (bytes[i] == '\n') {
                     c.out << "|" << line << "| (LF)\n";
                     line.clear();
                 } else {
                     line += char(bytes[i]);
                 }
             }
             if (!line.empty()) c.out << "|" << line << "| (no line end)\n";
         }},
        {"files", "", "the files of drive C: with their sizes", 0, 0,
         [](R& r, Call& c) {
             for (auto& n : r.m().file_names()) {
                 std::vector<uint8_t> bytes;
                 r.m().get_file(n, &bytes);
                 c.out << n << " " << bytes.size() << "\n";
             }
         }},
        {"png", "FILE", "write a PNG of the screen in the current colours", 1, 1,
         [](R& r, Call& c) {
             std::string err;
             // FILE is used as written, without the search through the script's folders that
             // resolve does.
             if (!write_png(r.m(), c.w[1], &err)) script_error("png: " + err);
         }},
    };
    return table;
}

// Looks for TEXT as a piece of the last output, case and blanks included. As TEXT comes from one
// line, it cannot span two lines of output. An empty TEXT is found in any output, so expect passes
// with it and expect-not fails.
void Runner::expect(Call& c, bool want_found) {
    std::string want = c.rest();
    bool found = last_output_.find(want) != std::string::npos;
    if (found == want_found) return;
    std::ostringstream m;
    m << c.w[0] << " failed\n"
      << "  command: " << last_command_ << "\n"
      << "  " << (want_found ? "expected" : "not expected") << ": " << want << "\n"
      << "  output:\n";
    std::istringstream lines(last_output_);
    for (std::string l; std::getline(lines, l);) m << "    " << l << "\n";
    // The message already ends with a newline and names the command, so Session prints it without
    // adding either.
    throw ScriptFailure{kScriptExpectFailed, m.str()};
}

void Runner::command(const std::string& line) {
    // The line must hold at least one word, as w[0] is read next. Session sees to that by dropping
    // blank lines.
    Call c{line, split(line), {}};
    const Command* cmd = nullptr;
    for (const Command& k : commands())
        if (c.w[0] == k.name) cmd = &k;
    if (!cmd) script_error("unknown command: " + c.w[0]);
    size_t n = c.w.size() - 1;
    if (n < cmd->min_args || n > cmd->max_args)
        script_error(std::string("wrong number of arguments: ") + cmd->name + " " + cmd->syntax);
    // If the function throws, control leaves here: what it had written to c.out is never printed,
    // and last_output_ keeps its old text.
    cmd->run(*this, c);
    // An expect leaves the kept output alone, so several in a row all test the same command.
    if (cmd->looks_back) return;
    last_command_ = line;
    // Replaced even by nothing: after `key esc`, which prints nothing, an expect looks at an empty
    // text and not at the output of an earlier `screen`.
    last_output_ = c.out.str();
    out_ << last_output_;
}

}  // namespace

void print_script_commands(std::ostream& o) {
    // The widest command with its arguments, found in a first pass so that the help texts line up
    // in the second.
    size_t width = 0;
    for (const Command& k : Runner::commands())
        width = std::max(width, std::string(k.name).size() + 1 + std::string(k.syntax).size());
    for (const Command& k : Runner::commands()) {
        std::string head = std::string(k.name) + (*k.syntax ? " " : "") + k.syntax;
        // width counts a blank after the name even for commands without arguments, so it is never
        // below the size of head, and the gap is at least two blanks.
        o << "  " << head << std::string(width + 2 - head.size(), ' ') << k.help << "\n";
    }
}

// Takes a whole `machine` line. Its first word is skipped without a check, and *options is
// assigned only after all of it was accepted, so a failure leaves it as it was.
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

// Text for a message: control characters and bytes that are not UTF-8
// as \xHH, so that a message is always one readable line per line.
std::string escaped(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size();) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        // The length of a UTF-8 character from its first byte; 0 for a byte that cannot begin one,
        // such as 80h to BFh.
        size_t n = ch < 0x80 ? 1 : (ch & 0xE0) == 0xC0 ? 2 : (ch & 0xF0) == 0xE0 ? 3 : (ch & 0xF8) == 0xF0 ? 4 : 0;
        // The character must fit in what is left of the string. C0h and C1h are refused as first
        // bytes: they could only encode ASCII in two bytes. The line below then wants the form
        // 10xxxxxx of every following byte.
        bool valid = n > 0 && i + n <= s.size() && !(n == 2 && ch < 0xC2);
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // A newline passes because the message of a failed expect has several lines. Tab, carriage
        // return and DEL are escaped, to \x09, \x0D and \x7F.
        if (valid && (n > 1 || ch == '\n' || (ch >= 0x20 && ch != 0x7F))) {
            o.append(s, i, n);
            i += n;
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", ch);
            o += b;
            // Moves on by just one byte, so the next is judged afresh: C3h followed by "A" becomes
            // \xC3A.
            ++i;
        }
    }
    return o;
}

// One scenario, a line at a time: what `run` feeds from a file and from a pipe.
class Session {
  public:
    // Both get the same error stream: the trace of a command and the message that ends the
    // scenario appear there in order.
    Session(const ScriptContext& ctx, std::ostream& out, std::ostream& err) : r_(ctx, out, err), err_(err) {}

    // Runs one line; kScriptOk to go on, anything else ends the scenario.
    ScriptStatus line(std::string line) {
        // Counted before anything is skipped, blank lines and comments too, so that the number in
        // a message is that of the line in the file.
        ++number_;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        size_t p = line.find_first_not_of(kBlanks);
        // A # starts a comment only as the first character that is no blank; further on it is
        // text, as in `type #`.
        if (p == std::string::npos || line[p] == '#') return kScriptOk;
        // Blanks in front are cut, those at the end stay, since they may belong to a text. The
        // string lives until the command is done, as Call needs.
        std::string cmd = line.substr(p);
        try {
            r_.command(cmd);
        } catch (const ScriptFailure& f) {
            // An expect's message brings its own command and final newline; other messages get the
            // command in front and the newline here.
            if (f.status == kScriptExpectFailed)
                err_ << "line " << number_ << ": " << escaped(f.message);
            else
                err_ << "line " << number_ << " (" << escaped(cmd) << "): " << escaped(f.message) << "\n";
            return f.status;
        } catch (const std::exception& e) {  // a MachineError, or a file of the host that cannot be read
            err_ << "line " << number_ << " (" << escaped(cmd) << "): " << escaped(e.what()) << "\n";
            return kScriptError;
        }
        return kScriptOk;
    }

  private:
    Runner r_;
    std::ostream& err_;
    int number_ = 0;
};

}  // namespace

// The same path as a file or pipe, so a text in memory is run by the same rules.
ScriptStatus run_script(const std::string& text, const ScriptContext& ctx, std::ostream& out, std::ostream& err) {
    std::istringstream in(text);
    return run_script_stream(in, ctx, out, err);
}

ScriptStatus run_script_stream(std::istream& in, const ScriptContext& ctx, std::ostream& out, std::ostream& err) {
    Session s(ctx, out, err);
    // A last line without a newline is run as well, and an empty stream is a scenario that passes.
    for (std::string line; std::getline(in, line);) {
        ScriptStatus st = s.line(line);
        // Flushed after each line, because a program that drives the runner through a pipe waits
        // for the answer before it sends its next command.
        out.flush();
        err.flush();
        // The first failure ends the scenario; the lines after it are not read.
        if (st != kScriptOk) return st;
    }
    return kScriptOk;
}

ScriptStatus run_script_file(const std::string& path, const std::string& program_dir, std::ostream& out,
                             std::ostream& err) {
    ScriptContext ctx;
    ctx.program_dir = program_dir;
    // "-" reads the scenario from standard input. It has no folder of its own then, so files are
    // looked up from the current directory first.
    if (path == "-") {
        ctx.script_dir = ".";
        return run_script_stream(std::cin, ctx, out, err);
    }
    // Opened in binary, so bytes arrive unchanged; carriage returns at line ends are removed in
    // Session::line.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err << escaped(path) << ": cannot open\n";
        return kScriptError;
    }
    size_t slash = path.find_last_of('/');
    // Files named in the scenario are looked for beside it: "a/b/x.txt" gives the folder "a/b", a
    // bare "x.txt" the current directory.
    ctx.script_dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return run_script_stream(f, ctx, out, err);
}

}  // namespace kovapc
