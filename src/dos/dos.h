// DOS and string support: register-block interrupt calls, interrupt vectors,
// far memory and ports, counted strings (their helpers are in kit/kit.h).
#pragma once

#include "base/base.h"

// ---- shared types -----------------------------------------------------------

// A real-mode address, offset word first, then segment word; nil is 0000:0000.
struct FarPointer {
    uint16_t Offset;
    uint16_t Segment;
};
static_assert(sizeof(FarPointer) == 4, "FarPointer is two words");

inline bool IsNil(FarPointer p) { return p.Offset == 0 && p.Segment == 0; }
inline FarPointer MakeFar(uint16_t seg, uint16_t off) { return FarPointer{off, seg}; }
inline uint32_t LinearAddress(FarPointer p) { return (uint32_t(p.Segment) << 4) + p.Offset; }
// The address of a linear one with the offset 0 to 15.
inline FarPointer NormalFar(uint32_t linear) { return FarPointer{uint16_t(linear & 15), uint16_t(linear >> 4)}; }
inline bool SameFar(FarPointer a, FarPointer b) { return a.Offset == b.Offset && a.Segment == b.Segment; }

// One length byte followed by up to 255 characters.
struct CountedString {
    uint8_t Length;
    char Chars[255];
};
static_assert(sizeof(CountedString) == 256, "CountedString is a length byte and 255 characters");

// A counted string with room for N characters; the same layout as the first
// N + 1 bytes of a CountedString, so it can be passed wherever one is read.
template <unsigned N>
struct ShortString {
    uint8_t Length;
    char Chars[N];
    const CountedString& Str() const { return *reinterpret_cast<const CountedString*>(this); }
    CountedString& Str() { return *reinterpret_cast<CountedString*>(this); }
};

// Builds a ShortString constant from a string literal at compile time.
template <unsigned N, unsigned L>
constexpr ShortString<N> Counted(const char (&text)[L]) {
    static_assert(L - 1 <= N, "text longer than its room");
    ShortString<N> s{};
    s.Length = uint8_t(L - 1);
    for (unsigned i = 0; i + 1 < L; ++i) s.Chars[i] = text[i];
    return s;
}

// ---- register-block interrupt calls -------------------------------------------

#define KOVA_REG16(X, L, H) \
    union {                 \
        uint16_t X;         \
        struct {            \
            uint8_t L, H;   \
        };                  \
    }

// Ten 16-bit registers in this order; each field holds its low byte first.
struct RegisterBlock {
    KOVA_REG16(AX, AL, AH);
    KOVA_REG16(BX, BL, BH);
    KOVA_REG16(CX, CL, CH);
    KOVA_REG16(DX, DL, DH);
    uint16_t BP;
    uint16_t SI;
    uint16_t DI;
    uint16_t DS;
    uint16_t ES;
    uint16_t Flags;
};
// Laid out once, in dos/layout.def, for CallInterrupt in NASM.
static_assert(sizeof(RegisterBlock) == 20, "RegisterBlock is ten words");

enum : uint16_t { CarryFlag = 0x0001, ZeroFlag = 0x0040, InterruptFlag = 0x0200 };

// Issues software interrupt `number` with AX..ES loaded from `regs` and writes
// all ten fields back, Flags as the interrupt returned them. Re-entrant: the
// interrupt is entered through the vector table, no code is patched. In
// dos/interrupts.asm, which also holds the register-level entries for NASM.
extern "C" KOVA_STACK_ARGS void CallInterrupt(uint8_t number, RegisterBlock& regs);
void CallDos(RegisterBlock& regs);
// A DOS function with AX, BX, CX and DS:DX, DX an address in KOVA's segment:
// AX comes back, and `failed` is the carry. Start-up code.
uint16_t DosCall(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx, bool& failed);
// The DOS version, major high, minor low, as the run-time found it at start.
extern "C" uint16_t KnownDosVersion;
// CallInterrupt with the four general registers given and the rest zero; the
// video BIOS unless told.
RegisterBlock BiosCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint8_t number = 0x10);
// DOS functions 35h and 25h; below DOS 2.0 (KnownDosVersion) GetVector reads
// the vector table itself, as DOS 1.x has no function 35h. In dos/interrupts.asm.
extern "C" KOVA_STACK_ARGS void GetVector(uint8_t number, FarPointer& vector);
extern "C" KOVA_STACK_ARGS void SetVector(uint8_t number, FarPointer vector);

// The program's own segment (CS = DS = ES = SS in the tiny model).
inline uint16_t OwnSegment() {
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}
// Far address of an object or routine of this program.
template <typename T>
inline FarPointer FarAddress(T* p) {
    return FarPointer{uint16_t(uintptr_t(p)), OwnSegment()};
}

// ---- far memory (through FS; the compiler owns DS and ES) ---------------------

inline uint8_t PeekByte(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}
inline uint16_t PeekWord(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}
inline void PokeByte(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t(off)), "q"(v) : "memory");
}
inline void PokeWord(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t(off)), "r"(v) : "memory");
}
inline FarPointer PeekFar(uint16_t seg, uint16_t off) {
    return FarPointer{PeekWord(seg, off), PeekWord(seg, uint16_t(off + 2))};
}
inline void PokeFar(uint16_t seg, uint16_t off, FarPointer p) {
    PokeWord(seg, off, p.Offset);
    PokeWord(seg, uint16_t(off + 2), p.Segment);
}

// Compares count bytes at a far address with bytes of this program.
bool FarEqual(FarPointer far, const void* near, uint16_t count);

// ---- memory blocks and the environment -------------------------------------------
// Another program's block, the environment included, is read only within the
// size its memory control block gives.

// The bytes of the block whose first paragraph is `segment`, from the memory
// control block in the paragraph before it; 0 for segment 0 (an environment
// given back) and when that is no MCB (its first byte neither 'M' nor 'Z').
uint32_t MemoryBlockBytes(uint16_t segment);
// From DOS 3.0 on the program's own path follows the environment's strings
// (each ended by 0, the list by an empty one) and a word count. Copies it to
// path; false, path empty, when there is none, it is longer than `room`
// characters, or the block ends first.
bool EnvironmentProgramPath(uint16_t env, CountedString& path, uint8_t room = 255);
// The value of the string NAME=... (`name` in upper case with its "=", the
// string's name in any case), zero-terminated, cut to `room` - 1
// characters; false when there is none.
bool EnvironmentValue(uint16_t env, const CountedString& name, char* out, unsigned room);

// ---- ports and the interrupt flag ---------------------------------------------

inline uint8_t InPort(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
inline void OutPort(uint16_t port, uint8_t v) { asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port)); }
inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
