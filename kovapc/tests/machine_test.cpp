// Tests of the emulated PC itself, where a fault would mislead the tests of
// KOVA: interrupt delivery, the keyboard BIOS, DOS memory on exit and TSR,
// the critical-error flag, the palette services, determinism.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

#include "kovapc/font.h"
#include "kovapc/machine.h"
#include "kovapc/script.h"
#include "kovapc/vga.h"

using namespace kovapc;

namespace {

std::string prog(const char* name) { return std::string(KOVAPC_TEST_PROGS) + "/KB" + name; }

// ---------------------------------------------------------------- interrupts

TEST(Interrupts, NoTickWhileInterruptsAreDisabledOneLatchedAfter) {
    Machine m;
    ProgramResult r = m.run_program(prog("CLI.COM"));
    EXPECT_EQ(r.code & 0x0F, 0) << "ticks reached the BIOS with IF clear";
    EXPECT_EQ(r.code >> 4, 1) << "the controller latches exactly one request";
}

TEST(Interrupts, HandlerWithoutEoiStopsTheTimer) {
    Machine m;
    ProgramResult r = m.run_program(prog("NOEOI.COM"));
    EXPECT_EQ(r.code, 1);
    uint32_t before = m.ticks();
    m.wait_ticks(10);
    EXPECT_EQ(m.ticks(), before) << "the timer must stay stopped";
}

TEST(Interrupts, HandlerWithEoiKeepsTheTimerGoing) {
    Machine m;
    ProgramResult r = m.run_program(prog("EOI.COM"));
    EXPECT_GE(r.code, 20);
    EXPECT_LE(r.code, 24);
}

TEST(Interrupts, TheInstructionAfterStiRunsFirst) {
    Machine m;
    ProgramResult r = m.run_program(prog("STIHLT.COM"));
    EXPECT_EQ(r.code, 1) << "the waiting tick must wake HLT, not come before it";
}

TEST(Instructions, RepStringInstructionsCountEachRepetition) {
    auto cost = [](const char* name) {
        Machine m;
        uint64_t before = m.instructions();
        m.run_program(prog(name));
        return m.instructions() - before;
    };
    EXPECT_EQ(cost("REP1001.COM") - cost("REP1.COM"), 2000u) << "1000 more repetitions of each of two REPs";
}

TEST(Interrupts, TimerTicksAtTheFixedRate) {
    Machine m;
    m.take_interrupt_count(8);
    uint32_t t0 = m.ticks();
    m.wait_ticks(50);
    EXPECT_EQ(m.ticks() - t0, 50u);
    EXPECT_EQ(m.take_interrupt_count(8), 50u);
    EXPECT_EQ(m.take_interrupt_count(0x1C), 50u);
}

// ---------------------------------------------------------------- keyboard

struct KeyCase {
    const char* keys;
    Foreground fg;
    uint16_t word;
};

class KeyWords : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyWords, BiosStoresTheStandardWord) {
    const KeyCase& c = GetParam();
    Machine m;
    m.set_foreground(c.fg);
    std::istringstream in(c.keys);
    std::string k;
    while (in >> k) {
        std::vector<std::vector<uint8_t>> ev;
        ASSERT_TRUE(key_events(k, &ev)) << k;
        for (auto& e : ev)
            for (uint8_t code : e) m.scan_code(code, 5000);
    }
    std::vector<uint16_t> got = m.take_received();
    ASSERT_FALSE(got.empty()) << c.keys;
    EXPECT_EQ(got.back(), c.word) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    UsLayout, KeyWords,
    ::testing::Values(
        KeyCase{"a", Foreground::App, 0x1E61}, KeyCase{"shift+u", Foreground::App, 0x1655},
        KeyCase{"rshift+u", Foreground::App, 0x1655}, KeyCase{"ctrl+u", Foreground::App, 0x1615},
        KeyCase{"alt+u", Foreground::App, 0x1600}, KeyCase{"alt+r", Foreground::App, 0x1300},
        KeyCase{"alt+d", Foreground::App, 0x2000}, KeyCase{"f1", Foreground::App, 0x3B00},
        KeyCase{"f10", Foreground::App, 0x4400}, KeyCase{"enter", Foreground::App, 0x1C0D},
        KeyCase{"esc", Foreground::App, 0x011B}, KeyCase{"left", Foreground::App, 0x4B00},
        KeyCase{"right", Foreground::App, 0x4D00}, KeyCase{"up", Foreground::App, 0x4800},
        KeyCase{"down", Foreground::App, 0x5000}, KeyCase{"home", Foreground::App, 0x4700},
        KeyCase{"end", Foreground::App, 0x4F00}, KeyCase{"pgup", Foreground::App, 0x4900},
        KeyCase{"pgdn", Foreground::App, 0x5100}, KeyCase{"kp4", Foreground::App, 0x4B00},
        KeyCase{"capslock a", Foreground::App, 0x1E41}, KeyCase{"capslock shift+a", Foreground::App, 0x1E61},
        KeyCase{"numlock kp4", Foreground::App, 0x4B34}, KeyCase{"ctrl+rshift+p", Foreground::App, 0x1910},
        KeyCase{"ctrl+rshift+alt+p", Foreground::App, 0x1900}, KeyCase{"ctrl+break", Foreground::App, 0x0000},
        KeyCase{"left", Foreground::AppExt, 0x4BE0}, KeyCase{"kpenter", Foreground::AppExt, 0xE00D},
        KeyCase{"kpenter", Foreground::App, 0x1C0D}, KeyCase{"f12", Foreground::AppExt, 0x8600}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        std::string n = std::to_string(info.index) + "_";
        for (const char* p = info.param.keys; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
        return n + (info.param.fg == Foreground::AppExt ? "_ext" : "");
    });

TEST(Keyboard, ShiftStateFollowsMakeAndBreak) {
    Machine m;
    struct Step {
        uint8_t code;
        uint8_t state;
    } steps[] = {
        {0x1D, 0x04},  // left Ctrl down
        {0x36, 0x05},  // right Shift down
        {0x2A, 0x07},  // left Shift down
        {0xB6, 0x06},  // right Shift up
        {0xE0, 0x06}, {0x1D, 0x06},  // right Ctrl down
        {0x9D, 0x06},  // left Ctrl up: right Ctrl still holds Ctrl
        {0xE0, 0x06}, {0x9D, 0x02},  // right Ctrl up
        {0x38, 0x0A},  // Alt down
        {0xB8, 0x02}, {0xAA, 0x00}, {0x3A, 0x40}, {0xBA, 0x40},  // Caps Lock toggles on
        {0x3A, 0x00}, {0xBA, 0x00},  // and off
        {0x45, 0x20}, {0xC5, 0x20},  // Num Lock
        {0xE0, 0x20}, {0x52, 0xA0}, {0xE0, 0xA0}, {0xD2, 0xA0},  // grey Ins toggles Insert
    };
    for (auto& s : steps) {
        m.scan_code(s.code, 2000);
        EXPECT_EQ(m.shift_state(), s.state) << "after scan code " << std::hex << int(s.code);
    }
}

TEST(Keyboard, Function01hLeavesTheKeyAndSetsZeroFlagWhenEmpty) {
    Machine m;
    EXPECT_EQ(m.run_program(prog("KEYCHECK.COM")).code, 0) << "number of the check that failed";
}

TEST(Keyboard, CtrlBreakRaisesInt1B) {
    Machine m;
    m.take_interrupt_count(0x1B);
    std::vector<std::vector<uint8_t>> ev;
    ASSERT_TRUE(key_events("ctrl+break", &ev));
    for (auto& e : ev)
        for (uint8_t code : e) m.scan_code(code, 2000);
    EXPECT_EQ(m.take_interrupt_count(0x1B), 1u);
}

// ---------------------------------------------------------------- DOS memory

TEST(DosMemory, StayResidentKeepsParagraphsAndBlocksButFreedEnvironmentStaysFree) {
    Machine m;
    ProgramResult r = m.run_program(prog("KEEP.COM"));
    ASSERT_TRUE(r.resident);
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.paragraphs, 0x20u);
    uint16_t block = m.peek16(0x4F0), psp = m.peek16(0x4F2), env = m.peek16(0x4F4);
    bool saw_psp = false, saw_block = false, saw_env = false;
    for (const MemoryBlock& b : m.memory_blocks()) {
        if (b.segment + 1 == psp) {
            saw_psp = true;
            EXPECT_EQ(b.owner, psp);
            EXPECT_EQ(b.paragraphs, 0x20);
            EXPECT_EQ(b.name, "KBKEEP");
        }
        if (b.segment + 1 == block) {
            saw_block = true;
            EXPECT_EQ(b.owner, psp) << "a block taken with 48h stays with the resident program";
            EXPECT_EQ(b.paragraphs, 0x100);
        }
        if (b.segment + 1 == env) {
            saw_env = true;
            EXPECT_EQ(b.owner, 0) << "the environment freed with 49h";
        }
    }
    EXPECT_TRUE(saw_psp && saw_block && saw_env);
}

