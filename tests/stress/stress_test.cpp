// Stress and fault tests of KOVA.COM as shipped, on the emulated PC: what the
// pop-up must never do to the program it interrupts, however often and
// whenever it comes; load and unload cycles; every key word in the editor;
// requests that expire. Seeds and counts are fixed, so every run is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "kovapc/machine.h"
#include "kovapc/probe.h"

using namespace kovapc;

namespace {

std::string built(const std::string& f) { return std::string(KOVA_BUILD_DIR) + "/" + f; }

template <class F>
bool run_until(Machine& m, F done, uint64_t limit = 40 * kTickInstructions) {
    for (uint64_t t = 0; t < limit && !done(); t += 500) m.run(500);
    return done();
}

// KOVA.COM loaded, with the probe on its pop-up.
struct Kova {
    Machine& m;
    Probe probe;
    explicit Kova(Machine& machine) : m(machine), probe(machine) {}

    unsigned stack_size = 0;

    bool load() {
        ProgramResult r = m.run_program(built("KOVA.COM"));
        if (!r.resident) return false;
        Symbols elf(built("dosobj/KOVA.elf"));
        probe.watch_popup(popup_symbols(elf, uint16_t(m.vector(0x09) >> 16)));
        stack_size = elf.at("__stack_top") - elf.at("__stack_bottom");
        return true;
    }
    // The hot key, then until the window waits for its first key.
    bool open() {
        unsigned waits = probe.key_waits();
        press_keys(m, "ctrl+rshift+p");
        return run_until(m, [&] { return probe.key_waits() > waits; });
    }
    // A key for the window, then until it waits again (or has closed).
    bool key(const std::string& name) {
        unsigned waits = probe.key_waits(), ended = probe.popups_ended();
        press_keys(m, name);
        return run_until(m, [&] { return probe.key_waits() > waits || probe.popups_ended() > ended; });
    }
    // A key word put straight into the BIOS buffer: true when the window
    // read it and waits again; false when it is still waiting for a key.
    bool word(uint16_t w) {
        unsigned waits = probe.key_waits(), ended = probe.popups_ended();
        if (!put_key_word(m, w)) return false;
        auto back = [&] { return probe.key_waits() > waits || probe.popups_ended() > ended; };
        run_until(m, [&] { return back() || m.peek16(0x41A) == m.peek16(0x41C); });
        m.run(30000);
        return back();
    }
    bool close(const std::string& name) {
        unsigned ended = probe.popups_ended();
        press_keys(m, name);
        return run_until(m, [&] { return probe.popups_ended() > ended; });
    }
};

using Screen = std::vector<uint16_t>;
Screen screen(const Machine& m) {
    Screen s;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) s.push_back(uint16_t(m.cell(r, c).ch | m.cell(r, c).attr << 8));
    return s;
}
using Colours = std::array<Rgb, 16>;
Colours colours(const Machine& m) {
    Colours c;
    for (int i = 0; i < 16; ++i) c[i] = m.shown_colour(i);
    return c;
}
bool same(const Colours& a, const Colours& b) {
    for (int i = 0; i < 16; ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
}

// ---------------------------------------------------------------- the victim

struct Victim {
    Machine& m;
    Symbols elf{built("dosobj/TSTRESS.elf")};
    uint16_t segment = 0;
    uint32_t at(const char* symbol) const { return segment * 16u + elf.at(symbol); }
    uint16_t word(const char* symbol) const { return m.peek16(at(symbol)); }
    uint32_t dword(const char* symbol) const { return m.peek16(at(symbol)) | uint32_t(m.peek16(at(symbol) + 2)) << 16; }
    std::vector<uint16_t> keys() const {
        std::vector<uint16_t> k;
        for (unsigned i = 0; i < std::min<unsigned>(word("StressKeyCount"), 1024); ++i)
            k.push_back(m.peek16(at("StressKeys") + 2 * i));
        return k;
    }
    std::string fault() const {
        char b[160];
        std::snprintf(b, sizeof b, "%u faults; first: service %u field %u got %08X want %08X", word("StressFaults"),
                      word("StressFaultService"), word("StressFaultField"), dword("StressFaultGot"),
                      dword("StressFaultWant"));
        return b;
    }
};

struct VictimKey {
    const char* name;
    uint16_t word;
};
constexpr VictimKey kVictimKeys[] = {{"a", 0x1E61}, {"s", 0x1F73}, {"d", 0x2064},     {"k", 0x256B},
                                     {"1", 0x0231}, {"9", 0x0A39}, {"space", 0x3920}, {"slash", 0x352F}};

// What every pop-up must leave as it found: the screen and the hardware
// cursor at its end equal those at its start; after Esc the colours too.
struct PopupWatch {
    Machine& m;
    Kova& kova;
    Screen screen_at_start;
    Colours colours_at_start{};
    int cursor_at_start[3] = {};
    unsigned screen_faults = 0, cursor_faults = 0, edits = 0, escapes = 0;

    PopupWatch(Machine& machine, Kova& k) : m(machine), kova(k) {
        kova.probe.on_popup_start = [this] {
            screen_at_start = screen(m);
            colours_at_start = colours(m);
            cursor_at_start[0] = m.cursor_row(), cursor_at_start[1] = m.cursor_col(),
            cursor_at_start[2] = m.cursor_shape();
        };
        kova.probe.on_popup_end = [this] {
            if (screen(m) != screen_at_start) ++screen_faults;
            if (m.cursor_row() != cursor_at_start[0] || m.cursor_col() != cursor_at_start[1] ||
                m.cursor_shape() != cursor_at_start[2])
                ++cursor_faults;
        };
    }
    ~PopupWatch() {
        kova.probe.on_popup_start = nullptr;
        kova.probe.on_popup_end = nullptr;
    }

    // The hot key, 0 to 5 random keys in the window (the hot key and
    // Ctrl-Break among them: neither may do anything there), Enter or Esc.
    ::testing::AssertionResult cycle(std::mt19937& rng) {
        static const char* const keys[] = {"right", "left", "up",    "down",  "pgup",          "pgdn",
                                           "home",  "end",  "alt+r", "alt+d", "ctrl+rshift+p", "ctrl+break"};
        unsigned started = kova.probe.popups_started();
        if (!kova.open()) return ::testing::AssertionFailure() << "the window did not open";
        if (!kova.probe.unsafe_starts().empty())
            return ::testing::AssertionFailure() << "pop-up started with " << kova.probe.unsafe_starts()[0].what;
        for (unsigned k = rng() % 6; k > 0; --k, ++edits) {
            const char* key = keys[rng() % std::size(keys)];
            if (!kova.key(key)) return ::testing::AssertionFailure() << "the window did not come back from " << key;
        }
        bool esc = rng() & 1;
        escapes += esc;
        if (!kova.close(esc ? "esc" : "enter")) return ::testing::AssertionFailure() << "the window did not close";
        if (kova.probe.popups_started() != started + 1)
            return ::testing::AssertionFailure() << "a second pop-up started";
        if (esc && !same(colours(m), colours_at_start))
            return ::testing::AssertionFailure() << "Esc did not put the colours back";
        return ::testing::AssertionSuccess();
    }
    void expect_clean() const {
        EXPECT_EQ(screen_faults, 0u) << "screens not as at the pop-up's start";
        EXPECT_EQ(cursor_faults, 0u) << "cursors not as at the pop-up's start";
        for (const auto& u : kova.probe.unsafe_starts())
            ADD_FAILURE() << "pop-up started with " << u.what << " at " << u.at;
    }
};

bool buffer_empty(const Machine& m) { return m.peek16(0x41A) == m.peek16(0x41C); }

// Hundreds of pop-ups at random moments over a program that checks, after
// every step, all it can see of itself.
struct VictimRun {
    const char* name;
    uint16_t dos_version;
    unsigned seed, cycles;
};
void PrintTo(const VictimRun& r, std::ostream* os) { *os << r.name; }
class VictimStress : public ::testing::TestWithParam<VictimRun> {};

TEST_P(VictimStress, SurvivesPopupsAtRandomMoments) {
    const unsigned kSeed = GetParam().seed, kCycles = GetParam().cycles;
    MachineOptions options;
    options.dos_version = GetParam().dos_version;
    Machine m(options);
    Kova kova(m);
    ASSERT_TRUE(kova.load());
    m.start_foreground_program(built("TSTRESS.COM"), "");
    Victim victim{m};
    victim.segment = m.current_psp();
    ASSERT_NE(victim.segment, m.shell_psp());
    PopupWatch watch(m, kova);

    std::mt19937 rng(kSeed);
    std::vector<uint16_t> sent;
    for (unsigned cycle = 0; cycle < kCycles; ++cycle) {
        for (unsigned k = rng() % 3; k > 0; --k) {
            const VictimKey& v = kVictimKeys[rng() % std::size(kVictimKeys)];
            press_keys(m, v.name);
            sent.push_back(v.word);
        }
        // Keys in the BIOS buffer are for whoever reads next: the victim
        // takes its own before the hot key.
        ASSERT_TRUE(run_until(m, [&] { return buffer_empty(m); })) << "cycle " << cycle;
        m.run(rng() % 60000);
        ASSERT_TRUE(watch.cycle(rng)) << "cycle " << cycle;
    }
    ASSERT_TRUE(run_until(m, [&] { return buffer_empty(m); }));
    m.wait_ticks(4);

    EXPECT_EQ(victim.word("StressFaults"), 0) << victim.fault();
    EXPECT_EQ(victim.keys(), sent) << "every key for the victim, once and in order";
    watch.expect_clean();
    EXPECT_EQ(kova.probe.popups_started(), kCycles);
    EXPECT_EQ(kova.probe.popups_ended(), kCycles);
    EXPECT_GT(victim.dword("StressSteps"), kCycles) << "the victim must keep running";
    uint32_t t = m.ticks();
    m.wait_ticks(10);
    EXPECT_EQ(m.ticks() - t, 10u) << "the timer must still tick";
    EXPECT_LT(kova.probe.deepest_stack(), kova.stack_size) << "the pop-up's stack overflowed";
    std::printf(
        "%s, seed %u: %u pop-ups, %u keys in the window, %u left with Esc, %zu keys to the victim, %u victim steps, "
        "deepest pop-up stack %u bytes\n",
        GetParam().name, kSeed, kCycles, watch.edits, watch.escapes, sent.size(), victim.dword("StressSteps"),
        kova.probe.deepest_stack());

    ASSERT_TRUE(put_key_word(m, 0xFFFF));
    ASSERT_TRUE(m.run_until_program_done(20000000));
    EXPECT_EQ(m.last_result().code, 0);
}

// DOS 2 and 3.00 keep their critical-error flag elsewhere, and on DOS 2 the
// pop-up raises it around its PSP calls.
INSTANTIATE_TEST_SUITE_P(Dos, VictimStress,
                         ::testing::Values(VictimRun{"dos500", 0x0500, 20261222, 300},
                                           VictimRun{"dos300", 0x0300, 3000, 100},
                                           VictimRun{"dos211", 0x020B, 211, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing at the DOS prompt with pop-ups in between: they start from DOS's
// idle call with InDOS set, switch DOS's context and must give the line
// being typed back untouched. Capitals come with either Shift held, so KOVA
// looks each of their scan codes up before the BIOS gets it.
TEST(Stress, TypingAtThePromptSurvivesPopups) {
    constexpr unsigned kSeed = 2812, kCycles = 40;
    Machine m;
    Kova kova(m);
    ASSERT_TRUE(kova.load());
    PopupWatch watch(m, kova);
    std::mt19937 rng(kSeed);
    std::string typed;
    for (unsigned cycle = 0; cycle < kCycles; ++cycle) {
        for (unsigned k = rng() % 3; k > 0; --k) {
            static const std::string kKeys = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            size_t i = rng() % kKeys.size();
            char c = kKeys[i];
            if (c >= 'A' && c <= 'Z')
                press_keys(m, std::string(i % 2 ? "rshift+" : "lshift+") + char(c - 'A' + 'a'));
            else
                press_keys(m, std::string(1, c));
            typed += c;
        }
        ASSERT_TRUE(run_until(m, [&] { return buffer_empty(m); })) << "cycle " << cycle;
        m.run(rng() % 40000);
        ASSERT_TRUE(watch.cycle(rng)) << "cycle " << cycle;
    }
    m.wait_ticks(2);
    watch.expect_clean();
    std::string last;
    for (const std::string& row : m.screen_text())
        if (row.rfind("C:\\>", 0) == 0) last = row;
    EXPECT_EQ(last.substr(0, last.find_last_not_of(' ') + 1), "C:\\>" + typed) << "the command line typed";
    EXPECT_TRUE(m.at_prompt());
    std::printf("seed %u: %u pop-ups at the prompt, %u keys in the window, %zu characters typed\n", kSeed, kCycles,
                watch.edits, typed.size());
}

// ---------------------------------------------------------------- load and unload

struct Block {
    uint16_t segment, paragraphs, owner;
    std::string name;
    bool operator==(const Block& o) const {
        return segment == o.segment && paragraphs == o.paragraphs && owner == o.owner && name == o.name;
    }
};
// The chain with adjacent free blocks joined, as DOS joins them.
std::vector<Block> chain(const Machine& m) {
    std::vector<Block> out;
    for (const auto& b : m.memory_blocks()) {
        if (b.owner == 0 && !out.empty() && out.back().owner == 0) {
            out.back().paragraphs = uint16_t(out.back().paragraphs + b.paragraphs + 1);
            continue;
        }
        out.push_back({b.segment, b.paragraphs, b.owner, b.owner ? b.name : ""});
    }
    return out;
}
std::vector<uint32_t> vectors(const Machine& m) {
    std::vector<uint32_t> v;
    for (int n = 0; n < 256; ++n) v.push_back(m.vector(n));
    return v;
}

// A program that only ends: after it, the vectors are those every program
// leaves (DOS sets INT 22h to the shell's return address).
std::string ending_program() {
    static const std::string path = [] {
        // Named per process: another user's run may have left a file of the same name.
        std::string p = ::testing::TempDir() + "KVEND" + std::to_string(::getpid() % 1000) + ".COM";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + p);
        const unsigned char code[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax, 4C00h / int 21h
        std::fwrite(code, 1, sizeof code, f);
        std::fclose(f);
        return p;
    }();
    return path;
}

TEST(Stress, FiftyLoadPopupUnloadCyclesLeaveTheBootState) {
    Machine m;
    ASSERT_EQ(m.run_program(ending_program()).code, 0);
    const auto boot_vectors = vectors(m);
    const auto boot_chain = chain(m);
    const Colours boot_colours = colours(m);
    for (int cycle = 0; cycle < 50; ++cycle) {
        Kova kova(m);
        ASSERT_TRUE(kova.load()) << "cycle " << cycle;
        ASSERT_TRUE(kova.open()) << "cycle " << cycle;
        ASSERT_TRUE(kova.key("right"));
        EXPECT_EQ(m.shown_colour(0).r, 1) << "cycle " << cycle << ": the editor must work";
        ASSERT_TRUE(kova.key("alt+u"));
        ASSERT_TRUE(kova.close("u")) << "cycle " << cycle;
        const auto now = vectors(m);
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ(now[n], boot_vectors[n]) << "cycle " << cycle << ": vector " << std::hex << n;
        ASSERT_EQ(chain(m), boot_chain) << "cycle " << cycle;
        ASSERT_TRUE(same(colours(m), boot_colours)) << "cycle " << cycle;
    }
    // The hot key does nothing any more: it reaches the program as Ctrl+P.
    m.set_foreground(Foreground::App);
    press_keys(m, "ctrl+rshift+p");
    EXPECT_EQ(m.take_received(), std::vector<uint16_t>{0x1910});
    m.set_foreground(Foreground::Prompt);
    // And a last load works as the first.
    Kova kova(m);
    ASSERT_TRUE(kova.load());
    ASSERT_TRUE(kova.open());
    ASSERT_TRUE(kova.key("end"));
    ASSERT_TRUE(kova.close("enter"));
    EXPECT_EQ(m.shown_colour(0).r, 63);
    EXPECT_TRUE(kova.probe.unsafe_starts().empty());
}

// ---------------------------------------------------------------- every key word

// What the editor must show: the documented effect of each key word.
struct EditorModel {
    static constexpr Rgb kDefaults[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    Colours current{};
    int colour = 0, component = 0;
    bool after_alt_u = false;

    explicit EditorModel(const Colours& at_open) : current(at_open) {}
    static uint8_t& part(Rgb& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }
    uint8_t value(int k) const { return part(const_cast<Rgb&>(current[colour]), k); }

    void key(uint16_t w) {
        uint8_t scan = uint8_t(w >> 8), ch = uint8_t(w);
        if (after_alt_u) {  // the second key of Alt+U: discarded unless U
            after_alt_u = false;
            return;
        }
        if (ch) return;
        uint8_t& v = part(current[colour], component);
        switch (scan) {
        case 0x4B: v = uint8_t((v + 63) % 64); break;
        case 0x4D: v = uint8_t((v + 1) % 64); break;
        case 0x47: v = 0; break;
        case 0x4F: v = 63; break;
        case 0x48: component = (component + 2) % 3; break;
        case 0x50: component = (component + 1) % 3; break;
        case 0x49: colour = (colour + 15) % 16; break;
        case 0x51: colour = (colour + 1) % 16; break;
        case 0x13: current[colour] = kDefaults[colour]; break;
        case 0x20:
            for (int i = 0; i < 16; ++i) current[i] = kDefaults[i];
            break;
        case 0x16: after_alt_u = true; break;
        default: break;
        }
    }
};

// The window (rows 8..16, columns 30..70) as the model says, 0-based here.
std::string window_faults(const Machine& m, const EditorModel& e) {
    auto cell = [&](int row, int col) {
        return uint16_t(m.cell(row - 1, col - 1).ch | m.cell(row - 1, col - 1).attr << 8);
    };
    std::string f;
    // A blank is a blank in any attribute: the window is cleared in 0Fh,
    // erased marks are blanks in 07h.
    auto want = [&](int row, int col, uint16_t w, const char* what) {
        uint16_t got = cell(row, col);
        if ((w & 0xFF) == 0x20 && (got & 0xFF) == 0x20) return;
        if (got != w) {
            char b[96];
            std::snprintf(b, sizeof b, "%s at %d,%d: %04X, want %04X; ", what, row, col, cell(row, col), w);
            f += b;
        }
    };
    for (int i = 0; i < 16; ++i) {
        bool marked = i == e.colour;
        want(11, 34 + 2 * i, marked ? 0x07DF : 0x0720, "marker");
        want(11, 35 + 2 * i, marked ? 0x07DF : 0x0720, "marker");
    }
    for (int k = 0; k < 3; ++k) {
        int row = 12 + k, v = e.value(k);
        want(row, 32, k == e.component ? 0x0710 : 0x0720, "pointer");
        for (int c = 0; c < 32; ++c)
            want(row, 34 + c, c == v / 2 ? uint16_t(0x7100 | (v % 2 ? 0xDE : 0xDD)) : 0x07DB, "bar");
        want(row, 67, uint16_t(0x0700 | (v >= 10 ? '0' + v / 10 : '0' + v)), "value");
        want(row, 68, uint16_t(0x0700 | (v >= 10 ? '0' + v % 10 : ' ')), "value");
    }
    return f;
}

// What INT 16h function 00h makes of a key word in the buffer, as a BIOS
// without the extended functions in mind does: grey keys lose their E0h,
// keys it does not know (scan codes above 84h) are skipped.
bool classic_key(uint16_t w, uint16_t* out) {
    uint8_t scan = uint8_t(w >> 8), ch = uint8_t(w);
    if (scan == 0xE0)
        scan = ch == 0x0D || ch == 0x0A ? 0x1C : 0x35;
    else if (ch == 0xE0 && scan)
        ch = 0;
    if (scan > 0x84) return false;
    *out = uint16_t(scan << 8 | ch);
    return true;
}

bool in_window(int row, int col) { return row >= 7 && row <= 15 && col >= 29 && col <= 69; }

TEST(Stress, EveryKeyWordInTheEditorHasOnlyItsDocumentedEffect) {
    constexpr unsigned kSeed = 7031, kChunk = 64;
    std::mt19937 rng(kSeed);
    std::vector<uint16_t> words;
    for (unsigned scan = 0; scan < 256; ++scan) {
        words.push_back(uint16_t(scan << 8));
        uint8_t ch;
        do ch = uint8_t(1 + rng() % 255);
        while (ch == 0x0D || ch == 0x1B);  // Enter and Esc close the window
        words.push_back(uint16_t(scan << 8 | ch));
    }
    std::shuffle(words.begin(), words.end(), rng);
    // Alt+U followed by a U unloads: keep that pair apart.
    // (the BIOS skips some words, so "followed" means the next word read).
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != 0x1600) continue;
        for (size_t j = i + 1; j < words.size(); ++j) {
            uint16_t read = 0;
            if (!classic_key(words[j], &read)) continue;
            if ((read >> 8) == 0x16) std::swap(words[j], words[(j + 7) % words.size()]);
            break;
        }
    }

    Machine m;
    m.set_foreground(Foreground::App);
    Kova kova(m);
    m.set_foreground(Foreground::Prompt);
    ASSERT_TRUE(kova.load());
    m.set_foreground(Foreground::App);
    unsigned closes = 0;
    for (size_t start = 0; start < words.size(); start += kChunk) {
        const Screen outside = screen(m);
        const Colours at_open = colours(m);
        ASSERT_TRUE(kova.open());
        EditorModel model(at_open);
        ASSERT_EQ(window_faults(m, model), "") << "at open";
        for (size_t i = start; i < std::min(words.size(), start + kChunk); ++i) {
            uint16_t read = 0;
            bool known = classic_key(words[i], &read);
            ASSERT_EQ(kova.word(words[i]), known) << std::hex << "key word " << words[i];
            ASSERT_EQ(kova.probe.popups_ended(), closes) << std::hex << "key word " << words[i] << " closed the window";
            if (known) model.key(read);
            ASSERT_TRUE(same(colours(m), model.current)) << std::hex << "colours after key word " << words[i];
            ASSERT_EQ(window_faults(m, model), "") << std::hex << "after key word " << words[i];
            Screen now = screen(m);
            for (int r = 0; r < 25; ++r) {
                for (int c = 0; c < 80; ++c) {
                    if (!in_window(r, c)) {
                        ASSERT_EQ(now[r * 80 + c], outside[r * 80 + c])
                            << "outside the window, key word " << std::hex << words[i];
                    }
                }
            }
        }
        // Enter or Esc ends it, once a pending Alt+U has had its second key.
        bool esc = (start / kChunk) % 2;
        if (model.after_alt_u) {
            ASSERT_TRUE(kova.key(esc ? "esc" : "enter"));
            ASSERT_EQ(kova.probe.popups_ended(), closes) << "the key after Alt+U is discarded";
        }
        ASSERT_TRUE(kova.close(esc ? "esc" : "enter")) << "the window must close";
        ++closes;
        EXPECT_TRUE(same(colours(m), esc ? at_open : model.current)) << (esc ? "Esc" : "Enter");
        EXPECT_EQ(screen(m), outside) << "the screen after the window closed";
    }
    EXPECT_EQ(m.take_received(), std::vector<uint16_t>{}) << "the application saw none of the editor's keys";
    EXPECT_TRUE(kova.probe.unsafe_starts().empty());
}

// Every other scan code through the keyboard controller, with the hot key's
// shift keys held so that each one is looked up: the program gets exactly
// the key words it gets without KOVA, and no pop-up starts.
TEST(Stress, EveryOtherScanCodeWithTheHotKeyShiftsPassesThrough) {
    std::vector<uint8_t> codes;
    for (unsigned c = 0; c < 256; ++c) {
        switch (c) {
        case 0x19:  // the hot key itself
        case 0x1D:
        case 0x9D:
        case 0x36:
        case 0xB6:  // the shift keys held
        case 0x2A:
        case 0xAA:
        case 0x38:
        case 0xB8:  // other shift keys: the mask would differ
        case 0x3A:
        case 0x45:
        case 0x46:
        case 0xE0:
        case 0xE1:  // locks, Ctrl-Break, prefixes
            continue;
        default: codes.push_back(uint8_t(c));
        }
    }
    std::mt19937 rng(4660);
    std::shuffle(codes.begin(), codes.end(), rng);
    std::vector<uint16_t> received[2];
    uint8_t shift[2];
    for (int with = 0; with < 2; ++with) {
        Machine m;
        Kova kova(m);
        if (with) { ASSERT_TRUE(kova.load()); }
        m.set_foreground(Foreground::App);
        m.scan_code(0x1D, m.key_hold);
        m.scan_code(0x36, m.key_hold);
        for (uint8_t c : codes) m.scan_code(c, m.key_hold);
        m.scan_code(0xB6, m.key_hold);
        m.scan_code(0x9D, m.key_after);
        received[with] = m.take_received();
        shift[with] = m.shift_state();
        EXPECT_EQ(kova.probe.popups_started(), 0u);
    }
    EXPECT_FALSE(received[0].empty());
    EXPECT_EQ(received[1], received[0]);
    EXPECT_EQ(shift[1], shift[0]);
}

// ---------------------------------------------------------------- expiring requests

TEST(Stress, RequestExpiresDuringALongDiskCallAndFreesTheSlot) {
    MachineOptions o;
    o.disk_ticks = 40;  // longer than the request's 36 busy ticks
    Machine m(o);
    Kova kova(m);
    ASSERT_TRUE(kova.load());
    m.set_foreground(Foreground::Disk);
    m.wait_ticks(2);  // inside the first disk call
    press_keys(m, "ctrl+rshift+p");
    m.wait_ticks(45);  // the call ends and the program looks for keys
    EXPECT_EQ(kova.probe.popups_started(), 0u) << "an expired request must not pop up";
    EXPECT_EQ(m.take_received(), std::vector<uint16_t>{}) << "the hot key was taken, not passed on";

    // The slot is free again: the hot key is taken (not passed on as
    // Ctrl+P) and opens the window over a program that can be popped over.
    m.set_foreground(Foreground::App);
    ASSERT_TRUE(kova.open());
    ASSERT_TRUE(kova.close("esc"));
    EXPECT_EQ(kova.probe.popups_started(), 1u);
    EXPECT_EQ(m.take_received(), std::vector<uint16_t>{});
    EXPECT_TRUE(kova.probe.unsafe_starts().empty());
}

}  // namespace
