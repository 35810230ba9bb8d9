// The probe that the benchmark and the stress tests stand on: its counts
// must be exact, or the figures and the checks built on them mislead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovapc/machine.h"
#include "kovapc/probe.h"

using namespace kovapc;

namespace {

std::string program(const char* name, const std::vector<uint8_t>& code) {
    // Named per process: another user's run may have left a file of the same name.
    std::string p = ::testing::TempDir() + "kova" + std::to_string(::getpid()) + "-" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + p);
    std::fwrite(code.data(), 1, code.size(), f);
    std::fclose(f);
    return p;
}

uint64_t cheapest(const std::vector<InterruptSample>& samples, int vector) {
    uint64_t best = UINT64_MAX;
    for (const auto& s : samples)
        if (s.vector == vector && !s.nested) best = std::min(best, s.instructions);
    return best;
}

// A handler in front that passes every call on with one far jump costs
// exactly one instruction more, for a software and a hardware interrupt.
TEST(Probe, AHandlerThatJumpsOnCostsOneInstruction) {
    for (int vector : {0x13, 0x08}) {
        uint64_t cost[2];
        for (int hooked = 0; hooked < 2; ++hooked) {
            MachineOptions o;
            o.disk_ticks = 0;
            Machine m(o);
            if (hooked) m.install_hook(uint8_t(vector));
            m.set_foreground(Foreground::Disk);
            Probe probe(m);
            probe.sample_vectors({vector});
            m.wait_ticks(6);
            cost[hooked] = cheapest(probe.take_samples(), vector);
            ASSERT_NE(cost[hooked], UINT64_MAX);
        }
        EXPECT_EQ(cost[1], cost[0] + 1) << "INT " << std::hex << vector;
    }
}

// Cells are counted per cell stored into the text page, whatever the width
// of the store; DAC registers per complete red-green-blue triple.
TEST(Probe, CountsCellsStoredAndDacRegistersWritten) {
    const std::string p = program(
        "KVCELLS.COM", {
                           0xB8, 0x00, 0xB8,  // mov ax, 0B800h
                           0x8E, 0xC0,  // mov es, ax
                           0x26, 0xC7, 0x06, 0x00, 0x00, 0x41, 0x07,  // mov word [es:0], 0741h
                           0x66, 0x26, 0xC7, 0x06, 0x02, 0x00, 0x42, 0x07, 0x43, 0x07,  // mov dword [es:2], 07430742h
                           0xBA, 0xC8, 0x03,  // mov dx, 3C8h
                           0xB0, 0x05, 0xEE,  // mov al, 5 / out dx, al
                           0x42, 0xB0, 0x0A, 0xEE, 0xEE, 0xEE, 0xEE,  // inc dx / mov al, 10 / out dx, al x 4
                           0xB8, 0x00, 0x4C, 0xCD, 0x21,  // mov ax, 4C00h / int 21h
                       });
    Machine m;
    uint64_t cells = m.video_cell_writes(), dac = m.dac_register_writes();
    ASSERT_EQ(m.run_program(p).code, 0);
    EXPECT_EQ(m.video_cell_writes() - cells, 3u);
    EXPECT_EQ(m.dac_register_writes() - dac, 1u) << "a fourth component starts a register, it does not finish one";
    EXPECT_EQ(m.dac(5).r, 10);
    EXPECT_EQ(m.dac(6).r, 10);
}

}  // namespace
