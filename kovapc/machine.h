// kovapc: an emulated IBM-compatible PC with a VGA (or an older adapter), a
// small DOS and a DOS prompt, on which DOS .COM programs run, keys are typed
// and what a user would see is read back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovapc/kbc.h"
#include "kovapc/pic.h"
#include "kovapc/pit.h"
#include "kovapc/vga.h"

struct x86emu_s;

namespace kovapc {

enum class Adapter { Vga, Ega, Mcga, Cga, Mono };
enum class RomSignature { None, Compaq, Zenith };
enum class Foreground { Prompt, App, AppExt, Disk, Graphics, Program };

// One timer tick (IRQ0) every this many instructions of emulated time.
constexpr uint64_t kTickInstructions = 20000;
// Instructions a `run` may take before it counts as hung.
constexpr uint64_t kRunLimit = 200000000;

struct MachineOptions {
    uint16_t dos_version = 0x0500;  // major in the high byte, minor in the low byte
    Adapter adapter = Adapter::Vga;
    int mode = 3;  // video mode at boot
    int rows = 25;  // 25, 28, 43 or 50 text rows at boot
    RomSignature rom = RomSignature::None;
    int indos_offset = -1;  // offset of InDOS in DOS's segment; -1: the version's usual place
    unsigned disk_ticks = 1;  // timer ticks one INT 13h/25h/26h call takes
    unsigned memory_kb = 640;  // conventional memory, as INT 12h reports it
    bool empty_floppy = false;  // A: and B: are empty drives: a file there is a critical error
    bool drive_read_only = false;  // C: is write-protected: every write is a critical error
    // C:'s diskette was taken out after DOS read it: reads come from DOS's
    // buffers, every write is a critical error "general failure"
    bool drive_gone = false;
    long drive_free = -1;  // bytes that can still be written to C:; -1 for no limit
    // The VGA BIOS reads a palette register (1007h) as QEMU's does, through
    // the ports, resetting the attribute flip-flop at 3DAh in every mode.
    bool qemu_vgabios = false;
    // DOS looks for a Ctrl-C through INT 16h function 11h on entry to every
    // function that counts in InDOS, as FreeDOS's kernel does.
    bool dos_break_look = false;
};

// A failure of the machine or of a request to it (a hung program, a missing
// file, an impossible option).
class MachineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ProgramResult {
    bool resident = false;  // ended with DOS function 31h (or INT 27h)
    int code = 0;  // exit code
    unsigned paragraphs = 0;  // paragraphs kept when resident
};

struct MemoryBlock {
    uint16_t segment;  // of the MCB itself
    uint16_t paragraphs;
    uint16_t owner;  // PSP segment, 0 for a free block
    std::string name;  // the name at MCB+8 of an owned block
};

struct DosCall {
    uint16_t ax, bx, psp;
    uint8_t crit;
};

struct Cell {
    uint8_t ch, attr;
};

// The processor's registers, for the probes of the benchmarks and stress tests.
struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, eflags;
    uint16_t cs, ss, ds, es, fs, gs;
};

