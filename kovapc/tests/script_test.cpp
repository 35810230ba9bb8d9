// The scenario reader: what it does with odd lines and hostile numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace
