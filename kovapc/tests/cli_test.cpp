// kovapc as a program: its command line, and `run -` driven through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// kovapc started with pipes on its standard input, output and error.
class Child {
  public:
    // The fork and exec happen here, so the child is already running when the constructor returns.
    // Before the exec it changes into KOVAPC_TEST_PROGS, which makes relative program names such
    // as KOVA.COM resolve there. A child that cannot change folder exits with 126, one that cannot
    // exec with 127, and finish() hands back those numbers like any other status.
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err)) ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // All six original descriptors must go once the copies on 0, 1 and 2 exist: a write
            // end of its own input left open in the child would keep it from ever reading end of
            // file.
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (chdir(KOVAPC_TEST_PROGS)) _exit(126);
            std::vector<char*> argv;
            std::string exe = KOVAPC_BIN;
            argv.push_back(exe.data());
            // execv wants writable char pointers, so the arguments are copied into strings that
            // live until the exec replaces the process.
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        // The parent drops the child's ends. If it kept out[1] or err[1], the reads in finish()
        // would not see end of file after the child has exited.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    // An ASSERT that leaves a test early skips finish(); the child is then killed and reaped here,
    // so that it neither lingers nor stays a zombie.
    ~Child() {
        close_input();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    void send(const std::string& text) { ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size())); }
    // Setting in_ to -1 lets finish() and the destructor both call this without closing a
    // descriptor number twice.
    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // Reads standard output until it holds `marker` or `seconds` pass; what
    // was read so far either way.
    std::string read_until(const std::string& marker, int seconds = 10) {
        // The deadline is fixed once, so output trickling in small pieces cannot stretch the wait.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The search covers everything read since the start, not only the new part. A marker that
        // has already appeared returns at once, which is why successive steps of a test need
        // different markers.
        while (stdout_.find(marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            stdout_.append(buf, size_t(n));
        }
        return stdout_;
    }

    // Waits for the exit (killing it after `seconds`) and collects the rest
    // of both outputs; the exit status, or -1 when it had to be killed.
    // With `keep_input` its standard input stays open meanwhile.
    int finish(int seconds = 20, bool keep_input = false) {
        if (!keep_input) close_input();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool out_open = true, err_open = true;
        // Both pipes are drained in one loop: reading one to its end first could leave the child
        // blocked on the other once that pipe is full.
        while (out_open || err_open) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // poll skips an entry whose descriptor is negative, so a stream that has ended no
            // longer wakes the loop.
            pollfd p[2] = {{out_open ? out_ : -1, POLLIN, 0}, {err_open ? err_ : -1, POLLIN, 0}};
            if (poll(p, 2, int(left.count())) <= 0) break;
            for (int i = 0; i < 2; ++i) {
                // A hang-up can come without POLLIN; the read is still needed, as its 0 is what
                // marks the stream closed.
                if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n <= 0)
                    (i ? err_open : out_open) = false;
                else
                    (i ? stderr_ : stdout_).append(buf, size_t(n));
            }
        }
        int status = 0;
        // A stream still open here means that the deadline passed or poll failed, so the child is
        // killed and its real status dropped.
        if (out_open || err_open) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            reaped_ = true;
            return -1;
        }
        waitpid(pid_, &status, 0);
        reaped_ = true;
        // A child ended by a signal gives 128 plus the signal number, as in a shell: signal 11
        // becomes 139.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& out() const { return stdout_; }
    const std::string& err() const { return stderr_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool reaped_ = false;
    std::string stdout_, stderr_;
};

// The driver waits for each answer before it sends the next line: kovapc
// must answer a line while its input is still open.
TEST(RunFromPipe, EachLineIsAnsweredBeforeTheNextIsSent) {
    Child k({"run", "-"});
    k.send("echo ready\n");
    ASSERT_NE(k.read_until("ready\n").find("ready\n"), std::string::npos) << "no answer to the first line";
    // The three lines go in one write; the echo comes last, so once its text arrives the output of
    // the two before it is there too.
    k.send("machine\nrun KOVA.COM\necho loaded\n");
    std::string got = k.read_until("loaded\n");
    ASSERT_NE(got.find("resident "), std::string::npos) << got;
    ASSERT_NE(got.find("loaded\n"), std::string::npos) << got;
    k.send("key ctrl+rshift+p\nscreen\necho shown\n");
    got = k.read_until("shown\n");
    EXPECT_NE(got.find("KOVA: Palette Changer"), std::string::npos) << got;
    EXPECT_EQ(k.finish(), 0) << k.err();
}