class Machine {
  public:
    explicit Machine(const MachineOptions& options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineOptions& options() const { return options_; }

    // ---- time
    // Lets `cycles` instructions of emulated time pass (a halted processor
    // spends them waiting).
    void run(uint64_t cycles);
    void wait_ticks(uint64_t ticks) { run(ticks * kTickInstructions); }
    uint64_t clock() const { return clock_; }
    uint64_t instructions() const;  // executed since boot

    // ---- programs
    // Folders in which program names typed at the prompt are looked for.
    void set_search_path(std::vector<std::string> folders) { search_path_ = std::move(folders); }
    // Starts a .COM program from the prompt (typed as `command`, loaded from
    // `host_path`) and runs it until it ends.
    ProgramResult run_program(const std::string& host_path, const std::string& tail = "", uint64_t limit = kRunLimit);
    // Types the command of a .COM program at the prompt and returns at once;
    // program_done() tells when it has ended (its result: last_result()).
    void start_program(const std::string& host_path, const std::string& tail = "");
    bool program_done() const { return program_done_; }
    const ProgramResult& last_result() const { return last_result_; }
    // Runs until the started program has ended or `limit` instructions passed.
    bool run_until_program_done(uint64_t limit) {
        return run_until([&] { return program_done_; }, limit);
    }
    void set_foreground(Foreground f);
    // Starts a .COM program from the prompt and leaves it running in the
    // foreground; it is ended like the built-in ones, by the key word FFFFh.
    void start_foreground_program(const std::string& host_path, const std::string& tail);
    Foreground foreground() const { return foreground_; }
    std::vector<uint16_t> take_received();
    // A resident program with a SideKick signature in front of its INT 08h
    // handler; `wrap` puts the entry at offset 0002h.
    void install_sidekick(bool wrap);
    // A resident program that passes INT `vector` on.
    void install_hook(uint8_t vector);
    bool at_prompt() const { return at_prompt_; }
    // How long the machine waits for the prompt to come back, or for a
    // built-in program, before it fails.
    uint64_t wait_limit = kRunLimit;

    // ---- keyboard
    // Delivers one scan code through the keyboard controller and lets the
    // machine run until the BIOS took it plus `after` instructions.
    void scan_code(uint8_t code, uint64_t after);
    uint64_t key_hold = 5000;  // between the events of one key or chord
    uint64_t key_after = 20000;  // after the last event of a key

    // ---- inspection
    uint8_t peek8(uint32_t linear) const { return mem_[linear & 0xFFFFF]; }
    uint16_t peek16(uint32_t linear) const { return peek8(linear) | peek8(linear + 1) << 8; }
    void poke8(uint32_t linear, uint8_t v) { mem_[linear & 0xFFFFF] = v; }
    void poke16(uint32_t linear, uint16_t v) {
        poke8(linear, v & 0xFF);
        poke8(linear + 1, v >> 8);
    }
    uint8_t* memory() { return mem_.data(); }

    int video_mode() const { return peek8(0x449); }
    bool text_mode() const;
    int columns() const;
    int rows() const;
    uint32_t page_base() const;  // linear address of the active page
    Cell cell(int row, int col) const;  // 0-based
    std::vector<std::string> screen_text() const;  // UTF-8, one string per row
    uint8_t palette_register(int i) const { return vga_.palette[i & 15]; }
    // The attribute controller's overscan register (the border) and whether
    // the attribute's top bit blinks (else it selects bright backgrounds).
    uint8_t overscan_register() const { return vga_.overscan; }
    bool text_blinks() const { return !adapter_is(Adapter::Vga) || vga_.blink(); }
    // The background colour of an attribute as the screen shows it.
    int background(uint8_t attr) const { return text_blinks() ? (attr >> 4) & 7 : attr >> 4; }
    Rgb dac(int i) const;  // 6-bit components
    Rgb shown_colour(int attribute_colour) const;  // what the screen shows for colour 0..15
    // False while the attribute controller's palette is open to the
    // processor: a VGA then shows only the overscan colour.
    bool picture_on() const { return !adapter_is(Adapter::Vga) || vga_.picture_on(); }
    uint32_t vector(int n) const { return peek16(n * 4) | uint32_t(peek16(n * 4 + 2)) << 16; }
    std::vector<MemoryBlock> memory_blocks() const;
    unsigned largest_free_block() const;
    unsigned beeps() const { return bells_ + pit_.tones(); }
    uint16_t tone_divisor() const { return pit_.tone_divisor(); }
    bool tone_on() const { return pit_.tone_on(); }
    uint64_t take_retrace_reads();
    uint64_t take_interrupt_count(int n);
    std::vector<DosCall> take_dos_calls();
    int cursor_row() const;  // 0-based, from the CRT controller
    int cursor_col() const;
    uint16_t cursor_shape() const { return uint16_t(vga_.crtc[0x0A] << 8 | vga_.crtc[0x0B]); }
    uint8_t shift_state() const { return peek8(0x417); }
    uint32_t ticks() const { return peek16(0x46C) | uint32_t(peek16(0x46E)) << 16; }
    uint16_t indos_segment() const { return kDosSegment; }
    uint16_t indos_offset() const { return indos_off_; }
    uint16_t crit_offset() const { return crit_off_; }
    uint16_t current_psp() const { return current_psp_; }
    // Every interrupt taken is written to `trace_out` while it is set.
    std::ostream* trace_out = nullptr;
    // The processor's registers as one line (for messages and `regs`).
    std::string registers() const;
    uint16_t shell_psp() const { return shell_psp_; }
    // Sets NAME=VALUE in the shell's environment as SET does (the name in
    // upper case; an empty value removes the variable); programs started
    // later get a copy. A block too small for it is replaced by a larger
    // one. False without the memory for it.
    bool set_variable(const std::string& name, const std::string& value);

    // ---- files on drive C: (full upper-case DOS paths, "C:\\NAME.EXT")
    // Puts a file there (its folders come with it); false for a path DOS
    // would not take.
    bool put_file(const std::string& dos_path, std::vector<uint8_t> bytes);
    // The file's bytes; false when there is none.
    bool get_file(const std::string& dos_path, std::vector<uint8_t>* bytes) const;
    std::vector<std::string> file_names() const;
    bool delete_file(const std::string& dos_path);
    // Gives a file the read-only attribute: DOS then refuses to delete it,
    // to create it anew or to open it for writing (error 5).
    bool make_read_only(const std::string& dos_path);
    // A character device by that name from now on (IOCTL word 80C0h), as a
    // device driver loaded after boot adds one.
    void add_device(const std::string& name);
    // The full path DOS would use for `path` (drive C:, current folder the root).
    static std::string full_dos_path(const std::string& path);

    // ---- probes (kovapc bench, the stress tests)
    // Called before every instruction, with CS:IP at that instruction (also
    // the first one of an interrupt handler just entered), while set.
    void set_instruction_hook(std::function<void(Machine&)> hook) { hook_ = std::move(hook); }
    Registers cpu() const;
    uint64_t hardware_interrupts() const { return hw_interrupts_; }  // delivered since boot
    uint64_t video_cell_writes() const { return video_cell_writes_; }  // stores into the active text page, in cells
    uint64_t dac_register_writes() const { return vga_.dac_register_writes; }  // through port 3C9h or the video BIOS
    uint8_t keyboard_data() const { return kbc_.data(); }  // the last scan code given to the controller

    // ---- internals used by the processor callbacks
    unsigned memio(x86emu_s* e, uint32_t addr, uint32_t* val, unsigned type);
    static unsigned memio_entry(x86emu_s* e, uint32_t addr, uint32_t* val, unsigned type);
    int code_check(x86emu_s* e);
    int interrupt(x86emu_s* e, uint8_t num, unsigned type);

    static constexpr uint16_t kDosSegment = 0x0070;
    static constexpr uint16_t kDosParagraphs = 0x200;
    static constexpr uint16_t kRomSegment = 0xF000;

  private:
    // processor
    void boot();
    void run_chunk(uint64_t n);
    bool run_until(const std::function<bool()>& done, uint64_t limit, uint64_t slice = kTickInstructions);
    uint64_t now(x86emu_s* e) const;
    void deliver_interrupts(x86emu_s* e);
    void fix_pushf(x86emu_s* e);
    void note_rep(x86emu_s* e);
    void check_rep32(x86emu_s* e, uint8_t op, uint8_t rep_kind, uint8_t seg, bool o32);
    int host_would_trap(x86emu_s* e, uint32_t at);
    void cpu_fault(x86emu_s* e, int vector);
    void push16(x86emu_s* e, uint16_t v);
    uint16_t pop16(x86emu_s* e);
    void set_cs_ip(x86emu_s* e, uint16_t cs, uint16_t ip);
    void set_seg(x86emu_s* e, int index, uint16_t v);
    uint16_t stacked_flags(x86emu_s* e, int depth = 0);
    void set_stacked_flags(x86emu_s* e, uint16_t mask, uint16_t value, int depth = 0);
    void stop(x86emu_s* e);
    void fail(const std::string& why);

    // the I/O bus
    void route(std::initializer_list<uint16_t> ports, PortDevice* device);
    uint32_t port_in(x86emu_s* e, uint16_t port, unsigned size);
    void port_out(x86emu_s* e, uint16_t port, uint32_t val, unsigned size);
    uint8_t in8(x86emu_s* e, uint16_t port);
    void out8(x86emu_s* e, uint16_t port, uint8_t v);
    void raise_irq(int irq) { pic_.raise(irq); }
    void trap(x86emu_s* e, int id);

    // BIOS (bios.cpp, video_bios.cpp, keyboard_bios.cpp)
    void bios_init();
    void small_service(x86emu_s* e, int id);
    void video_init();
    void video_service(x86emu_s* e);
    void set_mode(int mode, bool clear);
    uint8_t qemu_palette_read(uint8_t index);
    void set_text_rows(int rows);
    void teletype(uint8_t ch, int page);
    void scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr, int page);
    void set_cursor(int page, int row, int col);
    void sync_crtc_cursor();
    void load_dac_text();
    void load_dac_256();
    void keyboard_irq(x86emu_s* e);
    bool key_service(x86emu_s* e);
    bool key_read(x86emu_s* e);
    bool buffer_put(uint16_t word);
    bool buffer_get(uint16_t* word, bool remove);
    bool adapter_is(Adapter a) const { return options_.adapter == a; }
    bool ega_or_better() const;

