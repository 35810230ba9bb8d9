// The scenario reader: what it does with odd lines and hostile numbers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kovapc/script.h"

using namespace kovapc;

namespace {

struct Case {
    const char* name;
    std::string script;
    ScriptStatus status;
    const char* out;  // standard output contains this
    const char* err;  // standard error contains this
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Lines : public testing::TestWithParam<Case> {};

TEST_P(Lines, RunAsWritten) {
    const Case& c = GetParam();
    ScriptContext ctx;
    ctx.program_dir = KOVAPC_TEST_PROGS;
    std::ostringstream out, err;
    EXPECT_EQ(run_script(c.script, ctx, out, err), c.status) << err.str();
    EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
}

// Blanks other than spaces and tabs: a line of them is empty, between words
// they separate, CR LF ends a line.
INSTANTIATE_TEST_SUITE_P(Blanks, Lines,
                         testing::Values(Case{"FormFeedLine", "\f\necho a\n", kScriptOk, "a\n", ""},
                                         Case{"VerticalTabLine", "\v\necho a\n", kScriptOk, "a\n", ""},
                                         Case{"TwoCarriageReturns", "\r\r\necho a\n", kScriptOk, "a\n", ""},
                                         Case{"FormFeedBeforeCommand", "\fecho a\n", kScriptOk, "a\n", ""},
                                         Case{"FormFeedBetweenWords", "vectors\f21\n", kScriptOk, "21 F000:D004\n", ""},
                                         Case{"CrLfScript",
                                              "machine\r\nvectors 21\r\nexpect 21 F000:D004\r\necho end\r\n", kScriptOk,
                                              "end\n", ""},
                                         Case{"CrLfLineNumbers", "echo a\r\n\r\nexpect b\r\n", kScriptExpectFailed, "",
                                              "line 3: expect failed"}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Numbers out of their command's range are an error naming the line; none
// wraps, none is read as another.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Lines,
    testing::Values(
        Case{"WaitTooLong", "echo a\nwait 100000000\n", kScriptError, "",
             "line 2 (wait 100000000): ticks must be 0 to 65536"},
        Case{"WaitNegative", "wait -1\n", kScriptError, "", "ticks must be 0 to 65536: -1"},
        Case{"WaitJustOver", "wait 65537\n", kScriptError, "", "ticks must be"},
        Case{"WaitSigned", "wait +5\n", kScriptError, "", "ticks must be"},
        Case{"WaitHexPrefix", "wait 0x10\n", kScriptError, "", "ticks must be"},
        Case{"WaitBeyond64Bits", "wait 18446744073709551617\n", kScriptError, "", "ticks must be"},
        Case{"WaitTwoNumbers", "wait 1 2\n", kScriptError, "", "wrong number of arguments: wait TICKS"},
        Case{"IdleTooLong", "idle 10000000001\n", kScriptError, "", "instructions must be 0 to 10000000000"},
        Case{"LimitZero", "limit 0\n", kScriptError, "", "instruction limit must be 1 to 10000000000"},
        Case{"LimitMost", "limit 10000000000\necho ok\n", kScriptOk, "ok\n", ""},
        Case{"KeyDelayHuge", "keydelay 99999999999 1\n", kScriptError, "", "hold must be 0 to 20000000"},
        Case{"KeyRepeatTooMany", "key right*1001\n", kScriptError, "", "unknown key: right*1001"},
        Case{"PeekFourGigabytes", "peek 0000:0000 4000000000\n", kScriptError, "",
             "count (bytes to the end of memory) must be 1 to 1048576"},
        Case{"PeekLastByte", "peek F000:FFFF 1\n", kScriptOk, "\n", ""},
        Case{"PeekPastTheEnd", "peek F000:FFFF 2\n", kScriptError, "", "must be 1 to 1"},
        Case{"PeekAboveOneMegabyte", "peek FFFF:0010 1\n", kScriptError, "", "address beyond the 1 MB of the machine"},
        Case{"PokePastTheEnd", "poke F000:FFFF 00 00\n", kScriptError, "", "poke beyond the 1 MB"},
        Case{"PokeBadByte", "poke 0000:0500 100\n", kScriptError, "", "byte must be 0h to FFh: 100"},
        Case{"RowsWrapping", "machine rows=4294967321\n", kScriptError, "", "rows must be 1 to 50"},
        Case{"RowsNoAdapterShows", "machine rows=30\n", kScriptError, "", "rows must be 25, 28, 43 or 50"},
        Case{"RowsBeyondTheEga", "machine adapter=ega rows=50\n", kScriptError, "", "an EGA shows 25 or 43 rows"},
        Case{"DiskTicksBeyondAWord", "machine disk=65536\n", kScriptError, "", "disk ticks must be 0 to 65535"},
        Case{"DosMinorTooBig", "machine dos=3.256\n", kScriptError, "", "DOS minor version must be 0 to 255"},
        Case{"CellsHugeRow", "cells 922337203685477582 1 1\n", kScriptError, "", "row must be 1 to 25"},
        Case{"CellsRowOf50", "machine rows=50\ncells 50 80 1\n", kScriptOk, "20:07\n", ""},
        Case{"CellsColumn81", "cells 1 81 1\n", kScriptError, "", "column must be 1 to 80"},
        Case{"CellsPastTheScreen", "cells 25 80 2\n", kScriptError, "",
             "count (cells to the end of the screen) must be 1 to 1"},
        Case{"CellsWholeScreen", "cells 1 1 2000\nexpect 20:07 20:07\n", kScriptOk, "", ""},
        Case{"VectorBeyondFF", "vectors 100\n", kScriptError, "", "vector must be 0h to FFh: 100"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A folder where a file of the host is wanted is not found, as a missing
// file is (reading it threw out of kovapc).
INSTANTIATE_TEST_SUITE_P(HostFiles, Lines,
                         testing::Values(Case{"FolderAsFile", "file X.TXT /\n", kScriptError, "",
                                              "line 1 (file X.TXT /): file not found: /"},
                                         Case{"FolderAsProgram", "run /\n", kScriptError, "", "program not found: /"},
                                         Case{"ParentAsProgram", "start ..\n", kScriptError, "",
                                              "program not found: .."}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A picture that cannot be written is an error, not a success.
INSTANTIATE_TEST_SUITE_P(Pictures, Lines,
                         testing::Values(Case{"FullDisk", "png /dev/full\n", kScriptError, "",
                                              "line 1 (png /dev/full): png: cannot write /dev/full: No space left"},
                                         Case{"NoFolder", "png /nonexistent-folder/x.png\n", kScriptError, "",
                                              "png: cannot write /nonexistent-folder/x.png"}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Bytes of the script that are not text come back escaped in messages.
INSTANTIATE_TEST_SUITE_P(Messages, Lines,
                         testing::Values(Case{"ControlAndBrokenUtf8", "frob\x01\xff\n", kScriptError, "",
                                              "line 1 (frob\\x01\\xFF): unknown command: frob\\x01\\xFF\n"},
                                         Case{"Utf8StaysReadable", "echo \u2550\nexpect x\xc3\n", kScriptExpectFailed,
                                              "", "expected: x\\xC3\n  output:\n    \u2550\n"}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- loading .COM programs

// A folder of this process's own with .COM files made for one test.
class ComFiles : public testing::Test {
  protected:
    void SetUp() override {
        // A folder of this process's own in the system's temporary folder.
        std::string t = (std::filesystem::temp_directory_path() / "kovapc-com-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override {
        for (auto& f : made_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    // `code`, then zeros up to `size` bytes.
    std::string make(const std::string& name, std::vector<uint8_t> code, size_t size) {
        code.resize(size, 0);
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(code.data()), std::streamsize(size));
        made_.push_back(path);
        return path;
    }
    ScriptStatus run(const std::string& script) {
        ScriptContext ctx;
        ctx.script_dir = dir_;
        ctx.program_dir = KOVAPC_TEST_PROGS;
        out_.str("");
        err_.str("");
        return run_script(script, ctx, out_, err_);
    }
    std::string dir_;
    std::vector<std::string> made_;
    std::ostringstream out_, err_;
};

const std::vector<uint8_t> kExit7 = {0xB8, 0x07, 0x4C, 0xCD, 0x21};  // mov ax, 4C07h / int 21h

TEST_F(ComFiles, TheLargestDosLoadsRunsOneByteMoreIsRefusedAtOnce) {
    make("MAX.COM", kExit7, 0xFF00);
    make("BIG.COM", kExit7, 0xFF01);
    EXPECT_EQ(run("run MAX.COM\nexpect exit 7\n"), kScriptOk) << err_.str();
    // Refused, not left to run into the instruction limit.
    EXPECT_EQ(run("limit 10000000000\nrun BIG.COM\n"), kScriptError);
    EXPECT_NE(err_.str().find("BIG.COM not loaded: Program too big to fit in memory"), std::string::npos) << err_.str();
    EXPECT_EQ(run("limit 10000000000\nstart BIG.COM\n"), kScriptError);
    EXPECT_NE(err_.str().find("BIG.COM not loaded: Program too big"), std::string::npos) << err_.str();
}

TEST_F(ComFiles, AnEmptyProgramRunsIntoItsPspsInt20h) {
    make("EMPTY.COM", {}, 0);
    EXPECT_EQ(run("run EMPTY.COM\nexpect exit 0\n"), kScriptOk) << err_.str();
}

TEST_F(ComFiles, TooLittleMemoryForTheProgramIsRefused) {
    make("SMALL.COM", kExit7, 0x8000);
    EXPECT_EQ(run("machine memory=32\nrun SMALL.COM\n"), kScriptError);
    EXPECT_NE(err_.str().find("SMALL.COM not loaded: Program too big to fit in memory"), std::string::npos)
        << err_.str();
    EXPECT_EQ(run("machine memory=96\nrun SMALL.COM\nexpect exit 7\n"), kScriptOk) << err_.str();
}

// KOVA itself says when DOS gave it too little memory: from the smallest
// memory DOS loads it in upwards, KOVA first refuses (errorlevel 1, the
// machine as before) and then loads.
TEST_F(ComFiles, KovaRefusesWhenItsBlockIsTooSmallAndLeavesTheMachineAsItWas) {
    int refused = 0, loaded = 0, not_loaded = 0;
    for (int kb = 32; kb <= 160 && !loaded; ++kb) {
        std::string m = "machine memory=" + std::to_string(kb) + "\n";
        // A first program leaves INT 22h at the prompt's return, as DOS does.
        ScriptStatus st =
            run(m + "run KBREP1.COM\nsnapshot before vectors mem\nrun KOVA.COM\nscreen\ncompare before vectors mem\n");
        if (st == kScriptError) {
            EXPECT_EQ(refused + loaded, 0) << kb << " KB: DOS refused after KOVA had been loaded";
            EXPECT_NE(err_.str().find("not loaded: Program too big to fit in memory"), std::string::npos) << err_.str();
            ++not_loaded;
            continue;
        }
        ASSERT_EQ(st, kScriptOk) << err_.str();
        if (out_.str().find("resident ") != std::string::npos) {
            ++loaded;
            continue;
        }
        ++refused;
        EXPECT_NE(out_.str().find("exit 1\n"), std::string::npos) << kb << " KB: " << out_.str();
        EXPECT_NE(out_.str().find("|Not enough memory"), std::string::npos) << kb << " KB: " << out_.str();
        EXPECT_NE(out_.str().find("vectors same\nmem same\n"), std::string::npos) << kb << " KB: " << out_.str();
    }
    EXPECT_GT(not_loaded, 0);
    EXPECT_GT(refused, 0) << "no memory size between DOS's refusal and KOVA's loading";
    EXPECT_EQ(loaded, 1);
}

}  // namespace
