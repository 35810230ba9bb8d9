// kovapc bench: what KOVA.COM costs the machine it is resident on, measured
// instruction by instruction on the emulated PC, with and without it loaded
// (docs/benchmarks.md).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kovapc/machine.h"
#include "kovapc/probe.h"

namespace kovapc {

namespace {

struct Paths {
    std::string kova, elf, loop, video, dos;
};

// The handlers' costs on one machine.
struct Costs {
    uint64_t tick = 0, idle = 0, disk = 0, key_check = 0, key_make = 0, key_break = 0, ctrl_make = 0, ctrl_break = 0;
};

// The cost of a call of the vector: the fewest instructions of the calls
// that no other interrupt came into (they all take the same path).
uint64_t cheapest(const std::vector<InterruptSample>& samples, int vector, int ah = -1, int scan = -1) {
    uint64_t best = UINT64_MAX;
    for (const auto& s : samples)
        if (s.vector == vector && !s.nested && (ah < 0 || (s.ax >> 8) == ah) && (scan < 0 || s.scan_code == scan))
            best = std::min(best, s.instructions);
    if (best == UINT64_MAX) throw MachineError("no clean sample of INT " + std::to_string(vector));
    return best;
}

// KOVA's segment is read off `vector`, which it takes (the colour keeper
// takes only 10h and 16h).
uint16_t load_kova(Machine& m, const Paths& p, unsigned* paragraphs = nullptr, const std::string& tail = "",
                   uint8_t vector = 0x09) {
    ProgramResult r = m.run_program(p.kova, tail);
    if (!r.resident) throw MachineError("KOVA.COM did not stay resident (exit " + std::to_string(r.code) + ")");
    if (paragraphs) *paragraphs = r.paragraphs;
    const uint16_t seg = uint16_t(m.vector(vector) >> 16);
    // What KOVA gave back (its start-up code and stack) is overwritten, as
    // the next program loaded would: a resident path that still used any of
    // it runs into INT 3s. The free block's MCB comes first and stays.
    const uint32_t free_start = (uint32_t(seg) + r.paragraphs + 1) * 16;
    for (uint32_t a = free_start; a < free_start + 0x4000; ++a) m.poke8(a, 0xCC);
    return seg;
}

Costs measure_costs(const Paths& p, bool with_kova) {
    MachineOptions o;
    o.disk_ticks = 0;  // no waiting inside INT 13h
    Machine m(o);
    if (with_kova) load_kova(m, p);
    Probe probe(m);
    Costs c;
    probe.sample_vectors({0x08, 0x28});
    m.wait_ticks(20);
    auto prompt = probe.take_samples();
    c.tick = cheapest(prompt, 0x08);
    c.idle = cheapest(prompt, 0x28);

    m.set_foreground(Foreground::Disk);
    probe.take_samples();
    probe.sample_vectors({0x13, 0x16});
    m.wait_ticks(5);
    auto s = probe.take_samples();
    c.disk = cheapest(s, 0x13);
    c.key_check = cheapest(s, 0x16, 0x01);

    m.set_foreground(Foreground::App);
    probe.sample_vectors({0x09});
    probe.take_samples();
    for (int round = 0; round < 8; ++round) {
        m.scan_code(0x1E, m.key_hold);
        m.scan_code(0x9E, m.key_after);
        m.scan_code(0x1D, m.key_hold);
        m.scan_code(0x1E, m.key_hold);
        m.scan_code(0x9E, m.key_hold);
        m.scan_code(0x9D, m.key_after);
    }
    // The plain key and the key with Ctrl held are told apart by what came
    // before them: every sample in order.
    s = probe.take_samples();
    uint64_t pm = UINT64_MAX, pb = UINT64_MAX, cm = UINT64_MAX, cb = UINT64_MAX;
    bool ctrl = false;
    for (const auto& x : s) {
        if (x.vector != 0x09) continue;
        if (x.scan_code == 0x1D) ctrl = true;
        if (x.scan_code == 0x9D) ctrl = false;
        if (x.nested) continue;
        if (x.scan_code == 0x1E) (ctrl ? cm : pm) = std::min(ctrl ? cm : pm, x.instructions);
        if (x.scan_code == 0x9E) (ctrl ? cb : pb) = std::min(ctrl ? cb : pb, x.instructions);
    }
    if (pm == UINT64_MAX || pb == UINT64_MAX || cm == UINT64_MAX || cb == UINT64_MAX)
        throw MachineError("no clean sample of a key");
    c.key_make = pm;
    c.key_break = pb;
    c.ctrl_make = cm;
    c.ctrl_break = cb;
    return c;
}

// Every block KOVA's PSP owns while resident, as MEM /C counts them: the
// sizes their MCBs give, in paragraphs.
struct Footprint {
    unsigned blocks = 0, paragraphs = 0, program = 0, environment = 0, other = 0;
};
Footprint footprint(const Machine& m, uint16_t psp) {
    Footprint f;
    const uint16_t env = m.peek16(uint32_t(psp) * 16 + 0x2C);
    for (const auto& b : m.memory_blocks()) {
        if (b.owner != psp) continue;
        ++f.blocks;
        f.paragraphs += b.paragraphs;
        unsigned bytes = b.paragraphs * 16u;
        (b.segment + 1 == psp ? f.program : b.segment + 1 == env ? f.environment : f.other) += bytes;
    }
    return f;
}

// /K, or the colour keeper /K /N: the resident size with INT 10h taken, and
// the cost of an INT 10h call that is not a mode set (function 0Fh, from a
// program that calls it 100 times), with KOVA against without it.
struct KeepCosts {
    unsigned paragraphs = 0;
    unsigned held = 0, blocks = 0;  // every block KOVA's PSP owns: bytes, count
    uint64_t without = 0, with = 0;
};

KeepCosts measure_keep(const Paths& p, const std::string& tail = "/K") {
    KeepCosts k;
    for (bool with_kova : {false, true}) {
        Machine m;
        if (with_kova) {
            Footprint f = footprint(m, load_kova(m, p, &k.paragraphs, tail, 0x10));
            k.held = f.paragraphs * 16;
            k.blocks = f.blocks;
        }
        Probe probe(m);
        probe.sample_vectors({0x10});
        m.run_program(p.video);
        (with_kova ? k.with : k.without) = cheapest(probe.take_samples(), 0x10, 0x0F);
    }
    return k;
}

// On a DOS that looks for a Ctrl-C through INT 16h 11h in every function (as
// FreeDOS does): that look, and a whole INT 21h call (function 19h, from a
// program that calls it 100 times), without and with KOVA.
struct LookCosts {
    uint64_t look = 0, call = 0;
};

LookCosts measure_look(const Paths& p, bool with_kova) {
    MachineOptions o;
    o.dos_break_look = true;
    Machine m(o);
    if (with_kova) load_kova(m, p);
    Probe probe(m);
    probe.sample_vectors({0x16, 0x21});
    m.run_program(p.dos);
    auto s = probe.take_samples();
    return {cheapest(s, 0x16, 0x11), cheapest(s, 0x21, 0x19)};
}

// Runs until `done` or `limit` instructions passed.
template <class F>
bool run_until(Machine& m, F done, uint64_t limit) {
    for (uint64_t t = 0; t < limit && !done(); t += 1000) m.run(1000);
    return done();
}

struct Latency {
    // Ticks from the hot key to the start, and of them those at which the
    // pop-up could have started: a tick inside a busy watched service (the
    // keyboard BIOS taking a released key) must be waited out.
    unsigned ticks = 0, free_ticks = 0;
    uint64_t to_start = 0, to_wait = 0, start_to_wait = 0;
};

struct KeyRow {
    const char* name;
    Probe::KeyWork work;
};

// Opens the window over what runs now, from a few moments of a tick.
Latency hot_key_latency(Machine& m, Probe& probe, unsigned* deepest) {
    Latency worst;
    for (int trial = 0; trial < 8; ++trial) {
        m.run(2503 * uint64_t(trial) + 101);
        unsigned waits = probe.key_waits(), ended = probe.popups_ended();
        press_keys(m, "ctrl+rshift+p");
        if (!run_until(
                m, [&] { return probe.key_waits() > waits; }, 40 * kTickInstructions))
            throw MachineError("the pop-up did not open");
        worst.ticks = std::max(worst.ticks, probe.ticks_to_start());
        worst.free_ticks = std::max(worst.free_ticks, probe.ticks_to_start() - probe.busy_ticks_to_start());
        worst.to_start = std::max(worst.to_start, probe.hotkey_to_start());
        worst.to_wait = std::max(worst.to_wait, probe.hotkey_to_key_wait());
        worst.start_to_wait = std::max(worst.start_to_wait, probe.start_to_key_wait());
        press_keys(m, "esc");
        if (!run_until(
                m, [&] { return probe.popups_ended() > ended; }, 40 * kTickInstructions))
            throw MachineError("the pop-up did not close");
    }
    *deepest = std::max(*deepest, probe.deepest_stack());
    return worst;
}

// The deepest use of the pop-up stack so far, from what is left of the fill
// pattern KOVA.COM puts into it at start-up.
constexpr uint8_t kStackFill = 0xA5;
unsigned stack_mark(const Machine& m, const Symbols& elf, uint16_t segment) {
    const uint32_t base = uint32_t(segment) * 16, top = elf.at("__stack_top");
    uint32_t a = elf.at("__stack_bottom");
    while (a < top && m.peek8(base + a) == kStackFill) ++a;
    return unsigned(top - a);
}

enum class Over { Timer, Prompt, Read00, Read10, Disk };

Latency situation(const Paths& p, Over over, unsigned* deepest, unsigned* mark, std::vector<KeyRow>* keys) {
    Machine m;
    Symbols elf(p.elf);
    const uint16_t seg = load_kova(m, p);
    PopupSymbols sym = popup_symbols(elf, seg);
    switch (over) {
    case Over::Timer:
        m.start_program(p.loop);
        m.run(200000);
        break;
    case Over::Prompt: break;
    case Over::Read00: m.set_foreground(Foreground::App); break;
    case Over::Read10: m.set_foreground(Foreground::AppExt); break;
    case Over::Disk: m.set_foreground(Foreground::Disk); break;
    }
    Probe probe(m);
    probe.watch_popup(sym);
    Latency l = hot_key_latency(m, probe, deepest);
    if (!probe.unsafe_starts().empty())
        throw MachineError("a pop-up started at an unsafe moment: " + probe.unsafe_starts()[0].what);
    if (keys) {
        unsigned waits = probe.key_waits(), ended = probe.popups_ended();
        press_keys(m, "ctrl+rshift+p");
        run_until(
            m, [&] { return probe.key_waits() > waits; }, 40 * kTickInstructions);
        for (const char* k : {"right", "left", "up", "pgdn", "alt+r", "alt+d"}) {
            waits = probe.key_waits();
            press_keys(m, k);
            if (!run_until(
                    m, [&] { return probe.key_waits() > waits; }, 40 * kTickInstructions))
                throw MachineError(std::string("the window did not come back from ") + k);
            keys->push_back({k, probe.last_key_work()});
        }
        press_keys(m, "enter");
        run_until(
            m, [&] { return probe.popups_ended() > ended; }, 40 * kTickInstructions);
        *deepest = std::max(*deepest, probe.deepest_stack());
    }
    *mark = std::max(*mark, stack_mark(m, elf, seg));
    return l;
}

// The pop-ups that end otherwise: a beep over a graphics screen, an unload
// refused with a beep (another program took INT 09h after KOVA), and an
// unload. Gives the deepest use of the pop-up stack among them.
unsigned other_endings(const Paths& p, unsigned* deepest) {
    unsigned mark = 0;
    Symbols elf(p.elf);
    // 0 over graphics, 1 a refused unload, 2 an unload, 3 F2 saving, 4 F2 on a
    // write-protected drive (INT 24h comes on the pop-up's stack).
    for (int ending = 0; ending < 5; ++ending) {
        MachineOptions o;
        o.drive_read_only = ending == 4;
        Machine m(o);
        const uint16_t seg = load_kova(m, p);
        if (ending == 0) m.set_foreground(Foreground::Graphics);
        if (ending == 1) m.install_hook(0x09);
        Probe probe(m);
        probe.watch_popup(popup_symbols(elf, seg));
        const unsigned beeps = m.beeps();
        press_keys(m, "ctrl+rshift+p");
        if (ending > 0) {
            if (!run_until(
                    m, [&] { return probe.key_waits() > 0; }, 40 * kTickInstructions))
                throw MachineError("the pop-up did not open");
            press_keys(m, ending >= 3 ? "f2 esc" : "alt+u u");
        }
        if (!run_until(
                m, [&] { return probe.popups_ended() > 0; }, 40 * kTickInstructions))
            throw MachineError("the pop-up did not end");
        std::vector<uint8_t> saved;
        if (ending == 3 && !m.get_file("KOVA.PAL", &saved)) throw MachineError("F2 wrote no KOVA.PAL");
        if (ending == 4 && m.get_file("KOVA.PAL", &saved)) throw MachineError("F2 wrote on a write-protected drive");
        if (ending < 2 && m.beeps() == beeps) throw MachineError("the pop-up ended without its beep");
        if (ending == 2 && m.vector(0x09) >> 16 == seg) throw MachineError("KOVA did not unload");
        *deepest = std::max(*deepest, probe.deepest_stack());
        mark = std::max(mark, stack_mark(m, elf, seg));
    }
    return mark;
}

std::string num(uint64_t v) { return std::to_string(v); }
std::string diff(uint64_t with, uint64_t without) { return std::to_string(int64_t(with) - int64_t(without)); }

struct Table {
    std::vector<std::vector<std::string>> rows;
    bool missed = false;
    void add(std::vector<std::string> r) { rows.push_back(std::move(r)); }
    void check(std::vector<std::string> r, bool met) {
        r.push_back(met ? "met" : "MISSED");
        missed |= !met;
        rows.push_back(std::move(r));
    }
    void print(std::ostream& o) const {
        std::vector<size_t> w;
        for (const auto& r : rows)
            for (size_t i = 0; i < r.size(); ++i) {
                if (w.size() <= i) w.push_back(0);
                w[i] = std::max(w[i], r[i].size());
            }
        for (size_t k = 0; k < rows.size(); ++k) {
            const auto& r = rows[k];
            o << "|";
            for (size_t i = 0; i < w.size(); ++i) {
                std::string c = i < r.size() ? r[i] : "";
                o << " " << c << std::string(w[i] - c.size(), ' ') << " |";
            }
            o << "\n";
            if (k == 0) {
                o << "|";
                for (size_t i = 0; i < w.size(); ++i) o << std::string(w[i] + 2, '-') << "|";
                o << "\n";
            }
        }
    }
};

std::string write_loop_program() {
    // A program that only computes: inc ax / jmp short back.
    auto path = std::filesystem::temp_directory_path() / ("kvloop" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::string file = (path / "KVLOOP.COM").string();
    std::ofstream f(file, std::ios::binary);
    const char code[] = {'\x40', '\xEB', '\xFD'};
    f.write(code, sizeof code);
    return file;
}

std::string write_video_program(const std::string& loop) {
    // mov cx, 100 / again: mov ah, 0Fh / int 10h / loop again / ret
    std::string file = (std::filesystem::path(loop).parent_path() / "KVVIDEO.COM").string();
    std::ofstream f(file, std::ios::binary);
    const char code[] = {'\xB9', '\x64', '\x00', '\xB4', '\x0F', '\xCD', '\x10', '\xE2', '\xFA', '\xC3'};
    f.write(code, sizeof code);
    return file;
}

std::string write_dos_program(const std::string& loop) {
    // mov cx, 100 / again: mov ah, 19h / int 21h / loop again / ret
    std::string file = (std::filesystem::path(loop).parent_path() / "KVDOS.COM").string();
    std::ofstream f(file, std::ios::binary);
    const char code[] = {'\xB9', '\x64', '\x00', '\xB4', '\x19', '\xCD', '\x21', '\xE2', '\xFA', '\xC3'};
    f.write(code, sizeof code);
    return file;
}

void usage(std::ostream& o) {
    o << "usage: kovapc bench [--kova KOVA.COM] [--elf KOVA.elf]\n"
         "  prints what KOVA.COM costs the emulated PC, with and without it loaded\n";
}

}  // namespace

int bench_main(int argc, char** argv, const std::string& program_dir) {
    Paths p{program_dir + "/KOVA.COM", "", "", "", ""};
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--kova" || a == "--elf") && i + 1 < argc) {
            (a == "--kova" ? p.kova : p.elf) = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else {
            usage(std::cerr);
            return 2;
        }
    }
    if (std::FILE* f = std::fopen(p.kova.c_str(), "rb"))
        std::fclose(f);
    else {
        std::cerr << "kovapc bench: cannot open " << p.kova << "\n";
        return 2;
    }
    if (p.elf.empty()) {
        std::filesystem::path k(p.kova);
        p.elf = (k.parent_path() / "dosobj" / (k.stem().string() + ".elf")).string();
    }
    try {
        p.loop = write_loop_program();
        p.video = write_video_program(p.loop);
        p.dos = write_dos_program(p.loop);
        Symbols elf(p.elf);
        uintmax_t file_size = std::filesystem::file_size(p.kova);
        unsigned paragraphs = 0;
        Footprint held;
        {
            Machine m;
            uint16_t seg = load_kova(m, p, &paragraphs);
            if (elf.at("Int09Handler") != (m.vector(0x09) & 0xFFFF) || seg == 0)
                throw MachineError(p.elf + " does not belong to " + p.kova);
            held = footprint(m, seg);
        }
        const unsigned stack_size = elf.at("__stack_top") - elf.at("__stack_bottom");
        const unsigned code = elf.at("__code_end") - 0x100, screen = elf.size("SaveBuffer");
        const unsigned data = elf.at("__stack_bottom") - elf.at("__code_end") - screen;
        const unsigned rest = held.program - elf.at("__stack_top");

        Costs without = measure_costs(p, false), with = measure_costs(p, true);
        KeepCosts keep = measure_keep(p);
        LookCosts look_without = measure_look(p, false), look_with = measure_look(p, true);
        KeepCosts keeper = measure_keep(p, "/K /N");

        unsigned deepest = 0, mark = 0;
        std::vector<KeyRow> keys;
        Latency timer = situation(p, Over::Timer, &deepest, &mark, nullptr);
        Latency prompt = situation(p, Over::Prompt, &deepest, &mark, &keys);
        Latency read00 = situation(p, Over::Read00, &deepest, &mark, nullptr);
        Latency read10 = situation(p, Over::Read10, &deepest, &mark, nullptr);
        situation(p, Over::Disk, &deepest, &mark, nullptr);
        mark = std::max(mark, other_endings(p, &deepest));

        Table t;
        t.add({"figure", "without KOVA", "with KOVA", "KOVA adds", "target", ""});
        t.add({"KOVA.COM file size, bytes", "", num(file_size), "", "", ""});
        const unsigned total = held.paragraphs * 16;
        t.check({"resident, every block KOVA's PSP owns, bytes (" + num(held.blocks) + " blocks, " +
                     num(held.paragraphs) + " paragraphs)",
                 "", num(total), num(total), "<= 9216"},
                total <= 9216);
        t.add({"  program block (" + num(paragraphs) + " paragraphs): PSP / code / data / saved screen / stack / rest",
               "",
               "256 / " + num(code) + " / " + num(data) + " / " + num(screen) + " / " + num(stack_size) + " / " +
                   num(rest),
               "", "report", ""});
        // The folder KOVA keeps of its environment lies in its PSP.
        t.add({"  environment / other blocks, bytes", "", num(held.environment) + " / " + num(held.other), "", "report",
               ""});
        auto cost = [&](const std::string& what, uint64_t a, uint64_t b, int64_t target) {
            t.check({what, num(a), num(b), diff(b, a), "<= " + std::to_string(target)},
                    int64_t(b) - int64_t(a) <= target);
        };
        cost("timer tick, no request pending, instructions", without.tick, with.tick, 3);
        cost("INT 13h (wrapped service), instructions", without.disk, with.disk, 13);
        cost("INT 09h ordinary key, make, instructions", without.key_make, with.key_make, 20);
        cost("INT 09h ordinary key, break, instructions", without.key_break, with.key_break, 20);
        cost("INT 09h key with Ctrl held, make, instructions", without.ctrl_make, with.ctrl_make, 30);
        cost("INT 09h key with Ctrl held, break, instructions", without.ctrl_break, with.ctrl_break, 30);
        cost("INT 16h function 01h, instructions", without.key_check, with.key_check, 16);
        cost("INT 16h function 11h (DOS's look for Ctrl-C), instructions", look_without.look, look_with.look, 15);
        cost("INT 28h, no request pending, instructions", without.idle, with.idle, 4);
        cost("INT 21h function 19h on a DOS that looks for Ctrl-C through INT 16h 11h, instructions", look_without.call,
             look_with.call, 15);
        t.check({"resident started with /K, every block KOVA's PSP owns, bytes (" + num(keep.blocks) + " blocks, " +
                     num(keep.paragraphs) + " paragraphs kept)",
                 "", num(keep.held), num(keep.held), "<= 9216"},
                keep.held <= 9216);
        cost("INT 10h not a mode set (function 0Fh), with /K, instructions", keep.without, keep.with, 10);
        const unsigned image = elf.at("KeeperImageSize"), origin = elf.at("KeeperRecord");
        t.check({"colour keeper (/K /N), every block KOVA's PSP owns, bytes (" + num(keeper.blocks) + " blocks, " +
                     num(keeper.paragraphs) + " paragraphs kept)",
                 "", num(keeper.held), num(keeper.held), "<= 1024"},
                keeper.held <= 1024 && keeper.blocks == 1);
        t.add({"  of it: PSP up to the keeper / the keeper / rest", "",
               num(origin) + " / " + num(image) + " / " + num(keeper.held - origin - image), "", "report", ""});
        cost("INT 10h not a mode set (function 0Fh), with /K /N, instructions", keeper.without, keeper.with, 3);
        auto latency = [&](const std::string& what, const Latency& l) {
            t.check({"hot key to pop-up start " + what + ", timer ticks with nothing busy / all (instructions)", "",
                     num(l.free_ticks) + " / " + num(l.ticks) + " (" + num(l.to_start) + ")", "", "<= 1 tick"},
                    l.free_ticks <= 1);
        };
        latency("from the timer (program computing)", timer);
        latency("at the prompt (INT 28h)", prompt);
        latency("over INT 16h 00h", read00);
        latency("over INT 16h 10h", read10);
        t.add({"hot key to the first key wait of the window, instructions (at the prompt)", "", num(prompt.to_wait), "",
               "report", ""});
        t.add({"pop-up start to the first key wait, instructions", "", num(prompt.start_to_wait), "", "report", ""});
        for (const auto& k : keys) {
            // Left and Right change a value: knob, value text and one colour.
            bool arrow = !std::strcmp(k.name, "right") || !std::strcmp(k.name, "left");
            std::string fig = std::string("key ") + k.name + " in the window: cells / DAC registers / instructions";
            std::vector<std::string> r = {
                fig, "", num(k.work.cells) + " / " + num(k.work.dac) + " / " + num(k.work.instructions), "",
                arrow ? "<= 4 cells, 1 DAC" : "report"};
            if (arrow)
                t.check(r, k.work.cells <= 4 && k.work.dac == 1);
            else
                t.add(r);
        }
        t.check({"deepest use of the pop-up stack by its fill pattern, bytes (of " + num(stack_size) + ")", "",
                 num(mark), "", "<= " + num(stack_size / 2)},
                mark <= stack_size / 2);
        t.add({"deepest stack pointer the probe saw in a pop-up, bytes below its top", "", num(deepest), "", "report",
               ""});
        std::cout << "kovapc bench: " << p.kova << "\n\n";
        t.print(std::cout);
        std::filesystem::remove_all(std::filesystem::path(p.loop).parent_path());
        return t.missed ? 1 : 0;
    } catch (const std::exception& e) {  // a MachineError, or a file that cannot be read
        std::cerr << "kovapc bench: " << e.what() << "\n";
        if (!p.loop.empty()) std::filesystem::remove_all(std::filesystem::path(p.loop).parent_path());
        return 2;
    }
}

}  // namespace kovapc
