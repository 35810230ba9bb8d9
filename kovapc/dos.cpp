// The DOS of the emulated PC: memory control blocks, the .COM loader, PSP
// and environment, the INT 21h functions, InDOS and the critical-error flag,
// termination and staying resident, the prompt and the foreground programs.
#include <x86emu.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kovapc/images.h"
#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

// The fields every PSP gets: INT 20h, the end of its block, the INT 22h to
// 24h vectors in force, the parent, 20 handles, the environment and the DOS
// call at 50h.
void Machine::write_psp(uint16_t psp, uint16_t end, uint16_t parent, uint16_t env_seg) {
    uint32_t p = uint32_t(psp) * 16;
    // The first 256 bytes are cleared here, so a caller's own fields must be written after this
    // call, as exec() does for the return address and the command tail.
    std::memset(&mem_[p], 0, 0x100);
    // Words are stored low byte first, so 20CDh lands in memory as CD 20, the INT 20h instruction.
    // A program that returns or jumps to offset 0 of its PSP ends that way.
    poke16(p + 0x00, 0x20CD);
    poke16(p + 0x02, end);
    // Copies vectors 22h, 23h and 24h as offset and segment pairs to 0Ah, 0Eh and 12h. terminate()
    // puts them back from here, which undoes whatever the program did to them.
    for (int i = 0; i < 3; ++i) {
        int vec = 0x22 + i;
        poke16(p + 0x0A + 4 * i, peek16(vec * 4));
        poke16(p + 0x0C + 4 * i, peek16(vec * 4 + 2));
    }
    poke16(p + 0x16, parent);
    // Handles 0 to 2 get entry 1, which function 40h sends to the console routine. Handle 3 gets 0
    // and handle 4 gets 2. The other 15 hold FFh, which jft_entry in dos_service() reads as
    // closed.
    static const uint8_t jft[5] = {1, 1, 1, 0, 2};
    for (int i = 0; i < 20; ++i) poke8(p + 0x18 + i, i < 5 ? jft[i] : 0xFF);
    poke16(p + 0x2C, env_seg);
    poke16(p + 0x32, 20);
    // The count at 32h and the far pointer at 34h describe the handle table: 20 entries at offset
    // 18h of this same PSP.
    poke16(p + 0x34, 0x18);
    poke16(p + 0x36, psp);
    // In memory this is CD 21 CB: INT 21h followed by a far return, so that a program can reach
    // DOS with a far call to PSP:50h.
    poke16(p + 0x50, 0x21CD);
    poke8(p + 0x52, 0xCB);
}

namespace {

// The largest .COM program DOS loads.
constexpr size_t kComMax = 0xFF00;
constexpr uint16_t kListOfLists = 0x0026;  // ES:BX of function 52h; the first MCB is the word before
// 100h paragraphs are 4096 bytes, which hold the shell's PSP, its image and its stack. terminate()
// derives the shell's stack top from the same constant.
constexpr unsigned kShellParas = 0x100;

// Changes only a to z and ignores the locale, so bytes above 7Fh in a name pass through unchanged.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// Accepts both separators because host paths and DOS paths both come through here. A path without
// a separator is returned whole.
std::string base_name(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// On failure `out` keeps its old contents, so shell_exec() can try one candidate name after
// another with the same vector.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;  // a folder opens, but cannot be read
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Ignores case, and asks for at least one character before the extension: "A.COM" passes, ".COM"
// alone does not.
bool ends_with_com(const std::string& s) {
    std::string u = upper(s);
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".COM") == 0;
}

}  // namespace

// ------------------------------------------------------------ start

void Machine::dos_init() {
    uint16_t v = options_.dos_version;
    has_indos_ = v >= 0x0200;
    int indos = options_.indos_offset;
    // A negative option selects the offset by version: 0300h before DOS 3.00, 019Ch for 3.00 and
    // 0321h after it. The critical-error flag then follows at 0301h, 019Bh or 0320h.
    if (indos < 0) indos = v < 0x0300 ? 0x0300 : v == 0x0300 ? 0x019C : 0x0321;
    int crit;
    if (v < 0x0300)
        crit = indos + 1;
    else if (v == 0x0300)
        crit = indos == 0x019C ? indos - 1 : indos - 0x01AA;
    else
        crit = indos - 1;  // DOS 3.01 and later keep the flag in front of InDOS
    int limit = kDosParagraphs * 16;
    // Both flags are single bytes inside DOS's own area, which is cleared below and ends where the
    // first memory block begins. An offset at or past the limit would land in the block chain, so
    // it is refused before anything is written.
    if (indos < 0x40 || indos >= limit || crit < 0x40 || crit >= limit)
        fail("InDOS offset out of DOS's data area (40h to " + std::to_string(limit - 1) + ")");
    indos_off_ = uint16_t(indos);
    crit_off_ = uint16_t(crit);
    uint32_t dos = uint32_t(kDosSegment) * 16;
    std::memset(&mem_[dos], 0, kDosParagraphs * 16);
    first_mcb_ = kDosSegment + kDosParagraphs;
    // Function 52h returns ES:BX at kListOfLists, and programs find the first memory control block
    // in the word just before that address.
    poke16(dos + kListOfLists - 2, first_mcb_);
    // One free block up to the top of memory.
    uint32_t m = uint32_t(first_mcb_) * 16;
    // 'Z' marks the last block of the chain and owner 0 a free one. The size leaves out the
    // control block's own paragraph, hence the extra 1: with 640 KB, memory ends at paragraph
    // A000h, and so does this block.
    poke8(m, 'Z');
    poke16(m + 1, 0);
    poke16(m + 3, uint16_t(options_.memory_kb * 64 - first_mcb_ - 1));
    current_psp_ = 0;
    break_check_ = 0;
}

// Needs the block chain that dos_init() sets up. It builds the shell as exec() would build a
// program, but without a parent to return to, and leaves the CPU at the first instruction of the
// shell image.
void Machine::start_shell() {
    // Environment of the shell, then its PSP.
    std::string env = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' + "PROMPT=$P$G" + '\0' + '\0';
    unsigned largest;
    uint16_t env_seg = mcb_alloc(unsigned(env.size() + 15) / 16, 0, &largest);
    uint16_t psp = mcb_alloc(kShellParas, 0, &largest);
    if (!env_seg || !psp) fail("no memory for the shell");
    // mcb_alloc() with owner 0 makes a block its own owner. The environment is allocated before
    // the PSP exists, so its owner is corrected here once the PSP segment is known.
    poke16(uint32_t(env_seg - 1) * 16 + 1, psp);
    poke16(uint32_t(psp - 1) * 16 + 1, psp);
    std::memcpy(&mem_[uint32_t(psp - 1) * 16 + 8], "COMMAND", 7);
    std::memcpy(&mem_[uint32_t(env_seg) * 16], env.data(), env.size());
    shell_psp_ = psp;

    uint32_t p = uint32_t(psp) * 16;
    // The shell is its own parent. terminate() recognises by this that there is nothing to go back
    // to.
    write_psp(psp, uint16_t(psp + kShellParas), psp, env_seg);
    poke8(p + 0x80, 0);
    poke8(p + 0x81, 0x0D);
    // Of the 1000h bytes, 100h go to the PSP and 400h are kept for the stack, which leaves at most
    // B00h for the image.
    if (kShellImage.size > kShellParas * 16 - 0x100 - 0x400) fail("shell image too large");
    std::memcpy(&mem_[p + 0x100], kShellImage.data, kShellImage.size);

    current_psp_ = psp;
    dta_seg_ = psp;
    dta_off_ = 0x80;
    auto& r = emu_->x86;
    r.R_EAX = r.R_EBX = r.R_ECX = r.R_EDX = r.R_ESI = r.R_EDI = r.R_EBP = 0;
    for (int s : {R_ES_INDEX, R_SS_INDEX, R_DS_INDEX}) set_seg(emu_, s, psp);
    set_seg(emu_, R_FS_INDEX, 0);
    set_seg(emu_, R_GS_INDEX, 0);
    // The stack starts at 0FFEh with a zero word on top, so a near return from the outermost level
    // goes to offset 0, the INT 20h of the PSP.
    r.R_ESP = kShellParas * 16 - 2;
    poke16(p + r.R_SP, 0);
    set_cs_ip(emu_, psp, 0x100);
    r.R_EFLG = 0x0202;
}

