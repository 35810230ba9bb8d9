// The processor loop, memory, the I/O bus and the traps of the emulated PC;
// the devices on the bus are a file each (pic, pit, kbc, vga).
#include "kovapc/machine.h"

#include <x86emu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "kovapc/images.h"
#include "kovapc/traps.h"

namespace kovapc {

namespace {

Machine* owner(x86emu_t* e) { return static_cast<Machine*>(e->_private); }

int code_cb(x86emu_t* e) { return owner(e)->code_check(e); }
int intr_cb(x86emu_t* e, u8 num, unsigned type) { return owner(e)->interrupt(e, num, type); }

constexpr uint16_t kTrapPort = 0xE0;

}  // namespace

Machine::Machine(const MachineOptions& options)
    : options_(options), mem_(0x100000, 0), vga_(options.adapter == Adapter::Mono, &mem_[0x449]) {
    route({0x20, 0x21}, &pic_);
    route({0x40, 0x41, 0x42, 0x43, 0x61}, &pit_);
    route({0x60, 0x64}, &kbc_);
    route({0x3B4, 0x3B5, 0x3BA, 0x3C0, 0x3C1, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CC, 0x3D4, 0x3D5, 0x3DA}, &vga_);
    emu_ = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    emu_->_private = this;
    live_ = emu_;
    x86emu_set_memio_handler(emu_, &Machine::memio_entry);
    x86emu_set_code_handler(emu_, code_cb);
    x86emu_set_intr_handler(emu_, intr_cb);
    try {
        boot();
    } catch (...) {  // a machine that cannot boot (a bad option) gives its processor back
        x86emu_done(emu_);
        throw;
    }
}

Machine::~Machine() { x86emu_done(emu_); }

uint64_t Machine::instructions() const { return live_->x86.R_TSC - tsc_at_boot_ + rep_extra_; }

void Machine::fail(const std::string& why) { throw MachineError(why); }

std::string Machine::registers() const {
    const auto& r = live_->x86;
    char b[256];
    std::snprintf(b, sizeof b,
                  "CS:IP=%04X:%04X SS:SP=%04X:%04X AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X "
                  "DS=%04X ES=%04X FL=%04X",
                  r.R_CS, r.R_IP, r.R_SS, r.R_SP, r.R_AX, r.R_BX, r.R_CX, r.R_DX, r.R_SI, r.R_DI, r.R_BP, r.R_DS,
                  r.R_ES, unsigned(r.R_EFLG & 0xFFFF));
    return b;
}

// ------------------------------------------------------------ boot

void Machine::boot() {
    const MachineOptions& o = options_;
    if (o.dos_version < 0x0100) fail("DOS version below 1.00");
    if (o.rows != 25 && o.rows != 28 && o.rows != 43 && o.rows != 50) fail("rows must be 25, 28, 43 or 50");
    if (o.memory_kb < 32 || o.memory_kb > 640) fail("memory must be 32 to 640 KB");

    // ROM
    if (kBiosImage.size > 0x10000) fail("ROM image too large");
    std::memcpy(&mem_[kRomSegment * 16], kBiosImage.data, kBiosImage.size);
    unsigned entries = kBiosImage.data[0] | kBiosImage.data[1] << 8;
    if (entries != R_COUNT) fail("ROM entry table does not match the bench");
    for (unsigned i = 0; i < entries; ++i) rom_entry_[i] = kBiosImage.data[2 + 2 * i] | kBiosImage.data[3 + 2 * i] << 8;
    if (o.rom == RomSignature::Compaq) std::memcpy(&mem_[0xFFFEA], "COMPAQ", 6);
    if (o.rom == RomSignature::Zenith) std::memcpy(&mem_[0xFB000], "Zenith", 6);

    // Vector table: the ROM's handlers; the rest of the low vectors lead to
    // an IRET, vectors 80h and above are 0000:0000.
    auto setv = [&](int n, RomEntry r) {
        poke16(n * 4, rom_entry_[r]);
        poke16(n * 4 + 2, kRomSegment);
    };
    for (int n = 0; n < 0x80; ++n) setv(n, R_IRET);
    for (int n = 0x0A; n <= 0x0F; ++n) setv(n, R_IRQ_MASTER);
    for (int n = 0x70; n <= 0x77; ++n) setv(n, R_IRQ_SLAVE);
    setv(0x00, R_INT00);
    setv(0x06, R_INT06);
    setv(0x05, R_INT05);
    setv(0x08, R_INT08);
    setv(0x09, R_INT09);
    setv(0x10, R_INT10);
    setv(0x11, R_INT11);
    setv(0x12, R_INT12);
    setv(0x13, R_INT13);
    setv(0x14, R_INT14);
    setv(0x15, R_INT15);
    setv(0x16, R_INT16);
    setv(0x17, R_INT17);
    setv(0x1A, R_INT1A);
    setv(0x20, R_INT20);
    setv(0x21, options_.dos_break_look ? R_INT21_LOOK : R_INT21);
    setv(0x23, R_INT23);
    setv(0x24, R_INT24);
    setv(0x25, R_INT25);
    setv(0x26, R_INT26);
    setv(0x27, R_INT27);
    setv(0x28, R_INT28);
    setv(0x29, R_INT29);
    setv(0x2F, R_INT2F);
    // The parameter-table vectors hold data pointers, not code.
    for (int n : {0x1D, 0x1E, 0x1F, 0x41, 0x43, 0x46}) {
        poke16(n * 4, 0);
        poke16(n * 4 + 2, 0);
    }

    // CPU
    emu_->x86.R_EFLG = 0x0002;
    for (int s = 0; s < 6; ++s) set_seg(emu_, s, 0);
    tsc_at_boot_ = emu_->x86.R_TSC;

    bios_init();
    dos_init();
    start_shell();
    // Let the shell reach its prompt.
    if (!run_until([&] { return at_prompt_; }, 2000000)) fail("the shell did not reach its prompt");
}

// ------------------------------------------------------------ processor

void Machine::set_seg(x86emu_t* e, int index, uint16_t v) { x86emu_set_seg_register(e, e->x86.seg + index, v); }

void Machine::set_cs_ip(x86emu_t* e, uint16_t cs, uint16_t ip) {
    set_seg(e, R_CS_INDEX, cs);
    e->x86.R_EIP = ip;
}

void Machine::push16(x86emu_t* e, uint16_t v) {
    e->x86.R_SP = uint16_t(e->x86.R_SP - 2);
    poke16(e->x86.R_SS_BASE + e->x86.R_SP, v);
}

uint16_t Machine::pop16(x86emu_t* e) {
    uint16_t v = peek16(e->x86.R_SS_BASE + e->x86.R_SP);
    e->x86.R_SP = uint16_t(e->x86.R_SP + 2);
    return v;
}

// The flags word of the interrupt frame on top of the stack (depth: words
// pushed on top of the frame).
uint16_t Machine::stacked_flags(x86emu_t* e, int depth) {
    return peek16(e->x86.R_SS_BASE + uint16_t(e->x86.R_SP + 4 + 2 * depth));
}

void Machine::set_stacked_flags(x86emu_t* e, uint16_t mask, uint16_t value, int depth) {
    uint32_t a = e->x86.R_SS_BASE + uint16_t(e->x86.R_SP + 4 + 2 * depth);
    poke16(a, uint16_t((peek16(a) & ~mask) | (value & mask)));
}

void Machine::stop(x86emu_t* e) {
    stop_requested_ = true;
    x86emu_stop(e);
}

uint64_t Machine::now(x86emu_t* e) const {
    return chunk_clock_ + (e->x86.R_TSC - chunk_tsc_) + (rep_extra_ - chunk_rep_extra_);
}

void Machine::run_chunk(uint64_t n) {
    if (halted_) {
        // A halted processor waits for an interrupt it can take.
        if (pic_.deliverable() < 0) {
            clock_ += n;
            return;
        }
        halted_ = false;
        deliver_interrupts(emu_);
    }
    chunk_clock_ = clock_;
    chunk_tsc_ = emu_->x86.R_TSC;
    chunk_rep_extra_ = rep_extra_;
    emu_->max_instr = chunk_tsc_ + n;
    stop_requested_ = false;
    x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);
    live_ = emu_;
    uint64_t done = emu_->x86.R_TSC - chunk_tsc_ + (rep_extra_ - chunk_rep_extra_);
    clock_ += done;
    if (!fault_.empty()) {
        std::string f = fault_;
        fault_.clear();
        fail(f);
    }
    if ((emu_->x86.mode & _MODE_HALTED) && !stop_requested_) {
        if (!(emu_->x86.R_EFLG & F_IF)) fail("the processor halted with interrupts disabled (" + registers() + ")");
        halted_ = true;
        // The rest of the slice passes waiting.
        if (pic_.deliverable() < 0) clock_ = chunk_clock_ + n;
    }
}

