// A bounded fuzz of the scenario reader and the .COM loader: a fixed seed, a
// fixed number of inputs. Whatever an input holds, kovapc must answer with a
// status (0, 1 or 2), never crash or hang; a crash or a hang names the input.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kovapc/script.h"

using namespace kovapc;

namespace {

// rng_ is a member of the fixture and GoogleTest builds a new fixture for each test, so both tests
// start from this seed and draw the same inputs whether run alone or together.
constexpr uint64_t kSeed = 20261222;
constexpr int kScripts = 3000, kPrograms = 300;
constexpr unsigned kSecondsPerInput = 20;  // far above any input's time: more is a hang

// The input being run, for the message when it crashes or hangs.
std::string g_current;

// Handles both the alarm set in run() and the crash signals. It writes straight to descriptor 2
// and leaves through _exit, so TearDown does not run and the temporary folder stays. For
// ProgramsOfAnyKind that matters: g_current holds only the script, while the bytes that were being
// run are in F.COM in that folder.
void report_and_die(int sig) {
    const char* what = sig == SIGALRM ? "hang" : "crash";
    char head[96];
    // The length returned is used for the write below, so the finished text has to fit in head;
    // with this seed it takes about 60 of the 96 bytes.
    int n = std::snprintf(head, sizeof head, "\nfuzz: %s (signal %d) on this input (seed %llu):\n", what, sig,
                          static_cast<unsigned long long>(kSeed));
    ssize_t ignored = write(2, head, size_t(n));
    // Written by size and not as a C string, since a script may hold zero bytes.
    ignored = write(2, g_current.data(), g_current.size());
    (void)ignored;
    // 3 lies outside the statuses 0 to 2 of a script.
    _exit(3);
}

class Fuzz : public testing::Test {
  protected:
    void SetUp() override {
        // The handlers apply to the whole process, not just to this fixture, and stay in place
        // after the test.
        for (int s : {SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(s, report_and_die);
        // A folder of this process's own in the system's temporary folder.
        std::string t = (std::filesystem::temp_directory_path() / "kovapc-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so t holds the real folder name only after this
        // call.
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
        // F.COM is written to this folder and found there first; names such as KOVA.COM are not in
        // it and fall through to program_dir.
        ctx_.script_dir = dir_;
        ctx_.program_dir = KOVAPC_TEST_PROGS;
        std::ostringstream help;
        print_script_commands(help);
        std::istringstream lines(help.str());
        // The commands come from the runner's own help, so a new command is fuzzed as soon as it
        // is listed. The name lies between the two leading spaces and the next one: "  wait N"
        // gives "wait". A new command that writes host files has to be added to the exclusion
        // below.
        for (std::string l; std::getline(lines, l);) {
            std::string name = l.substr(2, l.find(' ', 2) - 2);
            // Files of the host are not the fuzz's to write, nor a flood on standard error.
            if (name != "png" && name != "trace") commands_.push_back(name);
        }
        // line() picks from this list with a modulo, so it must not be empty; the higher bound
        // also notices a help text that was cut short.
        ASSERT_GT(commands_.size(), 30u);
    }
    void TearDown() override {
        // An alarm still pending after a test would end the process during whatever runs next.
        alarm(0);
        // The files go first because rmdir removes only an empty folder. Repeated entries for
        // F.COM are harmless: the first remove deletes it and the others fail without effect.
        for (auto& f : made_) std::remove(f.c_str());
        rmdir(dir_.c_str());
        std::printf("fuzz: seed %llu, %d inputs, statuses ok/expect/error %d/%d/%d, %.1f s\n",
                    static_cast<unsigned long long>(kSeed), inputs_, counts_[0], counts_[1], counts_[2], seconds_);
    }

    // Runs one script in this process under the alarm and checks the form of an error. Status and
    // time go into the totals that TearDown prints. Callers may ignore the result, since each of
    // the three statuses is a proper answer.
    ScriptStatus run(const std::string& script) {
        // Has to be set before the alarm starts, or the handler would name the previous input.
        g_current = script;
        std::ostringstream out, err;
        auto start = std::chrono::steady_clock::now();
        alarm(kSecondsPerInput);
        ScriptStatus st = run_script(script, ctx_, out, err);
        alarm(0);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds_ += took;
        ++inputs_;
        // The range check guards the index into counts_, which has just three elements.
        if (st >= 0 && st <= 2) ++counts_[st];
        // An error is one line naming the line of the script.
        if (st == kScriptError) { EXPECT_EQ(err.str().rfind("line ", 0), 0u) << err.str() << "\n" << script; }
        return st;
    }

    // The list must not be empty, as the modulo would then divide by zero. Plain modulo is used
    // instead of a standard distribution, whose results may differ between libraries, while the
    // generator's own sequence is fixed by the standard.
    std::string pick(const std::vector<std::string>& v) { return v[rng_() % v.size()]; }
    // Gives a reference into the list, so picking a vector of bytes does not copy it; the list has
    // to outlive the use.
    template <class T>
    const T& pick_of(const std::vector<T>& v) {
        return v[rng_() % v.size()];
    }

    // All 256 values can come up, among them zero and the newline, so one "line" built from this
    // may reach the reader as several.
    std::string random_bytes(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(rng_() % 256);
        return s;
    }

    // A word for an argument: numbers at and beyond the limits, addresses,
    // keys, options, and bytes of any kind. None makes a valid command run
    // long (no valid huge wait, idle, limit or key delay: an hour of emulated
    // time is allowed, and takes its while).
    std::string word() {
        // Several entries are neighbours across a boundary: 18446744073709551615 is the largest
        // 64-bit unsigned number and the next entry is one more. Before adding a number, check
        // that no command would accept it as a long run, or the alarm will report a hang.
        static const std::vector<std::string> pool = {"0",
                                                      "1",
                                                      "2",
                                                      "7",
                                                      "25",
                                                      "40",
                                                      "80",
                                                      "81",
                                                      "255",
                                                      "256",
                                                      "65537",
                                                      "10000000001",
                                                      "20000001",
                                                      "18446744073709551615",
                                                      "18446744073709551616",
                                                      "922337203685477582",
                                                      "-1",
                                                      "+5",
                                                      "0x10",
                                                      "1e3",
                                                      "FF",
                                                      "100",
                                                      "0040:0017",
                                                      "FFFF:FFFF",
                                                      "F000:FFFF",
                                                      "0:0",
                                                      "FFFFF:0",
                                                      ":",
                                                      "B800:0000",
                                                      "a",
                                                      "ctrl+rshift+p",
                                                      "right*3",
                                                      "right*0",
                                                      "x+",
                                                      "+",
                                                      "*",
                                                      "esc*1001",
                                                      "alt+u",
                                                      "f12",
                                                      "rows=50",
                                                      "rows=28",
                                                      "adapter=cga",
                                                      "adapter=mono",
                                                      "mode=13",
                                                      "mode=7",
                                                      "dos=1.0",
                                                      "dos=2.11",
                                                      "memory=32",
                                                      "memory=33",
                                                      "disk=0",
                                                      "indos=40",
                                                      "indos=FFFF",
                                                      "drive=readonly",
                                                      "drivefree=0",
                                                      "floppy=empty",
                                                      "rom=compaq",
                                                      "all",
                                                      "vectors",
                                                      "mem",
                                                      "screen",
                                                      "dac",
                                                      "on",
                                                      "off",
                                                      "prompt",
                                                      "app",
                                                      "disk",
                                                      "graphics",
                                                      "KOVA.COM",
                                                      "KBREP1.COM",
                                                      "NOSUCH.COM",
                                                      "F.COM",
                                                      "\"",
                                                      "\"a\\x4",
                                                      "\"text\"",
                                                      "at=0002",
                                                      "C:\\X.TXT",
                                                      "X.TXT",
                                                      "..",
                                                      "/"};
        // One word in eight is 1 to 6 random bytes, one in eight a number from 0 to 299, and the
        // other six come from the pool.
        switch (rng_() % 8) {
        case 0: return random_bytes(1 + rng_() % 6);
        case 1: return std::to_string(rng_() % 300);
        default: return pick(pool);
        }
    }

    // Of twelve draws, one gives raw bytes, one a comment, one a lone blank, and nine a real
    // command name with 0 to 4 arguments. The weight is on real names because a run ends at its
    // first bad line, and pure noise would seldom get past the first word.
    std::string line() {
        // The plain space is listed three times among eight entries, so it separates words more
        // often than each of the others.
        static const std::vector<std::string> blanks = {" ", " ", " ", "\t", "\f", "\v", "  ", "\r"};
        switch (rng_() % 12) {
        case 0: return random_bytes(rng_() % 24);
        case 1: return "#" + random_bytes(rng_() % 8);
        case 2: return pick(blanks);
        default: break;
        }
        std::string l = pick(commands_);
        // The count is drawn once, before the loop; the draws inside it then choose the blanks and
        // the words.
        for (unsigned n = rng_() % 5; n > 0; --n) l += pick(blanks) + word();
        // Ends the line as a file with CR LF line ends would.
        if (rng_() % 8 == 0) l += "\r";
        return l;
    }

    // Writes the bytes into the fuzz's own folder and notes the path for TearDown. An empty vector
    // makes an empty file, which is one of the cases wanted.
    std::string make_program(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a script runs it. Opening it also truncates, so a short program does not keep the
        // tail of a longer one before it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        made_.push_back(path);
        return path;
    }

    std::mt19937_64 rng_{kSeed};
    std::string dir_;
    ScriptContext ctx_;
    std::vector<std::string> commands_, made_;
    int inputs_ = 0, counts_[3] = {0, 0, 0};
    double seconds_ = 0;
};

// A run stops at its first bad line: a valid start of a few lines brings
// the machine into states worth hitting (KOVA loaded, its window open, a
// program in the foreground) before the random lines come.
TEST_F(Fuzz, ScenarioLinesOfAnyKind) {
    static const std::vector<std::string> starts = {"machine",          "machine rows=50",   "machine adapter=cga",
                                                    "run KOVA.COM",     "key ctrl+rshift+p", "key right pgdn",
                                                    "foreground app",   "foreground disk",   "snapshot s",
                                                    "file A.TXT \"x\"", "hook 09",           "sidekick",
                                                    "wait 2",           "compare s mem",     "type ab"};
    for (int i = 0; i < kScripts; ++i) {
        // Comes first so that the limit is in force before a random line can start anything.
        std::string s = "limit 3000000\n";
        // With 0 to 4 of these and 1 to 12 random lines, a script has from 2 to 17 lines as built,
        // before newlines among the random bytes split some further.
        for (unsigned n = rng_() % 5; n > 0; --n) s += pick(starts) + "\n";
        for (unsigned n = 1 + rng_() % 12; n > 0; --n) s += line() + "\n";
        run(s);
    }
}

// Programs of random bytes, of every size around the limits, and real
// programs with a few bytes changed.
TEST_F(Fuzz, ProgramsOfAnyKind) {
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* n : {"KOVA.COM", "KBREP1.COM", "KBKEEP.COM", "KBCRIT.COM"}) {
        std::ifstream f(std::string(KOVAPC_TEST_PROGS) + "/" + n, std::ios::binary);
        // A file that could not be opened gives an empty vector here, which the assertion below
        // turns into a failure. That also keeps the kind 1 programs from starting out empty.
        seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seeds.back().empty()) << n;
    }
    // Divisions that once stopped kovapc: IDIV of 80000000h by -1 (16 and 32
    // bits), AAM 0.
    seeds.push_back({0xBA, 0x00, 0x80, 0x31, 0xC0, 0xB9, 0xFF, 0xFF, 0xF7, 0xF9, 0xCD, 0x20});
    seeds.push_back({0x66, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0, 0x66,
                     0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0xF7, 0xF9, 0xCD, 0x20});
    seeds.push_back({0xD4, 0x00, 0xCD, 0x20});
    // The upper sizes straddle a limit: 0xFF00 is 65,536 less 256, the room a .COM file has in its
    // segment after the 256-byte prefix, and 0xFF01 is one byte too many.
    static const size_t sizes[] = {0, 1, 2, 5, 16, 256, 4096, 0xFF00, 0xFF01, 0x10000};
    for (int i = 0; i < kPrograms; ++i) {
        std::vector<uint8_t> p;
        // Three kinds, equally likely: 0 strings pieces together, 1 alters a seed, 2 is pure noise
        // of a chosen size.
        unsigned kind = rng_() % 3;
        if (kind == 0) {
            // Pieces that reach the emulator's edges: the most negative
            // dividends, divisions and AAM with any operand, prefixes, DOS
            // calls with any function.
            static const std::vector<std::vector<uint8_t>> pieces = {
                {0xBA, 0x00, 0x80, 0x31, 0xC0, 0xB9, 0xFF, 0xFF},  // DX:AX = 80000000h, CX = -1
                {0x66, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0},  // EDX:EAX = 2^63
                {0xF7, 0xF9},
                {0xF7, 0xF1},
                {0xF6, 0xF9},
                {0xF7, 0x3F},
                {0xD4},
                {0xD5},
                {0xF0},
                {0x66},
                {0x67},
                {0x26},
                {0xF3},
                {0xB4},
                {0xCD, 0x21},
                {0xCD},
                {0xFB},
                {0xFA},
                {0xF4},
                {0x9C},
                {0x9D},
                {0x0F},
                {0x00},
                {0xFF}};
            // At most 24 steps of at most 9 bytes make 216 bytes, so this kind tests execution and
            // not the size limit.
            for (unsigned n = 1 + rng_() % 24; n > 0; --n) {
                // One step in four adds a single random byte. After a piece that stops in the
                // middle of an instruction, such as 0xD4, that byte becomes the operand.
                if (rng_() % 4 == 0)
                    p.push_back(uint8_t(rng_()));
                else
                    for (uint8_t b : pick_of(pieces)) p.push_back(b);
            }
        } else if (kind == 1) {
            p = seeds[rng_() % seeds.size()];
            // Changes 0 to 8 bytes, so one such program in nine is a seed run as it is. p is a
            // copy, which leaves the seeds intact for later rounds.
            for (unsigned n = rng_() % 9; n > 0 && !p.empty(); --n) p[rng_() % p.size()] = uint8_t(rng_());
        } else {
            // Size 0 leaves the vector empty and the fill below does nothing, which gives an empty
            // program.
            p.resize(sizes[rng_() % (sizeof sizes / sizeof *sizes)]);
            for (auto& b : p) b = uint8_t(rng_());
        }
        // The same name is reused each round, so the script text can stay fixed while the bytes
        // change.
        make_program("F.COM", p);
        // Two scripts in three get a plain machine. The third kind adds a random word, and when
        // that is no valid option the run ends on this line without loading F.COM.
        std::string machine = rng_() % 3 ? "machine\n" : "machine " + word() + "\n";
        // The limit precedes the run because F.COM may loop forever. The lines after it read the
        // screen, memory and vectors in whatever state the program left them, and the last one
        // loads another program into that same machine.
        run(machine + "limit 2000000\nrun F.COM\nscreen\nmem\nvectors all\nrun KBREP1.COM\n");
    }
}

}  // namespace