TEST(RunFromPipe, AFailedExpectationEndsTheRunWithoutWaitingForTheEnd) {
    Child k({"run", "-"});
    k.send("echo one\nexpect two\n");
    // The input stays open, so end of file cannot be what ends the run. A runner that went on
    // reading would be killed after 10 seconds and give -1 instead of 1.
    int status = k.finish(10, true);
    EXPECT_EQ(status, 1) << k.err();
    EXPECT_NE(k.err().find("line 2: expect failed"), std::string::npos) << k.err();
}

// ---------------------------------------------------------------- the command line

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;  // standard output contains this
    const char* err;  // standard error contains this
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class Answers : public testing::TestWithParam<CommandLine> {};

TEST_P(Answers, StatusAndMessage) {
    const CommandLine& c = GetParam();
    Child k(c.args);
    EXPECT_EQ(k.finish(), c.status) << k.err();
    EXPECT_NE(k.out().find(c.out), std::string::npos) << k.out();
    EXPECT_NE(k.err().find(c.err), std::string::npos) << k.err();
}

// The lambda turns each row's name into the test's suffix, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Answers,
    testing::Values(CommandLine{"Nothing", {}, 2, "", "usage: kovapc run"},
                    CommandLine{"UnknownCommand", {"frobnicate"}, 2, "", "unknown command frobnicate"},
                    CommandLine{"Version", {"--version"}, 0, "kovapc " KOVA_VERSION "\n", ""},
                    CommandLine{"RunWithoutScript", {"run"}, 2, "", "usage: kovapc run"},
                    CommandLine{"RunTwoScripts", {"run", "a.scn", "b.scn"}, 2, "", "usage: kovapc run"},
                    CommandLine{"RunHelp", {"run", "--help"}, 0, "expect-not TEXT", ""},
                    CommandLine{"RunMissingScript", {"run", "NOSUCH.scn"}, 2, "", "NOSUCH.scn: cannot open"},
                    CommandLine{"BenchMissingKova", {"bench", "--kova", "NOSUCH.COM"}, 2, "", "cannot open NOSUCH.COM"},
                    CommandLine{"BenchKovaWithoutFile", {"bench", "--kova"}, 2, "", "usage: kovapc bench"}),
    [](const testing::TestParamInfo<CommandLine>& i) { return std::string(i.param.name); });

// Every command `run --help` lists is one the runner takes and one the
// language's description tells of.
TEST(RunHelp, EveryCommandListedIsAcceptedAndDescribed) {
    Child help({"run", "--help"});
    ASSERT_EQ(help.finish(), 0);
    std::ifstream f(KOVAPC_DOCS);
    std::stringstream docs;
    docs << f.rdbuf();
    ASSERT_FALSE(docs.str().empty()) << KOVAPC_DOCS;
    std::istringstream lines(help.out());
    int commands = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("  ", 0) != 0) continue;
        // In "  echo TEXT" the next space is at 6, so four characters from 2 give "echo"; with no
        // further space the rest of the line is taken.
        std::string name = l.substr(2, l.find(' ', 2) - 2);
        ++commands;
        // Only the opening backquote is matched, so a description that goes on with arguments
        // counts as well.
        EXPECT_NE(docs.str().find("`" + name), std::string::npos) << name << " is not in the description";
        // Each name is sent bare to a fresh process. Missing arguments may well be an error, so
        // the status is ignored and only "unknown command" fails.
        Child k({"run", "-"});
        k.send(name + "\n");
        k.finish();
        EXPECT_EQ(k.err().find("unknown command"), std::string::npos) << name << ": " << k.err();
    }
    // Keeps the test from passing on nothing if the help's layout changes and the loop skips its
    // lines.
    EXPECT_GT(commands, 30) << help.out();
}

}  // namespace