void Machine::run(uint64_t cycles) {
    run_until([] { return false; }, cycles);
}

// Runs until `done` holds (checked after every slice and after every stop a
// trap asks for) or `limit` instructions of time have passed.
bool Machine::run_until(const std::function<bool()>& done, uint64_t limit, uint64_t slice) {
    uint64_t target = clock_ + limit;
    while (clock_ < target) {
        if (done()) return true;
        uint64_t until = std::min({target, next_tick_, clock_ + slice});
        if (until > clock_) run_chunk(until - clock_);
        while (clock_ >= next_tick_) {
            raise_irq(0);
            next_tick_ += kTickInstructions;
        }
    }
    return done();
}

namespace {
// Bytes that can start a REP string instruction (prefixes).
bool may_prefix_rep(uint8_t b) {
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
    }
}
}  // namespace

int Machine::code_check(x86emu_t* e) {
    live_ = e;
    if (rep_pending_) {
        uint32_t left = rep_addr32_ ? e->x86.R_ECX : e->x86.R_CX;
        uint32_t done = rep_count_ - left;
        if (done > 1) rep_extra_ += done - 1;
        rep_pending_ = false;
    }
    if (last_opcode_ == 0x9C || last_opcode_ == 0x66) fix_pushf(e);
    if (pic_.requested()) deliver_interrupts(e);
    uint32_t at = (e->x86.R_CS_BASE + e->x86.R_EIP) & 0xFFFFF;
    if (mem_[at] == 0xF7 || mem_[at] == 0xD4 || mem_[at] == 0xF0 || may_prefix_rep(mem_[at])) {
        int fault = host_would_trap(e, at);
        if (fault >= 0) cpu_fault(e, fault);
    }
    last_linear_ = (e->x86.R_CS_BASE + e->x86.R_EIP) & 0xFFFFF;
    last_opcode_ = mem_[last_linear_];
    if (may_prefix_rep(last_opcode_)) note_rep(e);
    if (hook_) hook_(*this);
    return 0;
}

// A division the emulator would do on the host, where it traps, about to
// run: an IDIV of DX:AX = 80000000h (EDX:EAX = 2^63 with a 66h prefix),
// for which no divisor gives a quotient that fits, and AAM 0. The processor
// raises a divide error (for IDIV with a LOCK prefix, which it does not
// take, an invalid opcode). The exception's vector, or -1 for none.
int Machine::host_would_trap(x86emu_t* e, uint32_t at) {
    bool wide = false, lock = false;
    for (int i = 0; i < 6; ++i) {
        uint8_t b = mem_[(at + i) & 0xFFFFF];
        if (b == 0x66) {
            wide = !wide;
        } else if (b == 0xF0) {
            lock = true;
        } else if (!may_prefix_rep(b)) {
            uint8_t modrm = mem_[(at + i + 1) & 0xFFFFF];
            if (b == 0xD4) return modrm == 0 ? 0 : -1;  // AAM imm8
            if (b != 0xF7 || ((modrm >> 3) & 7) != 7) return -1;
            bool most_negative =
                wide ? e->x86.R_EDX == 0x80000000u && e->x86.R_EAX == 0 : e->x86.R_DX == 0x8000 && e->x86.R_AX == 0;
            return !most_negative ? -1 : lock ? 6 : 0;
        }
    }
    return -1;
}

// A fault as a 386 raises it: through its vector, with the frame pointing
// at the faulting instruction itself.
void Machine::cpu_fault(x86emu_t* e, int vector) {
    ++int_count_[vector];
    if (trace_out) {
        char b[64];
        std::snprintf(b, sizeof b, "int %02X (fault) at %04X:%04X\n", vector, e->x86.R_CS, e->x86.R_IP);
        *trace_out << b;
    }
    push16(e, uint16_t(e->x86.R_EFLG));
    push16(e, e->x86.R_CS);
    push16(e, e->x86.R_IP);
    e->x86.R_EFLG &= ~(F_IF | F_TF);
    set_cs_ip(e, peek16(vector * 4 + 2), peek16(vector * 4));
}

// A REP string instruction about to run: the emulator runs all its
// repetitions as one instruction; note the count to add the others.
void Machine::note_rep(x86emu_t* e) {
    bool rep = false, a32 = false, o32 = false;
    uint8_t rep_kind = 0, seg = 0x3E;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = mem_[(last_linear_ + i) & 0xFFFFF];
        if (b == 0xF2 || b == 0xF3) {
            rep = true;
            rep_kind = b;
        } else if (b == 0x67) {
            a32 = !a32;
        } else if (b == 0x66) {
            o32 = !o32;
        } else if (may_prefix_rep(b)) {
            seg = b;
        } else {
            bool string_op = (b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF) || (b >= 0x6C && b <= 0x6F);
            if (rep && string_op) {
                rep_pending_ = true;
                rep_addr32_ = a32;
                rep_count_ = a32 ? e->x86.R_ECX : e->x86.R_CX;
                if (a32 && rep_count_ > 1) check_rep32(e, b, rep_kind, seg, o32);
            }
            return;
        }
    }
}

// A REP string instruction with 32-bit addresses runs until ECX is used up,
// but in real mode an offset beyond FFFFh is a general-protection fault; the
// emulator runs the repetitions on (billions of them, for a large ECX) as
// one instruction. Where the processor would fault first, the run ends with
// that fault, the instruction not run.
void Machine::check_rep32(x86emu_t* e, uint8_t op, uint8_t rep_kind, uint8_t seg, bool o32) {
    auto& r = e->x86;
    unsigned size = (op & 1) == 0 ? 1 : o32 ? 4 : 2;
    bool down = (r.R_EFLG & F_DF) != 0;
    bool uses_si =
        op == 0xA4 || op == 0xA5 || op == 0xA6 || op == 0xA7 || op == 0xAC || op == 0xAD || op == 0x6E || op == 0x6F;
    bool uses_di = !(op == 0xAC || op == 0xAD || op == 0x6E || op == 0x6F);
    // Repetitions that stay within the segment from this offset.
    auto room = [&](uint32_t off) -> uint64_t {
        if (uint64_t(off) + size - 1 > 0xFFFF) return 0;
        return down ? off / size + 1 : (0x10000 - off) / size;
    };
    uint64_t within = UINT64_MAX;
    if (uses_si) within = std::min(within, room(r.R_ESI));
    if (uses_di) within = std::min(within, room(r.R_EDI));
    if (rep_count_ <= within) return;
    bool compares = op == 0xA6 || op == 0xA7 || op == 0xAE || op == 0xAF;
    if (compares) {
        // REPE / REPNE may stop on the comparison before the fault.
        auto base = [&](uint8_t s) -> uint32_t {
            switch (s) {
            case 0x26: return uint32_t(r.R_ES) << 4;
            case 0x2E: return uint32_t(r.R_CS) << 4;
            case 0x36: return uint32_t(r.R_SS) << 4;
            case 0x64: return uint32_t(r.R_FS) << 4;
            case 0x65: return uint32_t(r.R_GS) << 4;
            default: return uint32_t(r.R_DS) << 4;
            }
        };
        auto value = [&](uint32_t linear) {
            uint32_t v = 0;
            for (unsigned k = 0; k < size; ++k) v |= uint32_t(peek8(linear + k)) << (8 * k);
            return v;
        };
        uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
        for (uint64_t i = 0; i < within; ++i) {
            int64_t step = down ? -int64_t(i * size) : int64_t(i * size);
            uint32_t b = value(uint32_t(int64_t(uint32_t(r.R_EDI)) + step) + (uint32_t(r.R_ES) << 4));
            uint32_t a = op >= 0xAE ? (r.R_EAX & mask) : value(uint32_t(int64_t(uint32_t(r.R_ESI)) + step) + base(seg));
            if ((a == b) != (rep_kind == 0xF3)) return;  // stops here, inside the segment
        }
    }
    char b[96];
    std::snprintf(b, sizeof b, "general protection fault (an offset beyond 64 KB) at %04X:%04X", r.R_CS, r.R_IP);
    fault_ = b;
    r.R_ECX = 0;  // the instruction does nothing before the run stops
    rep_pending_ = false;
    stop(e);
}

// The emulator's PUSHF leaves out the IOPL and NT bits, which a 386 in real
// mode keeps; a program tells a 386 from a 286 by them.
void Machine::fix_pushf(x86emu_t* e) {
    if (last_opcode_ == 0x66 && mem_[(last_linear_ + 1) & 0xFFFFF] != 0x9C) return;
    uint32_t a = e->x86.R_SS_BASE + e->x86.R_SP;
    poke16(a, uint16_t((peek16(a) & 0x8FFF) | (e->x86.R_EFLG & 0x7000)));
}