// ------------------------------------------------------------ memory blocks

void Machine::mcb_coalesce() {
    // Walks the chain and joins neighbouring free blocks in place. Blocks in use stay where they
    // are, so segments handed out earlier remain valid. The guard bounds the walk if a program has
    // overwritten a control block and the chain loops.
    uint16_t m = first_mcb_;
    for (int guard = 0; guard < 0x10000; ++guard) {
        uint32_t a = uint32_t(m) * 16;
        uint8_t type = peek8(a);
        if (type != 'M' && type != 'Z') return;
        if (type == 'Z') return;
        uint16_t next = uint16_t(m + 1 + peek16(a + 3));
        uint32_t b = uint32_t(next) * 16;
        if (peek16(a + 1) == 0 && peek16(b + 1) == 0 && (peek8(b) == 'M' || peek8(b) == 'Z')) {
            // The swallowed control block becomes usable memory too: free blocks of 10 and 20
            // paragraphs join into one of 31. The type comes from the second block, so the chain
            // still ends in 'Z' if that was the last.
            poke16(a + 3, uint16_t(peek16(a + 3) + 1 + peek16(b + 3)));
            poke8(a, peek8(b));
            std::memset(&mem_[b], 0, 16);
            // Stays on the same block after a join, so that three or more free blocks in a row
            // become one in a single walk.
            continue;
        }
        m = next;
    }
}

// Returns a snapshot in chain order, cut short at the first control block with an invalid type. As
// it is a copy, terminate() can free blocks while it goes through the list.
std::vector<MemoryBlock> Machine::memory_blocks() const {
    std::vector<MemoryBlock> out;
    uint16_t m = first_mcb_;
    for (int guard = 0; guard < 0x10000; ++guard) {
        uint32_t a = uint32_t(m) * 16;
        uint8_t type = peek8(a);
        if (type != 'M' && type != 'Z') break;
        MemoryBlock b{m, peek16(a + 3), peek16(a + 1), ""};
        if (b.owner)
            for (int i = 0; i < 8 && peek8(a + 8 + i); ++i) b.name += char(peek8(a + 8 + i));
        out.push_back(b);
        if (type == 'Z') break;
        m = uint16_t(m + 1 + b.paragraphs);
    }
    return out;
}

unsigned Machine::largest_free_block() const {
    // Adjacent free blocks count as one, as DOS joins them when it allocates.
    unsigned best = 0, run = 0;
    bool in_run = false;
    for (auto& b : memory_blocks()) {
        if (b.owner == 0) {
            // Only adds up what mcb_coalesce() would produce and leaves memory as it is. Each
            // further block brings its control block's paragraph along: 10 and 20 count as 31.
            run = in_run ? run + 1 + b.paragraphs : b.paragraphs;
            in_run = true;
            best = std::max(best, run);
        } else {
            in_run = false;
        }
    }
    return best;
}

// The block whose MCB is at linear `a` (of `type`, `size` paragraphs) keeps
// `paras` of them; a free block with the rest follows it, last if it was.
void Machine::mcb_split(uint32_t a, uint8_t type, unsigned size, unsigned paras) {
    // Needs `paras` smaller than `size`, or the remainder computed below would wrap. Splitting 100
    // paragraphs at 30 puts the new control block 31 paragraphs on, with 69 left for it. The owner
    // of the first block is not touched, so setting it is the caller's business.
    uint32_t n = a + (paras + 1) * 16;
    poke8(n, type);
    poke16(n + 1, 0);
    poke16(n + 3, uint16_t(size - paras - 1));
    std::memset(&mem_[n + 5], 0, 11);
    poke8(a, 'M');
    poke16(a + 3, uint16_t(paras));
}

// Rebuilds the shell's whole environment without the old setting and appends the new one; an empty
// value just removes the variable. Only programs started later see the change, because exec()
// gives each one a copy. Returns false, with the old environment untouched, if there is no memory
// for a larger one.
bool Machine::set_variable(const std::string& name, const std::string& value) {
    uint32_t psp = uint32_t(shell_psp_) * 16;
    uint16_t env_seg = peek16(psp + 0x2C);
    uint32_t a = uint32_t(env_seg) * 16;
    // The room is the size in the environment's own control block, one paragraph below it,
    // converted to bytes.
    unsigned room = unsigned(peek16(a - 16 + 3)) * 16;
    std::string key;
    for (char c : name) key += char(std::toupper(uint8_t(c)));
    key += '=';
    std::vector<std::string> strings;
    // Takes the strings one at a time up to the empty one that ends the environment, and never
    // reads past the block.
    for (unsigned i = 0; i < room && peek8(a + i);) {
        std::string s;
        while (i < room && peek8(a + i)) s += char(peek8(a + i++));
        ++i;
        std::string upper;
        // The compared prefix includes the '=', so setting PATH leaves a variable such as PATHX
        // alone.
        for (char c : s.substr(0, key.size())) upper += char(std::toupper(uint8_t(c)));
        if (upper != key) strings.push_back(s);
    }
    if (!value.empty()) strings.push_back(key + value);
    std::string env;
    for (const std::string& s : strings) env += s + '\0';
    env += '\0';
    // The new block is taken before the old one is released, so a refusal loses nothing. The PSP
    // must then point to the new segment, since exec() finds the environment through it.
    if (env.size() > room) {
        unsigned largest;
        uint16_t bigger = mcb_alloc(unsigned(env.size() + 15) / 16, shell_psp_, &largest);
        if (!bigger) return false;
        mcb_free(env_seg);
        env_seg = bigger;
        poke16(psp + 0x2C, env_seg);
        a = uint32_t(env_seg) * 16;
    }
    std::memcpy(&mem_[a], env.data(), env.size());
    return true;
}

