// The scenario language of kovapc (docs/scenarios.md).
#pragma once

#include <iosfwd>
#include <cstdint>
#include <string>
#include <vector>

namespace kovapc {

class Machine;

enum ScriptStatus { kScriptOk = 0, kScriptExpectFailed = 1, kScriptError = 2 };

struct ScriptContext {
    std::string script_dir;  // program names resolve here first,
    std::string program_dir;  // then here (the folder of kovapc)
};

// Runs a scenario given as text; each command's output goes to `out`, a
// failed expectation or an error to `err`.
ScriptStatus run_script(const std::string& text, const ScriptContext& ctx, std::ostream& out, std::ostream& err);
// Runs a scenario line by line as it arrives, flushing each line's output
// before reading the next, so that another program can drive it through a pipe.
ScriptStatus run_script_stream(std::istream& in, const ScriptContext& ctx, std::ostream& out, std::ostream& err);
// A file, or standard input for "-".
ScriptStatus run_script_file(const std::string& path, const std::string& program_dir, std::ostream& out,
                             std::ostream& err);

// The commands of the language, one line each: name, arguments, what it does.
void print_script_commands(std::ostream& o);

// The scan codes `key NAME` sends for one key name (with chords and a
// repeat suffix); false for an unknown name.
bool key_events(const std::string& name, std::vector<std::vector<uint8_t>>* events);

struct MachineOptions;
// Parses a `machine ...` line into options; false (and a message) when it is wrong.
bool parse_machine_line(const std::string& line, MachineOptions* options, std::ostream* err);

// Writes a PNG of the text screen in the current colours.
bool write_png(const Machine& m, const std::string& path, std::string* error);

}  // namespace kovapc