void Machine::deliver_interrupts(x86emu_t* e) {
    if (!(e->x86.R_EFLG & F_IF)) return;
    // The instruction after STI, MOV SS and POP SS runs before an interrupt.
    if (last_opcode_ == 0xFB || last_opcode_ == 0x8E || last_opcode_ == 0x17) return;
    int irq = pic_.deliverable();
    if (irq < 0) return;  // none, or one of higher priority is in service
    pic_.acknowledge(irq);
    int vec = 8 + irq;
    ++int_count_[vec];
    ++hw_interrupts_;
    if (trace_out) {
        char b[96];
        std::snprintf(b, sizeof b, "irq %d (int %02X) at %04X:%04X\n", irq, vec, e->x86.R_CS, e->x86.R_IP);
        *trace_out << b;
    }
    push16(e, uint16_t(e->x86.R_EFLG));
    push16(e, e->x86.R_CS);
    push16(e, e->x86.R_IP);
    e->x86.R_EFLG &= ~(F_IF | F_TF);
    set_cs_ip(e, peek16(vec * 4 + 2), peek16(vec * 4));
}

int Machine::interrupt(x86emu_t* e, uint8_t num, unsigned type) {
    if ((type & 0xFF) == INTR_TYPE_FAULT && (num == 0x0C || num == 0x0D)) {
        // In real mode these come from an offset beyond a segment's 64 KB;
        // on a PC they would land in the IRQ 4/5 handlers and loop there.
        char b[96];
        std::snprintf(b, sizeof b, "%s fault (an offset beyond 64 KB) at %04X:%04X",
                      num == 0x0C ? "stack" : "general protection", e->x86.saved_cs,
                      unsigned(e->x86.saved_eip & 0xFFFF));
        fault_ = b;
        stop(e);
        return 1;
    }
    ++int_count_[num];
    if (trace_out) {
        char b[96];
        std::snprintf(b, sizeof b, "int %02X AX=%04X BX=%04X from %04X:%04X psp=%04X\n", num, e->x86.R_AX, e->x86.R_BX,
                      e->x86.R_CS, e->x86.R_IP, current_psp_);
        *trace_out << b;
    }
    return 0;  // taken through the vector table
}

// ------------------------------------------------------------ memory and ports

// Reads (code fetches above all) take the short way; the rest goes to memio.
unsigned Machine::memio_entry(x86emu_t* e, uint32_t addr, uint32_t* val, unsigned type) {
    Machine* m = static_cast<Machine*>(e->_private);
    unsigned kind = type & ~0xFFu;
    if ((kind == X86EMU_MEMIO_X || kind == X86EMU_MEMIO_R) && addr < 0xFFFFC) {
        const uint8_t* p = m->mem_.data() + addr;
        switch (type & 0xFF) {
        case X86EMU_MEMIO_8:
        case X86EMU_MEMIO_8_NOPERM: *val = p[0]; return 0;
        case X86EMU_MEMIO_16: *val = uint32_t(p[0] | p[1] << 8); return 0;
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            *val = v;
            return 0;
        }
        }
    }
    return m->memio(e, addr, val, type);
}

unsigned Machine::memio(x86emu_t* e, uint32_t addr, uint32_t* val, unsigned type) {
    unsigned kind = type & ~0xFFu, size = type & 0xFF;
    if (kind == X86EMU_MEMIO_I) {
        *val = port_in(e, uint16_t(addr), size);
        return 0;
    }
    if (kind == X86EMU_MEMIO_O) {
        port_out(e, uint16_t(addr), *val, size);
        return 0;
    }
    unsigned bytes = size == X86EMU_MEMIO_16 ? 2 : size == X86EMU_MEMIO_32 ? 4 : 1;
    addr &= 0xFFFFF;
    uint8_t* m = mem_.data();
    if (kind == X86EMU_MEMIO_W) {
        uint32_t v = *val;
        if (addr >= 0xA0000 && addr < 0xC0000) count_video_write(addr, bytes);
        if (addr + bytes <= 0xF0000) {
            if (bytes == 1)
                m[addr] = uint8_t(v);
            else if (bytes == 2) {
                m[addr] = uint8_t(v);
                m[addr + 1] = uint8_t(v >> 8);
            } else {
                std::memcpy(&m[addr], &v, 4);
            }
        } else {
            for (unsigned i = 0; i < bytes; ++i) {
                uint32_t a = (addr + i) & 0xFFFFF;
                if (a < 0xF0000) m[a] = uint8_t(v >> (8 * i));  // the ROM ignores writes
            }
        }
        return 0;
    }
    if (addr + bytes <= 0x100000) {
        if (bytes == 1)
            *val = m[addr];
        else if (bytes == 2)
            *val = m[addr] | m[addr + 1] << 8;
        else {
            uint32_t v;
            std::memcpy(&v, &m[addr], 4);
            *val = v;
        }
    } else {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(m[(addr + i) & 0xFFFFF]) << (8 * i);
        *val = v;
    }
    return 0;
}

