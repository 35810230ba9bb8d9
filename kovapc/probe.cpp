// The probes of kovapc bench and of the stress tests (kovapc/probe.h).
#include "kovapc/probe.h"
#include "kovapc/script.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kovapc {

// ------------------------------------------------------------ symbols

Symbols::Symbols(const std::string& elf_path) {
    std::ifstream f(elf_path, std::ios::binary);
    if (!f) throw MachineError("cannot read " + elf_path);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto bad = [&] { return MachineError(elf_path + ": not an ELF32 file with symbols"); };
    if (d.size() < sizeof(Elf32_Ehdr) || std::memcmp(d.data(), ELFMAG, SELFMAG) || d[EI_CLASS] != ELFCLASS32)
        throw bad();
    Elf32_Ehdr eh;
    std::memcpy(&eh, d.data(), sizeof eh);
    auto section = [&](unsigned i) {
        Elf32_Shdr sh;
        size_t at = eh.e_shoff + size_t(i) * eh.e_shentsize;
        if (at + sizeof sh > d.size()) throw bad();
        std::memcpy(&sh, &d[at], sizeof sh);
        return sh;
    };
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf32_Shdr sh = section(i);
        if (sh.sh_type != SHT_SYMTAB) continue;
        Elf32_Shdr strtab = section(sh.sh_link);
        for (size_t at = sh.sh_offset; at + sizeof(Elf32_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf32_Sym)) {
            if (at + sizeof(Elf32_Sym) > d.size()) throw bad();
            Elf32_Sym s;
            std::memcpy(&s, &d[at], sizeof s);
            size_t name = strtab.sh_offset + s.st_name;
            if (!s.st_name || name >= d.size()) continue;
            std::string n(reinterpret_cast<const char*>(&d[name]),
                          strnlen(reinterpret_cast<const char*>(&d[name]), d.size() - name));
            values_.emplace(n, s.st_value);
            sizes_.emplace(n, s.st_size);
        }
    }
    if (values_.empty()) throw bad();
}

uint32_t Symbols::size(const std::string& name) const {
    auto it = sizes_.find(name);
    if (it == sizes_.end()) throw MachineError("symbol not found: " + name);
    return it->second;
}

uint32_t Symbols::at(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw MachineError("symbol not found: " + name);
    return it->second;
}

PopupSymbols popup_symbols(const Symbols& elf, uint16_t segment) {
    PopupSymbols s;
    s.segment = segment;
    s.entry = uint16_t(elf.at("EditorPopupEntry"));
    s.key_wait = uint16_t(elf.at("ReadKeyWord"));
    s.stack_top_cell = uint16_t(elf.at("PopupTable") + elf.at("PopupTableRecord_StackTop"));
    s.stack_bottom = uint16_t(elf.at("__stack_bottom"));
    s.busy_bits = uint16_t(elf.at("ManagerState") + elf.at("ManagerStateRecord_BusyBits"));
    return s;
}

bool put_key_word(Machine& m, uint16_t word) {
    uint16_t head = m.peek16(0x41A), tail = m.peek16(0x41C);
    uint16_t next = uint16_t(tail + 2);
    if (next >= 0x3E) next = 0x1E;
    if (next == head) return false;
    m.poke16(0x400u + tail, word);
    m.poke16(0x41C, next);
    return true;
}

void press_keys(Machine& m, const std::string& names) {
    std::istringstream in(names);
    std::string name;
    while (in >> name) {
        std::vector<std::vector<uint8_t>> events;
        if (!key_events(name, &events)) throw MachineError("unknown key: " + name);
        for (size_t i = 0; i < events.size(); ++i)
            for (size_t j = 0; j < events[i].size(); ++j)
                m.scan_code(events[i][j], j + 1 < events[i].size() ? 0
                                          : i + 1 == events.size() ? m.key_after
                                                                   : m.key_hold);
    }
}

// ------------------------------------------------------------ the probe

namespace {

enum Kind { kPopup = -1, kKeyWait = -2, kIdle = -3, kHardware = -4, kWatched = 0x100 };

// The ROM entry points of the services no pop-up may interrupt.
constexpr struct {
    int vector;
    uint16_t offset;
} kWatchedServices[] = {{0x05, 0xFF54}, {0x10, 0xF065}, {0x13, 0xEC59}, {0x14, 0xE739},
                        {0x16, 0xE82E}, {0x17, 0xEFD2}, {0x25, 0xD010}, {0x26, 0xD014}};

uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) * 16 + off) & 0xFFFFF; }
uint32_t vector_linear(const Machine& m, int n) {
    uint32_t v = m.vector(n);
    return linear(uint16_t(v >> 16), uint16_t(v));
}

}  // namespace

Probe::Probe(Machine& m) : m_(m), last_hw_(m.hardware_interrupts()) {
    m_.set_instruction_hook([this](Machine& mm) { step(mm); });
}

Probe::~Probe() { m_.set_instruction_hook(nullptr); }

void Probe::sample_vectors(std::vector<int> vectors) { sampled_ = std::move(vectors); }

std::vector<InterruptSample> Probe::take_samples() {
    std::vector<InterruptSample> v;
    v.swap(samples_);
    return v;
}

void Probe::watch_popup(const PopupSymbols& s) {
    pop_ = s;
    watching_ = true;
}

