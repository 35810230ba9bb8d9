// Probes of the benchmarks and stress tests: what a program costs each
// interrupt, where the pop-up of KOVA.COM starts and what it does, measured
// instruction by instruction from outside the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kovapc/machine.h"

namespace kovapc {

// The symbols of a program's ELF file (offsets in the program's segment).
class Symbols {
  public:
    // Reads the symbol table of an ELF32 file; throws MachineError.
    explicit Symbols(const std::string& elf_path);
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    uint32_t at(const std::string& name) const;  // throws MachineError when missing
    uint32_t size(const std::string& name) const;  // the object's size; throws MachineError when missing
  private:
    std::map<std::string, uint32_t> values_, sizes_;
};

// One call of an interrupt vector, from the first instruction of the
// handler the vector held to the return to the interrupted code.
struct InterruptSample {
    int vector;
    uint16_t ax;  // at entry
    uint8_t scan_code;  // the keyboard controller's data at entry
    uint64_t instructions;
    bool nested;  // another hardware interrupt came in between
};

// Where KOVA.COM's pop-up lies in memory, from its ELF file.
struct PopupSymbols {
    uint16_t segment = 0;  // the resident program's segment (its PSP)
    uint16_t entry = 0;  // EditorPopupEntry, the far entry of the pop-up
    uint16_t key_wait = 0;  // ReadKeyWord, the editor's wait for a key
    uint16_t stack_top_cell = 0;  // the registered StackTop of slot 1 in the pop-up table
    uint16_t stack_bottom = 0;
    uint16_t busy_bits = 0;  // ManagerState's BusyBits, the watched services in progress
};

// A pop-up that started at a moment it must not have.
struct UnsafeStart {
    std::string what;
    uint64_t at;  // instructions since boot
};

class Probe {
  public:
    explicit Probe(Machine& m);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // ---- costs of interrupts: every call of the vectors named is sampled
    void sample_vectors(std::vector<int> vectors);
    std::vector<InterruptSample> take_samples();

    // ---- the pop-up
    void watch_popup(const PopupSymbols& s);
    PopupSymbols popup_symbols() const { return pop_; }
    bool popup_active() const { return popup_depth_ > 0; }
    unsigned popups_started() const { return popups_; }
    unsigned popups_ended() const { return popups_ended_; }
    unsigned key_waits() const { return key_waits_; }  // entries of the key wait
    std::vector<UnsafeStart> unsafe_starts() const { return unsafe_; }
    // The deepest use of the pop-up stack below its registered top, in bytes.
    unsigned deepest_stack() const { return deepest_; }

    // Instructions from the last hot key (the keyboard interrupt that took
    // scan code 19h with Ctrl and Right Shift held) to the last pop-up start
    // and to the first key wait after it, and the timer ticks between the
    // hot key and the start.
    uint64_t hotkey_to_start() const { return start_at_ - hotkey_at_; }
    uint64_t hotkey_to_key_wait() const { return first_wait_at_ - hotkey_at_; }
    uint64_t start_to_key_wait() const { return first_wait_at_ - start_at_; }
    unsigned ticks_to_start() const { return unsigned(start_ticks_ - hotkey_ticks_); }
    // Of those, the ticks that came while a watched service was busy, when
    // the pop-up had to wait for a later one.
    unsigned busy_ticks_to_start() const { return unsigned(start_busy_ - hotkey_busy_); }

    // The work of the last key in the window: from the return of the key
    // wait to its next entry, without the instructions of hardware
    // interrupts taken meanwhile.
    struct KeyWork {
        uint64_t instructions = 0, cells = 0, dac = 0;
    };
    KeyWork last_key_work() const { return key_work_; }

    // Called at the first instruction of the pop-up and after its return.
    std::function<void()> on_popup_start, on_popup_end;

  private:
    struct Frame {
        int kind;  // vector for samples / watched services; -1 pop-up; -2 key wait; -3 INT 28h; -4 hardware
        uint32_t ret;  // linear return address
        uint32_t sp_after;  // linear SS:SP after the return
        uint64_t start;
        uint64_t hw_at_start;
        uint16_t ax;
        uint8_t scan;
    };
    void step(Machine& m);
    void returned(const Frame& f, Machine& m);

    Machine& m_;
    std::vector<Frame> frames_;
    std::vector<int> sampled_;
    std::vector<InterruptSample> samples_;
    std::array<uint32_t, 256> rom_entry_{};
    bool watching_ = false;
    PopupSymbols pop_;
    uint64_t last_hw_ = 0;
    unsigned popup_depth_ = 0, popups_ = 0, popups_ended_ = 0, key_waits_ = 0;
    std::vector<UnsafeStart> unsafe_;
    unsigned deepest_ = 0;
    uint16_t registered_top_ = 0;
    int hw_depth_ = 0, popup_hw_base_ = 0;
    uint64_t isr_instructions_ = 0;
    uint64_t hotkey_at_ = 0, start_at_ = 0, first_wait_at_ = 0;
    uint64_t ticks_ = 0, hotkey_ticks_ = 0, start_ticks_ = 0;
    uint64_t busy_ticks_ = 0, hotkey_busy_ = 0, start_busy_ = 0;
    bool first_wait_pending_ = false;
    bool key_work_open_ = false;
    uint64_t kw_instr_ = 0, kw_isr_ = 0, kw_cells_ = 0, kw_dac_ = 0;
    KeyWork key_work_;
};

// The symbols of KOVA.COM's pop-up, from its ELF file, for the copy loaded
// at `segment`.
PopupSymbols popup_symbols(const Symbols& elf, uint16_t segment);

// Presses keys named as in the scenarios (`key`), with the same pauses.
void press_keys(Machine& m, const std::string& names);

// Puts a key word straight into the BIOS keyboard buffer (false when full).
bool put_key_word(Machine& m, uint16_t word);

}  // namespace kovapc