TEST(DosMemory, EndingFreesEveryBlockOfTheProgram) {
    Machine m;
    unsigned before = m.largest_free_block();
    size_t blocks_before = m.memory_blocks().size();
    ProgramResult r = m.run_program(prog("LEAVE.COM"));
    EXPECT_FALSE(r.resident);
    EXPECT_EQ(r.code, 9) << "49h on a segment that is no block fails with error 9";
    EXPECT_EQ(m.largest_free_block(), before);
    EXPECT_EQ(m.memory_blocks().size(), blocks_before);
    for (const MemoryBlock& b : m.memory_blocks())
        EXPECT_TRUE(b.owner == 0 || b.owner == m.shell_psp()) << "block " << std::hex << b.segment;
}

TEST(DosMemory, ResidentEnvironmentIsNotFreedBy31h) {
    Machine m;
    ProgramResult r = m.run_program(prog("INDOS.COM"));  // ends normally: its environment goes
    EXPECT_FALSE(r.resident);
    size_t n = m.memory_blocks().size();
    m.install_hook(0x09);
    // A TSR that does not free its environment keeps two blocks.
    EXPECT_EQ(m.memory_blocks().size(), n + 2);
    int owned = 0;
    uint16_t hook_psp = 0;
    for (const MemoryBlock& b : m.memory_blocks())
        if (b.name == "KVHOOK") hook_psp = b.owner;
    for (const MemoryBlock& b : m.memory_blocks())
        if (b.owner == hook_psp) ++owned;
    EXPECT_EQ(owned, 2);
}