// First fit: takes the lowest free block that is large enough and returns the segment behind its
// control block, or 0 on failure. `largest` covers just the blocks passed on the way, so it is the
// true maximum only after a failed walk to the end. Owner 0 means that the block shall own itself.
uint16_t Machine::mcb_alloc(unsigned paras, uint16_t owner, unsigned* largest) {
    mcb_coalesce();
    *largest = 0;
    uint16_t m = first_mcb_;
    for (int guard = 0; guard < 0x10000; ++guard) {
        uint32_t a = uint32_t(m) * 16;
        uint8_t type = peek8(a);
        if (type != 'M' && type != 'Z') return 0;
        unsigned size = peek16(a + 3);
        if (peek16(a + 1) == 0) {
            *largest = std::max(*largest, size);
            if (size >= paras) {
                // An exact fit keeps its type and size. Anything larger is split, even if the free
                // remainder is a control block with 0 paragraphs.
                if (size > paras) mcb_split(a, type, size, paras);
                poke16(a + 1, owner ? owner : 0xFFFF);
                // A stored owner of 0 would mark the block free, so a block without a given owner
                // gets its own segment instead. That is already the right value for a PSP.
                if (!owner) poke16(a + 1, uint16_t(m + 1));
                std::memset(&mem_[a + 8], 0, 8);
                return uint16_t(m + 1);
            }
        }
        if (type == 'Z') return 0;
        m = uint16_t(m + 1 + size);
    }
    return 0;
}

// Just marks the block free and clears its name; neighbours are joined by the next mcb_coalesce().
// `seg` is the segment handed out, one above the control block. False means that no control block
// was found there.
bool Machine::mcb_free(uint16_t seg) {
    uint32_t a = uint32_t(seg - 1) * 16;
    uint8_t type = peek8(a);
    if (type != 'M' && type != 'Z') return false;
    poke16(a + 1, 0);
    std::memset(&mem_[a + 8], 0, 8);
    return true;
}

bool Machine::mcb_resize(uint16_t seg, unsigned paras, unsigned* largest) {
    uint32_t a = uint32_t(seg - 1) * 16;
    uint8_t type = peek8(a);
    if (type != 'M' && type != 'Z') return false;
    // Joining first means that all free memory directly behind the block is one block, so looking
    // at a single neighbour is enough.
    mcb_coalesce();
    type = peek8(a);
    unsigned size = peek16(a + 3);
    unsigned avail = size;
    if (type == 'M') {
        uint32_t b = a + (size + 1) * 16;
        // Growing also gains the neighbour's control block: 10 paragraphs with 20 free behind them
        // can become 31.
        if (peek16(b + 1) == 0) avail = size + 1 + peek16(b + 3);
    }
    *largest = avail;
    if (paras > avail) return false;
    // Growing takes the whole neighbour and lets the split below give back the excess. Going from
    // 10 to 15 with 20 free behind first makes 31, then leaves 15 free after a new control block.
    if (paras > size) {  // take in the free block behind
        uint32_t b = a + (size + 1) * 16;
        type = peek8(b);
        std::memset(&mem_[b], 0, 16);
        poke8(a, type);
        size = avail;
        poke16(a + 3, uint16_t(size));
    }
    if (paras < size) {
        mcb_split(a, type, size, paras);
        // The part cut off may now lie next to another free block, so the chain is joined again.
        mcb_coalesce();
    }
    return true;
}

// ------------------------------------------------------------ loader

std::string Machine::exec(x86emu_t* e, const std::vector<uint8_t>& image, const std::string& name,
                          const std::string& tail, uint16_t return_cs, uint16_t return_ip, const std::string& full_path,
                          uint16_t env_from) {
    // Loads a .COM image as a child of the current process and points the CPU at it; it runs once
    // emulation goes on. Returns an empty string on success and DOS's message on a refusal, in
    // which case the registers and the current process are unchanged. The parent is noted now
    // because current_psp_ changes below.
    uint16_t parent = current_psp_;
    // A .COM program, its PSP and a stack word fill one segment at most.
    if (image.size() > kComMax) return "Program too big to fit in memory";
    // Environment: the parent's strings (or those the caller names), then
    // (DOS 3 and later) the count 1 and the program's full name.
    std::string env;
    uint16_t penv = env_from ? env_from : peek16(uint32_t(parent) * 16 + 0x2C);
    if (penv) {
        uint32_t a = uint32_t(penv) * 16;
        // Copies up to and including the two zero bytes that end the strings, and stops at 32 KB
        // if they never come.
        for (unsigned i = 0; i < 0x8000; ++i) {
            env += char(peek8(a + i));
            if (env.size() >= 2 && env[env.size() - 1] == 0 && env[env.size() - 2] == 0) break;
        }
    }
    if (env.size() < 2) env = std::string(2, '\0');
    std::string full = full_path.empty() ? "C:\\" + upper(name) : full_path;
    if (options_.dos_version >= 0x0300) env += std::string("\x01\x00", 2) + full + '\0';
    unsigned largest;
    // The environment is allocated before the program, which takes the largest block that is left;
    // the other way round there might be no room for it.
    uint16_t env_seg = mcb_alloc(unsigned(env.size() + 15) / 16, 0, &largest);
    if (!env_seg) return "Not enough memory";
    // The program gets the largest free block.
    mcb_coalesce();
    unsigned best = 0;
    for (auto& b : memory_blocks())
        if (b.owner == 0) best = std::max<unsigned>(best, b.paragraphs);
    // Beyond the image, 100h bytes go to the PSP and at least 100h to the stack. A 1000-byte image
    // thus needs 1512 bytes, or 95 paragraphs. On a refusal the environment is released again, so
    // that failed loads do not use up memory.
    if (best * 16u < image.size() + 0x100 + 0x100) {
        mcb_free(env_seg);
        mcb_coalesce();
        return "Program too big to fit in memory";
    }
    uint16_t psp = mcb_alloc(best, 0, &largest);
    uint32_t pm = uint32_t(psp - 1) * 16;
    poke16(pm + 1, psp);
    // terminate() frees blocks by owner, so the environment must belong to the new PSP or it would
    // outlive the program.
    poke16(uint32_t(env_seg - 1) * 16 + 1, psp);
    std::string stem = upper(name.substr(0, name.find('.')));
    for (size_t i = 0; i < 8; ++i) poke8(pm + 8 + uint32_t(i), i < stem.size() ? uint8_t(stem[i]) : 0);
    std::memcpy(&mem_[uint32_t(env_seg) * 16], env.data(), env.size());

    uint32_t p = uint32_t(psp) * 16;
    write_psp(psp, uint16_t(psp + best), parent, env_seg);
    poke8(p + 0x05, 0x9A);
    // Replaces the INT 22h vector that write_psp() copied. terminate() restores vector 22h from
    // this field and then jumps through it, so this is where the parent continues.
    poke16(p + 0x0A, return_ip);
    poke16(p + 0x0C, return_cs);
    poke16(p + 0x38, 0xFFFF);
    poke16(p + 0x3A, 0xFFFF);
    // The major version goes in the low byte and the minor in the high byte: 031Eh is stored as
    // 1E03h, the same order that function 30h returns in AX.
    poke16(p + 0x40, uint16_t((options_.dos_version & 0xFF) << 8 | options_.dos_version >> 8));
    // Two empty file control blocks: default drive and 11 blanks for name and extension.
    // exec_service() overwrites them afterwards with those of its caller.
    for (int f : {0x5C, 0x6C}) {
        poke8(p + f, 0);
        for (int i = 1; i <= 11; ++i) poke8(p + f + i, ' ');
    }
    // The length byte is at 80h and the text starts at 81h. With 126 characters the closing
    // carriage return falls on FFh, the last byte of the PSP.
    std::string t = tail.substr(0, 126);
    poke8(p + 0x80, uint8_t(t.size()));
    for (size_t i = 0; i < t.size(); ++i) poke8(p + 0x81 + uint32_t(i), uint8_t(t[i]));
    poke8(p + 0x81 + uint32_t(t.size()), 0x0D);
    std::copy(image.begin(), image.end(), mem_.begin() + p + 0x100);

    // The parent's stack, for its return; the terminate address.
    uint32_t pp = uint32_t(parent) * 16;
    // Must happen before SS and SP are changed for the child: terminate() takes the parent's stack
    // from these two fields.
    poke16(pp + 0x2E, e->x86.R_SP);
    poke16(pp + 0x30, e->x86.R_SS);
    poke16(0x22 * 4, return_ip);
    poke16(0x22 * 4 + 2, return_cs);
    current_psp_ = psp;
    dta_seg_ = psp;
    dta_off_ = 0x80;

    auto& r = e->x86;
    // A block of 64 KB or more puts the stack at the top of the segment, a smaller one at its own
    // end: 200h paragraphs give 1FFEh. The zero word stored there sends a plain near return to the
    // INT 20h at offset 0.
    uint16_t sp = best >= 0x1000 ? 0xFFFE : uint16_t(best * 16 - 2);
    poke16(p + sp, 0);
    r.R_EAX = 0;
    r.R_EBX = 0;
    r.R_ECX = 0x00FF;
    r.R_EDX = psp;
    r.R_ESI = 0x0100;
    r.R_EDI = sp;
    r.R_EBP = 0x091C;
    r.R_ESP = sp;
    for (int s : {R_ES_INDEX, R_SS_INDEX, R_DS_INDEX}) set_seg(e, s, psp);
    set_seg(e, R_FS_INDEX, 0);
    set_seg(e, R_GS_INDEX, 0);
    set_cs_ip(e, psp, 0x100);
    r.R_EFLG = 0x0202;
    return "";
}

// EXEC from a program: the .COM file named at DS:DX with the parameter block
// at ES:BX (environment, command tail, two FCBs). The caller's INT 21h frame
// comes off its stack, which the child's end puts back, as DOS 3 and later
// do; on a refusal the call returns with carry and DOS's error code.
void Machine::exec_service(x86emu_t* e) {
    auto& r = e->x86;
    std::string path;
    // The offset wraps within the segment as it does on the CPU, and a name without an ending zero
    // is cut at 128 characters.
    for (unsigned i = 0; i < 128 && peek8(r.R_DS_BASE + uint16_t(r.R_DX + i)); ++i)
        path += char(peek8(r.R_DS_BASE + uint16_t(r.R_DX + i)));
    std::string full = full_dos_path(path);
    // Changes the flags in the interrupt frame on the caller's stack, so SP has to point at that
    // frame whenever this is called.
    auto error = [&](uint16_t code) {
        r.R_AX = code;
        set_stacked_flags(e, F_CF, F_CF);
    };
    std::vector<uint8_t> image;
    if (!get_file(full, &image)) return error(2);
    if (!ends_with_com(full)) return error(11);  // this DOS loads .COM programs only
    uint32_t pb = r.R_ES_BASE + r.R_BX;
    // A zero environment segment in the parameter block makes exec() copy the environment of the
    // parent.
    uint16_t env_from = peek16(pb);
    uint32_t tail_at = uint32_t(peek16(pb + 4)) * 16 + peek16(pb + 2);
    std::string tail;
    for (unsigned i = 0, n = std::min<unsigned>(peek8(tail_at), 126); i < n; ++i) tail += char(peek8(tail_at + 1 + i));
    // The file control blocks are read before exec() runs, which fills the child's memory, and go
    // into the child's PSP only after write_psp() has cleared it.
    uint8_t fcbs[2][16];
    for (int f = 0; f < 2; ++f) {
        uint32_t at = uint32_t(peek16(pb + 8 + 4 * f)) * 16 + peek16(pb + 6 + 4 * f);
        for (int i = 0; i < 16; ++i) fcbs[f][i] = peek8(at + uint32_t(i));
    }
    uint32_t frame = r.R_SS_BASE + r.R_SP;
    uint16_t ret_ip = peek16(frame), ret_cs = peek16(frame + 2);
    // The frame is IP, CS and flags, 6 bytes. With it dropped, exec() saves the SP that the caller
    // would have after the interrupt returned. On a refusal it is put back, so the error can go
    // into the stacked flags.
    r.R_SP = uint16_t(r.R_SP + 6);
    std::string refused = exec(e, image, base_name(full), tail, ret_cs, ret_ip, full, env_from);
    if (!refused.empty()) {
        r.R_SP = uint16_t(r.R_SP - 6);
        return error(8);
    }
    uint32_t p = uint32_t(current_psp_) * 16;
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 16; ++i) poke8(p + 0x5C + 16 * f + uint32_t(i), fcbs[f][i]);
}

// DOS refuses to load a program: the message on the console, and the
// program counts as ended without having run.
bool Machine::refuse(const std::string& message) {
    // The message is also kept in refusal_, which the functions that start programs turn into a
    // failure of their own. The result is always false.
    console_write(message + "\r\n");
    refusal_ = message;
    return false;
}