    // DOS (dos.cpp)
    void dos_init();
    void dos_service(x86emu_s* e);
    void dos_exit(x86emu_s* e, bool flags);
    void critical_error(x86emu_s* e, int step);
    // A Ctrl-C for DOS to serve: the BIOS's break flag (0040:0071h bit 7),
    // or a ^C or Ctrl-Break key word first in the BIOS's buffer.
    bool break_waiting();
    void serve_break(x86emu_s* e);
    void break_look(x86emu_s* e, bool begin);
    void terminate(x86emu_s* e, int code, int type, unsigned keep);
    uint16_t mcb_alloc(unsigned paras, uint16_t owner, unsigned* largest);
    bool mcb_free(uint16_t seg);
    bool mcb_resize(uint16_t seg, unsigned paras, unsigned* largest);
    void mcb_split(uint32_t a, uint8_t type, unsigned size, unsigned paras);
    void mcb_coalesce();
    // Loads and starts a .COM program as a child of the current one; the
    // message DOS refuses it with, or empty. `full` is its full path (for the
    // environment), `env_from` the environment to copy (0: the parent's).
    std::string exec(x86emu_s* e, const std::vector<uint8_t>& image, const std::string& name, const std::string& tail,
                     uint16_t return_cs, uint16_t return_ip, const std::string& full = "", uint16_t env_from = 0);
    // EXEC (function 4B00h) of a program on drive C:.
    void exec_service(x86emu_s* e);
    bool refuse(const std::string& message);
    void shell_exec(x86emu_s* e);
    void shell_done(x86emu_s* e);
    void inject(x86emu_s* e);
    void start_shell();
    void type_line(const std::string& text);
    void start_builtin(const std::string& command);
    void end_foreground();
    void write_psp(uint16_t psp, uint16_t end, uint16_t parent, uint16_t env_seg);
    void console_write(const std::string& s);