uint32_t Machine::port_in(x86emu_t* e, uint16_t port, unsigned size) {
    if (size == X86EMU_MEMIO_8 || size == X86EMU_MEMIO_8_NOPERM) return in8(e, port);
    if (size == X86EMU_MEMIO_16) return in8(e, port) | in8(e, uint16_t(port + 1)) << 8;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(in8(e, uint16_t(port + i))) << (8 * i);
    return v;
}

void Machine::port_out(x86emu_t* e, uint16_t port, uint32_t val, unsigned size) {
    if (port == kTrapPort && (size == X86EMU_MEMIO_8 || size == X86EMU_MEMIO_8_NOPERM)) {
        // TRAP n: out 0E0h, al / jmp short $+3 / db n
        uint32_t at = e->x86.R_CS_BASE + uint16_t(e->x86.R_IP + 2);
        trap(e, mem_[at & 0xFFFFF]);
        return;
    }
    if (size == X86EMU_MEMIO_8 || size == X86EMU_MEMIO_8_NOPERM) {
        out8(e, port, uint8_t(val));
    } else if (size == X86EMU_MEMIO_16) {
        out8(e, port, uint8_t(val));
        out8(e, uint16_t(port + 1), uint8_t(val >> 8));
    } else {
        for (int i = 0; i < 4; ++i) out8(e, uint16_t(port + i), uint8_t(val >> (8 * i)));
    }
}

void Machine::route(std::initializer_list<uint16_t> ports, PortDevice* device) {
    for (uint16_t p : ports) ports_[p] = device;
}

// A port no device answers reads as FFh and ignores writes.
uint8_t Machine::in8(x86emu_t* e, uint16_t port) {
    PortDevice* d = port < ports_.size() ? ports_[port] : nullptr;
    return d ? d->in(port, now(e)) : 0xFF;
}

void Machine::out8(x86emu_t* e, uint16_t port, uint8_t v) {
    PortDevice* d = port < ports_.size() ? ports_[port] : nullptr;
    if (d) d->out(port, v, now(e));
}

void Machine::scan_code(uint8_t code, uint64_t after) {
    // The controller holds one code; wait (a while) for the last one to go.
    auto taken = [&] { return !kbc_.full() && !pic_.pending_or_in_service(1); };
    run_until(taken, 2000000, 100);
    kbc_.put(code);
    raise_irq(1);
    run_until(taken, 2000000, 100);
    run(after);
}

void Machine::count_video_write(uint32_t addr, unsigned bytes) {
    if (!text_mode()) return;
    uint32_t base = page_base(), size = uint32_t(rows() * columns() * 2);
    uint32_t first = std::max(addr, base), last = std::min(addr + bytes, base + size);
    if (first < last) video_cell_writes_ += (last - 1 - base) / 2 - (first - base) / 2 + 1;
}

Registers Machine::cpu() const {
    const auto& r = live_->x86;
    return Registers{r.R_EAX, r.R_EBX,  r.R_ECX, r.R_EDX, r.R_ESI, r.R_EDI, r.R_EBP, r.R_ESP,
                     r.R_EIP, r.R_EFLG, r.R_CS,  r.R_SS,  r.R_DS,  r.R_ES,  r.R_FS,  r.R_GS};
}

uint64_t Machine::take_retrace_reads() {
    uint64_t n = vga_.retrace_reads;
    vga_.retrace_reads = 0;
    return n;
}

uint64_t Machine::take_interrupt_count(int n) {
    uint64_t c = int_count_[n & 255];
    int_count_[n & 255] = 0;
    return c;
}

std::vector<DosCall> Machine::take_dos_calls() {
    std::vector<DosCall> v;
    v.swap(dos_calls_);
    return v;
}