// Ends the current process and resumes its parent through the INT 22h address. `type` 3 means
// staying resident with `keep` paragraphs; other types release the program's files and memory. The
// exit code and type are kept for function 4Dh.
void Machine::terminate(x86emu_t* e, int code, int type, unsigned keep) {
    uint16_t psp = current_psp_;
    // A process may end with its DOS call still counted, as on an abort from a critical error, so
    // the count drops by one but never below zero.
    if (has_indos_ && peek8(kDosSegment * 16 + indos_off_))
        poke8(kDosSegment * 16 + indos_off_, peek8(kDosSegment * 16 + indos_off_) - 1);
    uint32_t p = uint32_t(psp) * 16;
    uint16_t parent = peek16(p + 0x16);
    // For the shell, stack and entry point are set back to the values from start_shell(), and its
    // memory stays allocated.
    if (psp == shell_psp_ || parent == psp) {
        // The shell does not end: back to its prompt.
        poke8(kDosSegment * 16 + indos_off_, 0);
        set_seg(e, R_SS_INDEX, shell_psp_);
        e->x86.R_ESP = kShellParas * 16 - 2;
        set_seg(e, R_DS_INDEX, shell_psp_);
        set_cs_ip(e, shell_psp_, 0x100);
        e->x86.R_EFLG = 0x0202;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        int vec = 0x22 + i;
        // Has to come before the jump at the end, which reads vector 22h from memory: what it
        // finds there is the return address that exec() put in this PSP.
        poke16(vec * 4, peek16(p + 0x0A + 4 * i));
        poke16(vec * 4 + 2, peek16(p + 0x0C + 4 * i));
    }
    unsigned kept = 0;
    if (type == 3) {
        unsigned largest;
        // At least 6 paragraphs stay, whatever the program asked for. The size is then read back
        // from the control block, so the reported figure is what it really holds.
        mcb_resize(psp, std::max(keep, 6u), &largest);
        kept = peek16(uint32_t(psp - 1) * 16 + 3);
    } else {
        close_process_files(psp);
        // Releases everything the process owns: its program block, its environment and whatever it
        // got from function 48h. The listed segment is that of the control block, hence the 1
        // added for mcb_free().
        for (auto& b : memory_blocks())
            if (b.owner == psp) mcb_free(uint16_t(b.segment + 1));
        mcb_coalesce();
    }
    // Code in the low byte, type in the high byte: staying resident with code 5 gives 0305h.
    last_exit_ = uint16_t((code & 0xFF) | type << 8);
    current_psp_ = parent;
    uint32_t pp = uint32_t(parent) * 16;
    set_seg(e, R_SS_INDEX, peek16(pp + 0x30));
    e->x86.R_ESP = peek16(pp + 0x2E);
    set_cs_ip(e, peek16(0x22 * 4 + 2), peek16(0x22 * 4));
    e->x86.R_EFLG = 0x0202;
    // Only a direct child of the shell sets the result that run_program() returns; programs
    // started by other programs do not.
    if (parent == shell_psp_) { last_result_ = {type == 3, code & 0xFF, kept}; }
}

// ------------------------------------------------------------ INT 21h

void Machine::dos_exit(x86emu_t* e, bool flags) {
    if (has_indos_) {
        uint32_t a = kDosSegment * 16 + indos_off_;
        if (peek8(a)) poke8(a, peek8(a) - 1);
    }
    // The interrupt return loads the flags from the stack, so the current carry and zero flags are
    // copied there to reach the caller.
    if (flags) set_stacked_flags(e, F_CF | F_ZF, uint16_t(e->x86.R_EFLG));
}

void Machine::critical_error(x86emu_t* e, int step) {
    auto& r = e->x86;
    uint32_t indos = kDosSegment * 16 + indos_off_, crit = kDosSegment * 16 + crit_off_;
    switch (step) {
    case T_CRIT_BEGIN:
        // The handler runs with the flag raised and InDOS lowered, so that it
        // may use the console functions.
        poke8(crit, 1);
        // The lowering here is matched by the raise in T_CRIT_END, so the interrupted DOS call
        // finds its count as it left it.
        if (peek8(indos)) poke8(indos, peek8(indos) - 1);
        // A disk error; from DOS 3.0 on fail, retry and ignore are allowed.
        r.R_AH = uint8_t((options_.dos_version >= 0x0300 ? 0x38 : 0x00) | crit_area_);
        r.R_AL = crit_drive_;
        r.R_DI = crit_code_;  // 0 write-protected, 2 drive not ready
        r.R_BP = kDosSegment;
        r.R_SI = 0x0040;
        break;
    case T_CRIT_END:
        crit_action_ = r.R_AL;
        poke8(crit, 0);
        poke8(indos, peek8(indos) + 1);
        break;
    case T_CRIT_RESULT:
        // Answer 1 repeats the error from the start. The first two retries do so; the third makes
        // the counter 3 and ends in the last branch, as a fail, so a handler that keeps answering
        // retry cannot loop for good.
        if (crit_action_ == 1 && ++crit_retries_ < 3) {
            r.R_EIP = rom_entry_[R_DOS_CRIT];  // retry: the drive is still empty
        } else if (crit_action_ == 2) {
            terminate(e, 0, 2, 0);
        } else if (crit_action_ == 0) {
            r.R_AX = crit_code_ == 0 ? 0x0013 : 0x0015;  // ignored: write-protected, not ready
            set_stacked_flags(e, F_CF, F_CF);
        } else {
            r.R_AX = 0x0053;  // fail on INT 24h
            set_stacked_flags(e, F_CF, F_CF);
        }
        break;
    }
}

// Only looks and consumes nothing; serve_break() clears up. It checks the Ctrl-Break bit at
// 0040:0071, then the first key in the buffer, so a Ctrl-C behind other keys is not seen yet.
// Equal head and tail mean an empty buffer.
bool Machine::break_waiting() {
    if (peek8(0x471) & 0x80) return true;
    uint16_t head = peek16(0x41A);
    if (head == peek16(0x41C)) return false;
    uint16_t key = peek16(0x400 + uint32_t(head));
    return key == 0x0000 || (key & 0xFF) == 0x03;
}

// As DOS serves a Ctrl-C: the flag cleared, the keys typed ahead dropped,
// "^C" and a new line, and out of DOS for the INT 23h handler.
void Machine::serve_break(x86emu_t* e) {
    poke8(0x471, peek8(0x471) & 0x7F);
    poke16(0x41A, peek16(0x41C));
    console_write("^C\r\n");
    uint32_t indos = kDosSegment * 16 + indos_off_;
    if (has_indos_ && peek8(indos)) poke8(indos, peek8(indos) - 1);
    (void)e;
}

// The look for a Ctrl-C of MachineOptions::dos_break_look, before the
// function: every function DOS knows and counts in InDOS looks, inside DOS
// (InDOS raised for the look, and lowered again before the function raises
// it itself). Zero flag clear: the ROM asks INT 16h 11h now.
void Machine::break_look(x86emu_t* e, bool begin) {
    auto& r = e->x86;
    uint32_t indos = kDosSegment * 16 + indos_off_;
    if (!begin) {
        if (has_indos_ && peek8(indos)) poke8(indos, peek8(indos) - 1);
        return;
    }
    const uint8_t fn = r.R_AH;
    const uint16_t v = options_.dos_version;
    // The same version test as in dos_service(); the two have to agree, or the look would be made
    // for calls that DOS does not know.
    const bool known = v >= 0x0300 || (v >= 0x0200 ? fn <= 0x57 : (fn <= 0x2E || fn == 0x4C));
    const bool looks = known && !(fn == 0x50 || fn == 0x51 || fn == 0x62 || fn == 0x33);
    if (looks && has_indos_) poke8(indos, peek8(indos) + 1);
    if (looks)
        r.R_EFLG &= ~F_ZF;
    else
        r.R_EFLG |= F_ZF;
}