    MachineOptions options_;
    x86emu_s* emu_ = nullptr;
    // The processor state in force: the emulator works on a copy while it
    // runs, so callbacks see theirs.
    x86emu_s* live_ = nullptr;
    std::vector<uint8_t> mem_;
    std::array<uint16_t, 48> rom_entry_{};

    // time
    uint64_t clock_ = 0;
    uint64_t next_tick_ = kTickInstructions;
    uint64_t chunk_clock_ = 0;
    uint64_t chunk_tsc_ = 0;
    uint64_t tsc_at_boot_ = 0;
    bool stop_requested_ = false;
    std::string fault_;

    // the devices, and the table that routes ports 000h-3FFh to them
    Pic pic_;
    Pit pit_;
    Kbc kbc_;
    Vga vga_;
    std::array<PortDevice*, 0x400> ports_{};
    unsigned bells_ = 0;  // BIOS teletype of 07h
    bool halted_ = false;  // after HLT, until an interrupt is taken
    uint8_t last_opcode_ = 0;
    uint32_t last_linear_ = 0;
    // A REP string instruction counts one instruction per repetition; the
    // emulator runs it as one.
    bool rep_pending_ = false, rep_addr32_ = false;
    uint32_t rep_count_ = 0;
    uint64_t rep_extra_ = 0, chunk_rep_extra_ = 0;

    // counters
    std::array<uint64_t, 256> int_count_{};
    std::function<void(Machine&)> hook_;
    uint64_t hw_interrupts_ = 0;
    uint64_t video_cell_writes_ = 0;
    void count_video_write(uint32_t addr, unsigned bytes);
    std::vector<DosCall> dos_calls_;

    // DOS
    uint16_t indos_off_ = 0, crit_off_ = 0;
    bool has_indos_ = true;
    uint16_t current_psp_ = 0, shell_psp_ = 0;
    uint16_t first_mcb_ = 0;
    uint16_t dta_seg_ = 0, dta_off_ = 0;
    uint8_t break_check_ = 0;
    uint16_t last_exit_ = 0;
    uint8_t alloc_strategy_ = 0;
    uint8_t crit_drive_ = 0, crit_action_ = 0;
    uint8_t crit_code_ = 2, crit_area_ = 0;  // INT 24h error code (DI) and AH bits of the error in progress
    unsigned crit_retries_ = 0;

    // files (files.cpp)
    struct OpenFile {
        std::string path;
        uint32_t pos = 0;
        uint16_t device = 0;  // a character device: its IOCTL information word (bit 7 set)
    };
    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<uint8_t, OpenFile> open_files_;
    std::vector<std::string> added_devices_;
    std::set<std::string> read_only_;  // files with the read-only attribute
    uint16_t device_word(const std::string& full) const;  // by the number a handle's JFT entry holds
    // Handles the file functions of INT 21h; false for any other function.
    int file_service(x86emu_s* e);  // 0: not a file function; 1: done; 2: a critical error runs
    void close_process_files(uint16_t psp);

    // prompt and foreground
    std::vector<std::string> search_path_;
    bool at_prompt_ = false;
    std::string inject_line_;
    bool inject_pending_ = false;
    std::string exec_host_path_;
    std::vector<uint8_t> exec_image_;
    bool exec_loaded_ = false;  // exec_image_ holds the program typed next
    std::string refusal_;  // why DOS did not load the last program
    bool program_done_ = false;
    ProgramResult last_result_;
    Foreground foreground_ = Foreground::Prompt;
    bool app_ready_ = false;
    bool quit_requested_ = false;
    std::vector<uint16_t> received_;
    uint8_t hook_vector_ = 0;
    bool sidekick_wrap_ = false;
};

// CP437 character code to UTF-8.
const char* cp437_utf8(uint8_t ch);

}  // namespace kovapc