void Probe::step(Machine& m) {
    const Registers r = m.cpu();
    const uint16_t ip = uint16_t(r.eip), sp = uint16_t(r.esp);
    const uint32_t lin = linear(r.cs, ip), stack = linear(r.ss, sp);
    const uint64_t now = m.instructions();

    // Returns: a frame ends when its return address is reached with its
    // caller's stack.
    for (size_t i = frames_.size(); i-- > 0;) {
        if (frames_[i].ret == lin && frames_[i].sp_after == stack) {
            // Handlers that pass the caller's frame on share it.
            while (i > 0 && frames_[i - 1].ret == lin && frames_[i - 1].sp_after == stack) --i;
            std::vector<Frame> done(frames_.begin() + long(i), frames_.end());
            frames_.resize(i);
            for (size_t j = done.size(); j-- > 0;) returned(done[j], m);
            break;
        }
    }
    if (frames_.size() > 256) frames_.erase(frames_.begin(), frames_.begin() + 128);  // never returned

    auto push = [&](int kind, uint32_t ret, uint32_t after) {
        frames_.push_back(Frame{kind, ret, after, now, m.hardware_interrupts(), uint16_t(r.eax), m.keyboard_data()});
    };
    auto interrupt_frame = [&](int kind, unsigned size) {
        push(kind, linear(m.peek16(stack + 2), m.peek16(stack)), linear(r.ss, uint16_t(sp + size)));
    };

    uint64_t hw = m.hardware_interrupts();
    if (hw != last_hw_) {
        last_hw_ = hw;
        interrupt_frame(kHardware, 6);
        ++hw_depth_;
        if (lin == vector_linear(m, 0x08)) {
            ++ticks_;
            if (watching_ && pop_.busy_bits && m.peek16(linear(pop_.segment, pop_.busy_bits))) ++busy_ticks_;
        }
        if (lin == vector_linear(m, 0x09) && m.keyboard_data() == 0x19 && (m.peek8(0x417) & 0x0F) == 0x05) {
            hotkey_at_ = now;
            hotkey_ticks_ = ticks_;
            hotkey_busy_ = busy_ticks_;
        }
    }
    for (int v : sampled_)
        if (lin == vector_linear(m, v)) interrupt_frame(v, v == 0x25 || v == 0x26 ? 4 : 6);
    if (watching_) {
        if (r.cs == Machine::kRomSegment)
            for (const auto& w : kWatchedServices)
                if (ip == w.offset) interrupt_frame(kWatched + w.vector, w.vector == 0x25 || w.vector == 0x26 ? 4 : 6);
        if (m.peek8(lin) == 0xCD && m.peek8(lin + 1) == 0x28) push(kIdle, (lin + 2) & 0xFFFFF, stack);
        if (r.cs == pop_.segment && ip == pop_.entry) {
            ++popups_;
            ++popup_depth_;
            bool idle = false;
            for (const Frame& f : frames_) {
                if (f.kind >= kWatched) {
                    char b[64];
                    std::snprintf(b, sizeof b, "INT %02Xh in progress", f.kind - kWatched);
                    unsafe_.push_back({b, now});
                }
                if (f.kind == kIdle) idle = true;
            }
            if (!idle && m.peek8(linear(m.indos_segment(), m.indos_offset())))
                unsafe_.push_back({"InDOS set outside INT 28h", now});
            // DOS calls INT 28h from its critical-error handler's key wait too.
            if (m.peek8(linear(m.indos_segment(), m.crit_offset())))
                unsafe_.push_back({"critical-error flag set", now});
            start_at_ = now;
            start_ticks_ = ticks_;
            start_busy_ = busy_ticks_;
            first_wait_pending_ = true;
            key_work_open_ = false;
            registered_top_ = m.peek16(linear(pop_.segment, pop_.stack_top_cell));
            popup_hw_base_ = hw_depth_;
            interrupt_frame(kPopup, 8);  // far return and the four-byte argument
            if (on_popup_start) on_popup_start();
        }
        if (r.cs == pop_.segment && ip == pop_.key_wait && popup_depth_) {
            ++key_waits_;
            if (first_wait_pending_) {
                first_wait_at_ = now;
                first_wait_pending_ = false;
            }
            if (key_work_open_) {
                key_work_ = KeyWork{now - kw_instr_ - (isr_instructions_ - kw_isr_), m.video_cell_writes() - kw_cells_,
                                    m.dac_register_writes() - kw_dac_};
                key_work_open_ = false;
            }
            push(kKeyWait, linear(pop_.segment, m.peek16(stack)), linear(r.ss, uint16_t(sp + 4)));
        }
        if (popup_depth_) {
            if (r.ss == pop_.segment && sp < registered_top_)
                deepest_ = std::max(deepest_, unsigned(registered_top_ - sp));
            if (hw_depth_ > popup_hw_base_) ++isr_instructions_;
        }
    }
}

void Probe::returned(const Frame& f, Machine& m) {
    const uint64_t now = m.instructions();
    switch (f.kind) {
    case kHardware: --hw_depth_; break;
    case kPopup:
        if (popup_depth_) --popup_depth_;
        ++popups_ended_;
        key_work_open_ = false;
        if (on_popup_end) on_popup_end();
        break;
    case kKeyWait:
        key_work_open_ = true;
        kw_instr_ = now;
        kw_isr_ = isr_instructions_;
        kw_cells_ = m.video_cell_writes();
        kw_dac_ = m.dac_register_writes();
        break;
    case kIdle: break;
    default:
        if (f.kind >= 0 && f.kind < 256)
            samples_.push_back(
                InterruptSample{f.kind, f.ax, f.scan, now - f.start, m.hardware_interrupts() != f.hw_at_start});
        break;
    }
}

}  // namespace kovapc