std::vector<uint16_t> Machine::take_received() {
    std::vector<uint16_t> v;
    v.swap(received_);
    return v;
}

// ------------------------------------------------------------ traps

void Machine::trap(x86emu_t* e, int id) {
    switch (id) {
    case T_VIDEO: video_service(e); break;
    case T_KBD_IRQ: keyboard_irq(e); break;
    case T_KEY_SVC: key_service(e); break;
    case T_KEY_READ: {
        bool got = key_read(e);
        if (got)
            e->x86.R_EFLG &= ~F_ZF;
        else
            e->x86.R_EFLG |= F_ZF;
        break;
    }
    case T_DISK_BEGIN:
    case T_DISK_END:
    case T_DISK25_END:
    case T_INT11:
    case T_INT12:
    case T_INT14:
    case T_INT15:
    case T_INT17:
    case T_INT1A: small_service(e, id); break;
    case T_DOS: dos_service(e); break;
    case T_CRIT_BEGIN:
    case T_CRIT_END:
    case T_CRIT_RESULT: critical_error(e, id); break;
    case T_DOS_EXIT: dos_exit(e, false); break;
    case T_DOS_EXIT_FL: dos_exit(e, true); break;
    case T_INJECT: inject(e); break;
    case T_INT20: terminate(e, 0, 0, 0); break;
    case T_INT27: {
        unsigned paras = (e->x86.R_DX + 15u) >> 4;
        terminate(e, 0, 3, paras);
        break;
    }
    case T_INT23: terminate(e, 0, 1, 0); break;
    case T_BREAK_POLL:
        if (break_waiting())
            e->x86.R_EFLG &= ~F_ZF;
        else
            e->x86.R_EFLG |= F_ZF;
        break;
    case T_BREAK: serve_break(e); break;
    case T_DOS_LOOK: break_look(e, true); break;
    case T_DOS_LOOKED: break_look(e, false); break;
    case T_INT24: e->x86.R_AL = options_.dos_version >= 0x0300 ? 3 : 0; break;
    case T_SHELL_EXEC: shell_exec(e); break;
    case T_SHELL_DONE: shell_done(e); break;
    case T_APP_READY:
        app_ready_ = true;
        stop(e);
        break;
    case T_APP_KEY:
        if (quit_requested_ && e->x86.R_AX == 0xFFFF) {
            e->x86.R_EFLG |= F_ZF;
        } else {
            received_.push_back(e->x86.R_AX);
            e->x86.R_EFLG &= ~F_ZF;
        }
        break;
    case T_HOOK_ARG: e->x86.R_AL = hook_vector_; break;
    case T_SK_INSTALL: {
        // The handler: a far jump to the INT 08h handler found, preceded by
        // the signature.
        uint16_t psp = current_psp_;
        uint32_t prev = vector(0x08);
        uint16_t seg, off;
        unsigned keep;
        if (sidekick_wrap_) {
            seg = uint16_t(psp + 0x20);
            off = 0x0002;
            keep = 0x20 + 0x1000 + 1;
        } else {
            seg = psp;
            off = 0x0120;
            keep = 0x20;
        }
        auto lin = [&](uint16_t o) { return uint32_t(seg) * 16 + o; };
        poke8(lin(uint16_t(off - 4)), 'S');
        poke8(lin(uint16_t(off - 3)), 'K');
        poke8(lin(uint16_t(off - 2)), 'B');
        poke8(lin(uint16_t(off - 1)), 'I');
        poke8(lin(off), 0xEA);
        poke16(lin(uint16_t(off + 1)), uint16_t(prev));
        poke16(lin(uint16_t(off + 3)), uint16_t(prev >> 16));
        poke16(0x08 * 4, off);
        poke16(0x08 * 4 + 2, seg);
        e->x86.R_DX = uint16_t(keep);
        break;
    }
    case T_CPU_FAULT: {
        uint16_t ip = peek16(e->x86.R_SS_BASE + e->x86.R_SP), cs = peek16(e->x86.R_SS_BASE + uint16_t(e->x86.R_SP + 2));
        char b[96];
        std::snprintf(b, sizeof b, "%s at %04X:%04X", e->x86.R_AL == 0 ? "divide error" : "invalid opcode", cs, ip);
        fault_ = b;
        stop(e);
        break;
    }
    default:
        fault_ = "unknown trap " + std::to_string(id);
        stop(e);
        break;
    }
}

}  // namespace kovapc