// ---------------------------------------------------------------- disk

TEST(Disk, CallsTakeTheirTicksAndInt25hLeavesTheFlags) {
    for (unsigned ticks : {1u, 3u, 7u}) {
        MachineOptions o;
        o.disk_ticks = ticks;
        Machine m(o);
        int code = m.run_program(prog("DISK.COM")).code;
        EXPECT_EQ(code & 0x0F, int(ticks)) << "ticks of one INT 13h call";
        EXPECT_EQ((code >> 4) & 7, 2) << "bytes INT 25h left on the stack";
        EXPECT_EQ(code >> 7, 0) << "carry";
    }
}

// ---------------------------------------------------------------- InDOS and critical-error flag

struct CritCase {
    uint16_t version;
    int indos;  // -1: the default place
    uint16_t want_indos, want_crit;
};

class CritFlag : public ::testing::TestWithParam<CritCase> {};

TEST_P(CritFlag, LiesWhereThatDosKeepsIt) {
    const CritCase& c = GetParam();
    MachineOptions o;
    o.dos_version = c.version;
    o.indos_offset = c.indos;
    Machine m(o);
    EXPECT_EQ(m.indos_offset(), c.want_indos);
    EXPECT_EQ(m.crit_offset(), c.want_crit);
    ProgramResult r = m.run_program(prog("INDOS.COM"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(m.peek16(0x4F0), c.want_indos) << "function 34h";
    EXPECT_EQ(m.peek16(0x4F2), Machine::kDosSegment);
    // At the prompt DOS waits in 0Ah: InDOS is set, the flag is not.
    EXPECT_EQ(m.peek8(Machine::kDosSegment * 16 + c.want_indos), 1);
    EXPECT_EQ(m.peek8(Machine::kDosSegment * 16 + c.want_crit), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, CritFlag,
                         ::testing::Values(CritCase{0x020B, -1, 0x0300, 0x0301}, CritCase{0x0200, 0x2CE, 0x2CE, 0x2CF},
                                           CritCase{0x0300, -1, 0x019C, 0x019B},
                                           CritCase{0x0300, 0x300, 0x0300, 0x0156},
                                           CritCase{0x0305, -1, 0x0321, 0x0320}, CritCase{0x031E, -1, 0x0321, 0x0320},
                                           CritCase{0x0400, -1, 0x0321, 0x0320},
                                           CritCase{0x4000, 0x400, 0x0400, 0x03FF}),
                         [](const ::testing::TestParamInfo<CritCase>& info) {
                             char b[32];
                             std::snprintf(b, sizeof b, "dos%04X_indos%04X", info.param.version, info.param.want_indos);
                             return std::string(b);
                         });

// DOS keeps the break-checking state a program sets and reports it, and
// with it on serves a Ctrl-C on any call, with it off only on the console
// calls (KOVA's context switch turns it off and back on around a pop-up).
TEST(DosBreak, CheckingIsKeptReportedAndHeeded) {
    Machine m;
    EXPECT_EQ(m.run_program(prog("BREAK.COM")).code, 0) << "number of the check that failed";
}

// A DOS that looks for a Ctrl-C through the keyboard services does so once
// in each function it counts in InDOS, with InDOS raised, and not in the
// others; without the option DOS makes no such call.
TEST(DosBreak, LookThroughInt16hInEachCountedFunction) {
    for (bool look : {false, true}) {
        MachineOptions o;
        o.dos_break_look = look;
        Machine m(o);
        // 19h, 30h and the 25h that puts INT 16h back look; 51h does not.
        EXPECT_EQ(m.run_program(prog("LOOK.COM")).code, look ? 3 : 0) << "looks, and the faults bits 4-6 tell";
    }
}

TEST(DosVersion, Dos1KnowsNeither30hNor34hBut4CEnds) {
    MachineOptions o;
    o.dos_version = 0x0100;
    Machine m(o);
    m.poke16(0x4F0, 0x1234);
    ProgramResult r = m.run_program(prog("INDOS.COM"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(m.peek16(0x4F0), 0) << "BX is left as the loader set it: 34h is unknown";
}

// ---------------------------------------------------------------- palette

TEST(Palette, DacAndPaletteRegistersAfter1010hAnd1000h) {
    Machine m;
    ProgramResult r = m.run_program(prog("PALETTE.COM"));
    EXPECT_EQ(r.code, 0x3F) << "1007h reads back what 1000h set";
    EXPECT_EQ(m.palette_register(6), 0x3F);
    Rgb d14 = m.dac(0x14);
    EXPECT_EQ(d14.r, 1);
    EXPECT_EQ(d14.g, 2);
    EXPECT_EQ(d14.b, 3);
    for (int colour : {6, 15}) {  // both palette registers now name DAC 3Fh
        Rgb c = m.shown_colour(colour);
        EXPECT_EQ(c.r, 10);
        EXPECT_EQ(c.g, 20);
        EXPECT_EQ(c.b, 30);
    }
    Rgb c7 = m.shown_colour(7);
    EXPECT_EQ(c7.r, 42);
}

// Reading or writing DAC registers in a run through port 3C9h: three
// components, then the next register (KOVA's palette reads rely on it).
TEST(Palette, DacPortIndexesMoveOnAfterThreeComponents) {
    Machine m;
    EXPECT_EQ(m.run_program(prog("DACPORT.COM")).code, 0)
        << "1: the write index stood still; 2 to 7: the component read back wrong";
    Rgb c = m.dac(0x21);
    EXPECT_EQ(c.r, 61);
    EXPECT_EQ(c.g, 62);
    EXPECT_EQ(c.b, 63);
}

TEST(Palette, EgaHasNoDacOr1007h) {
    MachineOptions o;
    o.adapter = Adapter::Ega;
    Machine m(o);
    ProgramResult r = m.run_program(prog("PALETTE.COM"));
    EXPECT_EQ(r.code, 0) << "BH as the program left it: the EGA does not answer 1007h";
    EXPECT_EQ(m.palette_register(6), 0x3F) << "1000h exists on the EGA";
    Rgb c = m.shown_colour(6);  // the EGA shows palette value 3Fh as white
    EXPECT_EQ(c.r, 63);
    EXPECT_EQ(c.g, 63);
    EXPECT_EQ(c.b, 63);
}

TEST(Palette, VgaPowerOnTextColours) {
    Machine m;
    const Rgb want[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                          {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const uint8_t pal[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.palette_register(i), pal[i]);
        Rgb c = m.shown_colour(i);
        EXPECT_EQ(c.r, want[i].r) << i;
        EXPECT_EQ(c.g, want[i].g) << i;
        EXPECT_EQ(c.b, want[i].b) << i;
    }
}

// The attribute controller's flip-flop is reset only at the status port of
// the mode's port set; the other one is not decoded. A program that resets
// it at 3DAh in mode 7 writes its index as data and its data as the index,
// and an index without bit 5 leaves the monitor without a picture.
struct PortSetCase {
    uint16_t mode;
    uint16_t decoded, other;
};
class AttributePorts : public ::testing::TestWithParam<PortSetCase> {};

TEST_P(AttributePorts, OnlyTheModesStatusPortResetsTheFlipFlop) {
    const PortSetCase& c = GetParam();
    uint8_t mode = uint8_t(c.mode);
    Vga v(false, &mode);
    EXPECT_TRUE(v.picture_on());
    EXPECT_EQ(v.in(c.other, 0), 0xFF);
    v.out(0x3C0, 0x05, 0);  // the index: register 5, palette closed
    EXPECT_FALSE(v.picture_on());
    EXPECT_EQ(v.in(0x3C0, 0), 0x05);
    v.in(c.other, 0);  // no reset: the next byte is data
    v.out(0x3C0, 0x2A, 0);
    EXPECT_EQ(v.palette[5], 0x2A);
    EXPECT_EQ(v.in(0x3C1, 0), 0x2A);
    v.in(c.decoded, 0);
    v.out(0x3C0, 0x25, 0);  // the index again, the picture on
    EXPECT_TRUE(v.picture_on());
    EXPECT_EQ(v.in(0x3C0, 0), 0x25);
    EXPECT_EQ(v.in(0x3C1, 0), 0x2A);
    EXPECT_EQ(v.in(0x3CC, 0) & 1, c.decoded == 0x3DA ? 1 : 0) << "the I/O address select bit";
}

INSTANTIATE_TEST_SUITE_P(Modes, AttributePorts,
                         ::testing::Values(PortSetCase{3, 0x3DA, 0x3BA}, PortSetCase{7, 0x3BA, 0x3DA},
                                           PortSetCase{0x13, 0x3DA, 0x3BA}),
                         [](const ::testing::TestParamInfo<PortSetCase>& info) {
                             return "mode" + std::to_string(info.param.mode);
                         });

// A palette register read in mode 7: the picture stays with the IBM-like
// BIOS; QEMU's turns it off and leaves 20h, the old index, in the register.
TEST(Palette, Mode7PaletteReadTurnsThePictureOffOnlyOnQemusBios) {
    for (bool qemu : {false, true}) {
        MachineOptions o;
        o.qemu_vgabios = qemu;
        Machine m(o);
        ProgramResult r = m.run_program(prog("MODE7READ.COM"));
        EXPECT_EQ(r.code, 0x08) << qemu;
        EXPECT_EQ(m.picture_on(), !qemu) << qemu;
        EXPECT_EQ(m.palette_register(1), qemu ? 0x20 : 0x08);
    }
}

// Mode 7 on a VGA: colours 1-7 through DAC 08h (grey 42), 8 through 10h
// (42), 9-15 through 18h (63).
TEST(Palette, VgaMode7IsMonochrome) {
    MachineOptions o;
    o.mode = 7;
    Machine m(o);
    const uint8_t pal[16] = {0, 8, 8, 8, 8, 8, 8, 8, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.palette_register(i), pal[i]) << i;
        uint8_t grey = i == 0 ? 0 : i < 9 ? 42 : 63;
        EXPECT_EQ(m.shown_colour(i).r, grey) << i;
        EXPECT_EQ(m.shown_colour(i).b, grey) << i;
    }
    EXPECT_EQ(m.dac(0x20).r, 0) << "the grey table repeats every 32 entries";
    EXPECT_EQ(m.dac(0x3F).r, 63);
}

// ---------------------------------------------------------------- pictures

TEST(Picture, CellsInTheCurrentDacColoursWithTheNinthColumnOfLineCharacters) {
    Machine m;
    Font font;
    std::string err;
    ASSERT_TRUE(load_font(&font, &err)) << err;
    ASSERT_EQ(font.height, 16);
    m.poke16(0xB8000, 0x1EDB);  // full block, yellow on blue
    m.poke16(0xB8002, 0x1E41);  // 'A'
    auto pixel = [&](int x, int y) {
        std::vector<uint8_t> rgb;
        int w, h;
        render_screen(m, font, &rgb, &w, &h);
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 400);
        size_t o = (size_t(y) * w + x) * 3;
        return std::array<int, 3>{rgb[o], rgb[o + 1], rgb[o + 2]};
    };
    EXPECT_EQ(pixel(4, 8), (std::array<int, 3>{255, 255, 85}));
    EXPECT_EQ(pixel(8, 8), (std::array<int, 3>{255, 255, 85})) << "0DBh fills the ninth column";
    EXPECT_EQ(pixel(9 + 8, 8), (std::array<int, 3>{0, 0, 170})) << "letters leave it blank";
    // Colours come from the DAC register the palette register names, as they are now.
    m.run_program(prog("PALETTE.COM"));  // leaves DAC 3Eh alone, points colour 6 at 3Fh
    m.poke16(0xB8000, 0x16DB);
    EXPECT_EQ(pixel(4, 8), (std::array<int, 3>{40, 80, 121})) << "colour 6 shows DAC 3Fh = 10,20,30";
}

// ---------------------------------------------------------------- divide errors

// A signed division whose quotient does not fit, and AAM 0, raise INT 00h in
// the guest with the frame at the division, whatever the operands, and never
// stop kovapc (the most negative dividend over -1, and AAM 0, made the
// host's division trap).
// With a LOCK prefix, which IDIV does not take, it is an invalid opcode.
struct Division {
    const char* program;
    int code;  // 40h: INT 00h at the division, 60h: INT 06h at the division
};

class DivideError : public testing::TestWithParam<Division> {};

TEST_P(DivideError, ReachesTheProgramsOwnHandlerAtTheDivision) {
    Machine m;
    ProgramResult r = m.run_program(prog(GetParam().program));
    EXPECT_EQ(r.code, GetParam().code) << "41h/61h: frame not at the division; 01h: the division went through";
}

INSTANTIATE_TEST_SUITE_P(Overflows, DivideError,
                         testing::Values(Division{"IDIV16.COM", 0x40}, Division{"IDIV32.COM", 0x40},
                                         Division{"IDIVMEM.COM", 0x40}, Division{"IDIV8.COM", 0x40},
                                         Division{"IDIVWIDE.COM", 0x40}, Division{"IDIVLOCK.COM", 0x60},
                                         Division{"AAM0.COM", 0x40}),
                         [](const testing::TestParamInfo<Division>& i) {
                             std::string n = i.param.program;
                             return n.substr(0, n.find('.'));
                         });

// A REP string instruction with 32-bit addresses faults where an offset
// would pass FFFFh (the emulator would run a large ECX out, for minutes),
// and runs where it stays inside the segment or stops on its comparison.
struct Repeat {
    const char* program;
    bool faults;
};

class Repeat32 : public testing::TestWithParam<Repeat> {};

TEST_P(Repeat32, FaultsOnlyBeyondTheSegment) {
    Machine m;
    std::string error;
    try {
        EXPECT_EQ(m.run_program(prog(GetParam().program), "", 2000000).code, 0);
    } catch (const MachineError& e) { error = e.what(); }
    if (GetParam().faults)
        EXPECT_NE(error.find("general protection fault (an offset beyond 64 KB)"), std::string::npos) << error;
    else
        EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Repeat32,
                         testing::Values(Repeat{"REP321.COM", true}, Repeat{"REP322.COM", false},
                                         Repeat{"REP323.COM", true}, Repeat{"REP325.COM", true},
                                         Repeat{"REP326.COM", false}),
                         [](const testing::TestParamInfo<Repeat>& i) {
                             std::string n = i.param.program;
                             return n.substr(0, n.find('.'));
                         });

// ---------------------------------------------------------------- determinism

TEST(Determinism, SameScriptSameOutput) {
    const std::string script =
        "machine dos=3.30\n"
        "foreground app\n"
        "key a ctrl+u right*3\n"
        "wait 7\n"
        "received\n"
        "foreground disk\n"
        "key b\n"
        "wait 4\n"
        "received\n"
        "foreground prompt\n"
        "instructions\n"
        "ticks\n"
        "retrace\n"
        "mem\n"
        "doscalls\n"
        "screen\n";
    ScriptContext ctx;
    std::ostringstream out1, out2, err1, err2;
    EXPECT_EQ(run_script(script, ctx, out1, err1), kScriptOk) << err1.str();
    EXPECT_EQ(run_script(script, ctx, out2, err2), kScriptOk) << err2.str();
    EXPECT_EQ(out1.str(), out2.str());
    EXPECT_NE(out1.str().find("1E61 1615 4D00 4D00 4D00"), std::string::npos) << out1.str();
}

}  // namespace