// Serves one INT 21h call. A function either finishes here and lowers InDOS through done(), or is
// passed by routine() to ROM code and returns with InDOS still raised. New cases must take exactly
// one of these ways out.
void Machine::dos_service(x86emu_t* e) {
    auto& r = e->x86;
    uint8_t fn = r.R_AH;
    uint16_t v = options_.dos_version;
    uint32_t indos = kDosSegment * 16 + indos_off_;
    // Logged before anything is changed, so the entry holds the caller's AX and BX and the
    // critical-error flag as they were at the call.
    dos_calls_.push_back({r.R_AX, r.R_BX, current_psp_, has_indos_ ? peek8(kDosSegment * 16 + crit_off_) : uint8_t(0)});

    bool known = v >= 0x0300 || (v >= 0x0200 ? fn <= 0x57 : (fn <= 0x2E || fn == 0x4C));
    if (!known) {
        r.R_AL = 0;
        return;
    }
    // Functions 33h, 50h, 51h and 62h do not raise InDOS, so a resident program that checks the
    // flag can use them without disturbing it.
    bool counts = !(fn == 0x50 || fn == 0x51 || fn == 0x62 || fn == 0x33);
    if (counts && has_indos_) poke8(indos, peek8(indos) + 1);
    auto done = [&] {
        if (counts && has_indos_ && peek8(indos)) poke8(indos, peek8(indos) - 1);
    };
    auto routine = [&](RomEntry entry) { r.R_EIP = rom_entry_[entry]; };  // InDOS stays up until it ends
    // Output and status functions look for a Ctrl-C on entry, and with
    // BREAK ON every function past the console ones; 01h, 08h and 0Ah look
    // while they wait. 06h, 07h and 0Ch never do.
    bool checks = fn == 0x02 || fn == 0x09 || fn == 0x0B || (break_check_ && fn > 0x0C && counts);
    if (checks && break_waiting()) {
        // InDOS is left raised on this path; serve_break() lowers it when the break is handled.
        routine(R_DOS_BREAK);
        return;
    }
    auto carry = [&](bool set) { set_stacked_flags(e, F_CF, set ? F_CF : 0); };
    auto error = [&](uint16_t code) {
        r.R_AX = code;
        carry(true);
    };
    // Maps a handle to its table entry in the current PSP, or -1 if it is closed or beyond the 20
    // entries.
    auto jft_entry = [&](unsigned h) -> int {
        if (h >= 20) return -1;
        uint8_t x = peek8(uint32_t(current_psp_) * 16 + 0x18 + h);
        return x == 0xFF ? -1 : x;
    };

    // A file on drive A: or B: is on an empty floppy drive: a critical error.
    if (options_.empty_floppy && v >= 0x0200 &&
        (fn == 0x39 || fn == 0x3A || fn == 0x3B || fn == 0x3C || fn == 0x3D || fn == 0x41 || fn == 0x43 || fn == 0x4E ||
         fn == 0x56 || fn == 0x5A || fn == 0x5B)) {
        // Setting bit 5 folds the drive letter to lower case: 'A' (41h) becomes 'a' (61h).
        uint8_t d = peek8(r.R_DS_BASE + r.R_DX) | 0x20, colon = peek8(r.R_DS_BASE + uint16_t(r.R_DX + 1));
        if ((d == 'a' || d == 'b') && colon == ':') {
            crit_drive_ = uint8_t(d - 'a');
            crit_code_ = 2;
            crit_area_ = 0;
            // The retry count starts afresh for each failing call; critical_error() adds to it
            // across the retries.
            crit_retries_ = 0;
            routine(R_DOS_CRIT);
            return;
        }
    }

    // Zero means that the call was not handled, and only then do the plain replies below apply.
    // With 1 the call is finished and InDOS is lowered; any other value returns with InDOS still
    // up.
    if (int f = file_service(e)) {
        if (f == 1) done();
        return;
    }

    switch (fn) {
    case 0x00:
        done();
        terminate(e, 0, 0, 0);
        return;
    case 0x01: routine(R_DOS_01); return;
    case 0x02: routine(R_DOS_02); return;
    case 0x06: routine(R_DOS_06); return;
    case 0x07: routine(R_DOS_07); return;
    case 0x08: routine(R_DOS_08); return;
    case 0x09: routine(R_DOS_09); return;
    case 0x0A: routine(R_DOS_0A); return;
    case 0x0B: routine(R_DOS_0B); return;
    case 0x0C: {
        // Moving the head to the tail drops the keys typed ahead.
        poke16(0x41A, peek16(0x41C));
        uint8_t sub = r.R_AL;
        if (sub == 0x01 || sub == 0x06 || sub == 0x07 || sub == 0x08 || sub == 0x0A) {
            r.R_AH = sub;
            // The nested call raises InDOS and logs itself again, so both are undone first. The
            // log thus shows a single entry, with the input function in AH.
            if (counts && has_indos_) poke8(indos, peek8(indos) - 1);
            dos_calls_.pop_back();
            dos_service(e);
            return;
        }
        r.R_AL = 0;
        break;
    }
    case 0x0D: break;
    case 0x0E: r.R_AL = 5; break;
    case 0x19: r.R_AL = 2; break;
    case 0x1A:
        dta_seg_ = r.R_DS;
        dta_off_ = r.R_DX;
        break;
    case 0x25:
        poke16(r.R_AL * 4, r.R_DX);
        poke16(r.R_AL * 4 + 2, r.R_DS);
        break;
    case 0x2A:
        // The date is fixed at Tuesday, 15 June 1993, so results do not depend on the host's
        // calendar.
        r.R_CX = 1993;
        r.R_DH = 6;
        r.R_DL = 15;
        r.R_AL = 2;
        break;
    case 0x2B:
    case 0x2D: r.R_AL = 0; break;
    case 0x2C: {
        uint64_t cs = uint64_t(ticks()) * 10000 / 182;  // hundredths of a second since midnight
        r.R_CH = uint8_t(cs / 360000);
        r.R_CL = uint8_t(cs / 6000 % 60);
        r.R_DH = uint8_t(cs / 100 % 60);
        r.R_DL = uint8_t(cs % 100);
        break;
    }
    case 0x2F:
        set_seg(e, R_ES_INDEX, dta_seg_);
        r.R_BX = dta_off_;
        break;
    case 0x30:
        r.R_AL = uint8_t(v >> 8);
        r.R_AH = uint8_t(v);
        r.R_BX = 0;
        r.R_CX = 0;
        break;
    case 0x31: {
        done();
        terminate(e, r.R_AL, 3, r.R_DX);
        return;
    }
    case 0x33:
        switch (r.R_AL) {
        case 0x00: r.R_DL = break_check_; break;
        case 0x01: break_check_ = r.R_DL & 1; break;
        case 0x05:
            if (v >= 0x0400)
                r.R_DL = 3;
            else
                r.R_AL = 0xFF;
            break;
        case 0x06:
            if (v >= 0x0500) {
                r.R_BX = uint16_t((v & 0xFF) << 8 | v >> 8);
                r.R_DX = 0;
            } else {
                r.R_AL = 0xFF;
            }
            break;
        default: r.R_AL = 0xFF; break;
        }
        break;
    case 0x34:
        set_seg(e, R_ES_INDEX, kDosSegment);
        r.R_BX = indos_off_;
        break;
    case 0x35:
        r.R_BX = peek16(r.R_AL * 4);
        set_seg(e, R_ES_INDEX, peek16(r.R_AL * 4 + 2));
        break;
    case 0x36:
        // 4 sectors of 512 bytes make a cluster of 2 KB. 4000h free clusters are 32 MB, out of
        // 8000h clusters or 64 MB.
        r.R_AX = 4;
        r.R_BX = 0x4000;
        r.R_CX = 512;
        r.R_DX = 0x8000;
        break;
    case 0x3B: carry(false); break;
    case 0x3C: error(3); break;
    case 0x3D: error(2); break;
    case 0x3E: {
        unsigned h = r.R_BX;
        if (jft_entry(h) < 0) {
            error(6);
        } else {
            poke8(uint32_t(current_psp_) * 16 + 0x18 + h, 0xFF);
            carry(false);
        }
        break;
    }
    case 0x3F:
        if (jft_entry(r.R_BX) < 0) {
            error(6);
        } else {
            // Zero bytes read without carry is how DOS reports the end of a file.
            r.R_AX = 0;
            carry(false);
        }
        break;
    case 0x40: {
        int x = jft_entry(r.R_BX);
        if (x < 0) {
            error(6);
        } else if (x == 1) {
            // Only entry 1, the console, produces output. Other open handles report all CX bytes
            // as written.
            routine(R_DOS_40);
            return;
        } else {
            r.R_AX = r.R_CX;
            carry(false);
        }
        break;
    }
    case 0x44: {
        int x = jft_entry(r.R_BX);
        if (r.R_AL == 0x00) {
            if (x < 0)
                error(6);
            else {
                r.R_DX = x == 1 ? 0x80D3 : x == 0 ? 0x80C0 : 0xA0C0;
                carry(false);
            }
        } else {
            error(1);
        }
        break;
    }
    case 0x47:
        poke8(r.R_DS_BASE + r.R_SI, 0);
        carry(false);
        break;
    case 0x48: {
        unsigned largest;
        uint16_t seg = r.R_BX ? mcb_alloc(r.R_BX, current_psp_, &largest) : 0;
        // A request for 0 paragraphs allocates nothing and returns the largest free block with
        // error 8, like a request that is too large.
        if (!r.R_BX) {
            mcb_coalesce();
            largest = largest_free_block();
        }
        if (seg) {
            r.R_AX = seg;
            carry(false);
        } else {
            r.R_BX = uint16_t(largest);
            error(8);
        }
        break;
    }
    case 0x49:
        if (mcb_free(r.R_ES))
            carry(false);
        else
            error(9);
        break;
    case 0x4A: {
        unsigned largest;
        uint32_t a = uint32_t(r.R_ES - 1) * 16;
        // mcb_resize() returns false both for a bad block and for too little memory, so the bad
        // block is sorted out first to give error 9 instead of 8.
        if (peek8(a) != 'M' && peek8(a) != 'Z') {
            error(9);
        } else if (mcb_resize(r.R_ES, r.R_BX, &largest)) {
            carry(false);
        } else {
            r.R_BX = uint16_t(largest);
            error(8);
        }
        break;
    }
    case 0x4B:
        if (r.R_AL != 0) {
            error(1);
            break;
        }
        exec_service(e);
        // Lowers InDOS for a refusal and for a successful load alike, so the child starts with
        // this call no longer counted.
        done();
        return;
    case 0x4C:
        done();
        terminate(e, r.R_AL, 0, 0);
        return;
    case 0x4D:
        r.R_AX = last_exit_;
        // The code can be read once; a second call gets 0.
        last_exit_ = 0;
        break;
    case 0x4E:
    case 0x4F: error(18); break;
    case 0x50: current_psp_ = r.R_BX; break;
    case 0x51:
    case 0x62: r.R_BX = current_psp_; break;
    case 0x52:
        set_seg(e, R_ES_INDEX, kDosSegment);
        r.R_BX = kListOfLists;
        break;
    case 0x58:
        if (r.R_AL == 0) {
            r.R_AX = alloc_strategy_;
            carry(false);
        } else if (r.R_AL == 1) {
            alloc_strategy_ = r.R_BL;
            carry(false);
        } else {
            error(1);
        }
        break;
    case 0x59:
        r.R_AX = 0;
        r.R_BX = 0;
        r.R_CH = 0;
        break;
    default: r.R_AL = 0; break;
    }
    done();
}

// ------------------------------------------------------------ prompt and foreground

void Machine::inject(x86emu_t* e) {
    // Function 0Ah's wait looks for a Ctrl-C here, on every pass.
    if (break_waiting()) {
        e->x86.R_EIP = rom_entry_[R_DOS_0A_BREAK];
        return;
    }
    // Zero flag set means that no line has been put in, so the wait goes on. It is cleared at the
    // end, once the buffer is filled.
    e->x86.R_EFLG |= F_ZF;
    if (current_psp_ != shell_psp_) return;
    if (!inject_pending_) {
        // The first pass with nothing to type marks the prompt as reached and stops the emulator,
        // which ends a run waiting for at_prompt_. Later passes do not stop it again until
        // shell_exec() clears the mark.
        if (!at_prompt_) {
            at_prompt_ = true;
            stop(e);
        }
        return;
    }
    uint32_t buf = e->x86.R_DS_BASE + e->x86.R_DX;
    unsigned max = peek8(buf);
    // The size in the buffer's first byte includes the carriage return, so a size of 128 takes 127
    // characters. The count stored in the second byte leaves it out.
    std::string line = inject_line_.substr(0, max ? max - 1 : 0);
    for (size_t i = 0; i < line.size(); ++i) poke8(buf + 2 + uint32_t(i), uint8_t(line[i]));
    poke8(buf + 2 + uint32_t(line.size()), 0x0D);
    poke8(buf + 1, uint8_t(line.size()));
    console_write(line + "\r");
    inject_pending_ = false;
    e->x86.R_EFLG &= ~F_ZF;
}

void Machine::shell_exec(x86emu_t* e) {
    at_prompt_ = false;
    uint32_t buf = e->x86.R_DS_BASE + e->x86.R_DX;
    // BX carries the offset in the shell where it wants to continue. exec() makes it the child's
    // return address.
    uint16_t back = e->x86.R_BX;
    std::string line;
    for (unsigned i = 0; i < peek8(buf + 1); ++i) line += char(peek8(buf + 2 + i));
    size_t b = line.find_first_not_of(' ');
    // A blank line also discards an image handed over earlier, so it cannot be run by a later
    // command.
    if (b == std::string::npos) {
        exec_image_.clear();
        exec_loaded_ = false;
        return;
    }
    line = line.substr(b);
    size_t end = line.find(' ');
    std::string name = line.substr(0, end);
    // The tail keeps its leading blank, as DOS passes it: "KVHOOK 1C" gives " 1C".
    std::string tail = end == std::string::npos ? "" : line.substr(end);
    std::vector<uint8_t> image;
    std::string shown = name;
    // start_program() and start_builtin() hand over the image itself, and the typed name then
    // serves only for naming the process. Without one, the search path is used.
    if (exec_loaded_) {
        image.swap(exec_image_);
        exec_loaded_ = false;
    } else {
        bool found = false;
        std::vector<std::string> names = {name, upper(name)};
        // Host file systems may tell upper from lower case, so several spellings are tried in
        // order: "foo" gives foo.COM, FOO.COM and foo.com.
        if (!ends_with_com(name)) names = {name + ".COM", upper(name) + ".COM", name + ".com"};
        for (auto& dir : search_path_) {
            for (auto& n : names)
                if (ends_with_com(n) && read_file(dir + "/" + n, &image)) {
                    found = true;
                    break;
                }
            if (found) break;
        }
        if (!found) {
            console_write("Bad command or file name\r\n");
            return;
        }
    }
    if (!ends_with_com(shown)) shown += ".COM";
    program_done_ = false;
    if (std::string refused = exec(e, image, base_name(shown), tail, shell_psp_, back); !refused.empty()) {
        refuse(refused);
        // No program will end after a refusal, so the flag is set here, or a caller waiting for it
        // would run to its limit.
        program_done_ = true;
        stop(e);
    }
}

void Machine::shell_done(x86emu_t* e) {
    program_done_ = true;
    stop(e);
}

// Only queues the text. inject() types it when the shell next waits for a line, and a second call
// before that replaces the first.
void Machine::type_line(const std::string& text) {
    inject_line_ = text;
    inject_pending_ = true;
}

// Queues a host file for the shell and returns before it has run. The file is checked first, so a
// bad path fails without disturbing the foreground program.
void Machine::start_program(const std::string& host_path, const std::string& tail) {
    if (!ends_with_com(host_path)) fail("not a .COM program: " + host_path);
    std::vector<uint8_t> image;
    if (!read_file(host_path, &image)) fail("cannot read " + host_path);
    if (foreground_ != Foreground::Prompt) end_foreground();
    if (!run_until([&] { return at_prompt_; }, wait_limit)) fail("the prompt did not come back");
    // The image goes in ahead of the typed line, since shell_exec() uses it for the next command
    // that it gets.
    exec_image_ = image;
    exec_loaded_ = true;
    refusal_.clear();
    std::string name = upper(base_name(host_path));
    type_line(name + (tail.empty() ? "" : " " + tail));
    program_done_ = false;
}

ProgramResult Machine::run_program(const std::string& host_path, const std::string& tail, uint64_t limit) {
    start_program(host_path, tail);
    std::string name = upper(base_name(host_path));
    if (!run_until([&] { return program_done_; }, limit))
        fail(name + " still running after " + std::to_string(limit) + " instructions (" + registers() + ")");
    // Gives the shell time to return to its prompt. A program that was refused is reported only
    // after that, so the machine is left ready for the next command.
    run_until([&] { return at_prompt_; }, 2000000);
    if (!refusal_.empty()) fail(name + " not loaded: " + refusal_);
    return last_result_;
}

// Queues one of the built-in images. It neither waits for the prompt nor clears program_done_ or
// app_ready_, so callers do that before they call it.
void Machine::start_builtin(const std::string& command) {
    std::string name = command.substr(0, command.find(' '));
    if (name == "KVAPP")
        exec_image_ = kAppImage.bytes();
    else if (name == "KVAPPX")
        exec_image_ = kAppExtImage.bytes();
    else if (name == "KVDISK")
        exec_image_ = kDiskImage.bytes();
    else if (name == "KVGFX")
        exec_image_ = kGraphicsImage.bytes();
    else if (name == "KVHOOK")
        exec_image_ = kHookImage.bytes();
    else if (name == "KVSK")
        exec_image_ = kSidekickImage.bytes();
    exec_loaded_ = true;
    refusal_.clear();
    type_line(command);
}

void Machine::start_foreground_program(const std::string& host_path, const std::string& tail) {
    start_program(host_path, tail);
    // Long enough to be loaded and to reach its first wait for a key.
    if (run_until([&] { return program_done_; }, 2000000)) {
        if (!refusal_.empty()) fail(upper(base_name(host_path)) + " not loaded: " + refusal_);
        fail(upper(base_name(host_path)) + " ended instead of staying in the foreground");
    }
    foreground_ = Foreground::Program;
}

void Machine::end_foreground() {
    if (foreground_ == Foreground::Prompt) return;
    if (foreground_ == Foreground::Program) {
        // A program of the script's own ends only by its own keys.
        bool ok = program_done_ || run_until([&] { return program_done_; }, 2000000);
        // Reset before the failure is raised, so a later call does not wait for the same program
        // again.
        foreground_ = Foreground::Prompt;
        if (!ok) fail("the program started with `start` is still running: end it with its own keys first");
        run_until([&] { return at_prompt_; }, 2000000);
        return;
    }
    // The request flag and the key together bring a built-in program to its end. program_done_ is
    // cleared first, so that only this ending satisfies the wait, and the request is withdrawn
    // before a failure is reported.
    quit_requested_ = true;
    buffer_put(0xFFFF);
    program_done_ = false;
    bool ok = run_until([&] { return program_done_; }, 20000000);
    quit_requested_ = false;
    foreground_ = Foreground::Prompt;
    if (!ok) fail("the foreground program did not end");
    run_until([&] { return at_prompt_; }, 2000000);
}

void Machine::set_foreground(Foreground f) {
    if (f == foreground_) return;
    end_foreground();
    if (f == Foreground::Prompt) return;
    if (!run_until([&] { return at_prompt_; }, wait_limit)) fail("the prompt did not come back");
    const char* cmd = f == Foreground::App      ? "KVAPP"
                      : f == Foreground::AppExt ? "KVAPPX"
                      : f == Foreground::Disk   ? "KVDISK"
                                                : "KVGFX";
    received_.clear();
    // Cleared before the start, so the wait below sees the signal of the new program and not that
    // of the one before.
    app_ready_ = false;
    start_builtin(cmd);
    if (!run_until([&] { return app_ready_; }, wait_limit)) fail("the foreground program did not start");
    // Set only once the program has reported ready. After a failed start the state stays at the
    // prompt.
    foreground_ = f;
}

void Machine::install_hook(uint8_t vector) {
    if (foreground_ != Foreground::Prompt) end_foreground();
    if (!run_until([&] { return at_prompt_; }, wait_limit)) fail("the prompt did not come back");
    hook_vector_ = vector;
    static const char* hex = "0123456789ABCDEF";
    // The vector is passed as two hex digits: 1Ch becomes "KVHOOK 1C".
    std::string cmd = std::string("KVHOOK ") + hex[vector >> 4] + hex[vector & 15];
    program_done_ = false;
    start_builtin(cmd);
    // Unlike the foreground programs, this one has to end and hand back the prompt, so foreground_
    // stays at Prompt.
    if (!run_until([&] { return program_done_; }, wait_limit)) fail("the hook program did not end");
    run_until([&] { return at_prompt_; }, 2000000);
}

void Machine::install_sidekick(bool wrap) {
    if (foreground_ != Foreground::Prompt) end_foreground();
    if (!run_until([&] { return at_prompt_; }, wait_limit)) fail("the prompt did not come back");
    sidekick_wrap_ = wrap;
    // Cleared before the command is queued; a value left over from the previous program would end
    // the wait at once.
    program_done_ = false;
    start_builtin(wrap ? "KVSK 0002" : "KVSK");
    if (!run_until([&] { return program_done_; }, wait_limit)) fail("the SideKick stand-in did not end");
    run_until([&] { return at_prompt_; }, 2000000);
}

}  // namespace kovapc
