// The run-time: program start and halt, the exit-procedure chain, the heap,
// console text streams, number-to-text and the compiler's memory primitives.
#pragma once

#include "dos/dos.h"

// ---- start-up and halt ----------------------------------------------------------

// Entered once by the start-up code with the stack, BSS, heap pointers and the
// run-time's own vectors set up; returning from it halts with exit code 0.
extern "C" void ProgramMain();

using ExitProcedure = void (*)();

// The head of the exit-procedure chain. A subsystem keeps the head it found,
// puts its own procedure in front, and restores the kept head as its first step.
ExitProcedure ExitChainHead();
void SetExitChainHead(ExitProcedure proc);
// Puts proc at the head of the chain and returns the head it displaced, which
// proc hands back to SetExitChainHead as its first step.
ExitProcedure HookExitProcedure(ExitProcedure proc);

// Runs the exit chain, puts back the vectors taken at start-up and ends the
// process with DOS function 4Ch and `code`.
[[noreturn]] void Halt(uint8_t code);
// The exit code of the halt in progress (valid inside exit procedures).
uint8_t CurrentExitCode();

uint16_t PspSegment();
// DOS version as function 30h gave it at start-up: major high, minor low.
uint16_t StartupDosVersion();
// One of the vectors 00h, 02h, 23h, 24h and 75h as found at start-up.
FarPointer StartupVector(uint8_t number);
// The vectors the run-time keeps, in the order it puts them back.
KOVA_STARTUP_DATA inline constexpr uint8_t StartupVectorNumbers[5] = {0x00, 0x02, 0x23, 0x24, 0x75};

// The resident stack, the pop-ups' own: the start-up runs on a stack of its
// own above the part kept. Until a pop-up uses it, every byte holds
// StackFillByte.
extern "C" char __stack_bottom[], __stack_top[];
constexpr uint8_t StackFillByte = 0xA5;

// The entry code (rt/entry.asm) and the C++ it calls. RtStart is entered once
// with the stack and BSS set up; RtDivideError and RtCtrlC are where the
// run-time's INT 00h and INT 23h handlers go on to.
extern "C" {
void RtStart();
void RtDivideError();
void RtCtrlC();
// In rt/entry.asm: the run-time's handlers of INT 00h, 23h and 24h, and the
// answer its INT 24h handler gives DOS (3, fail, from DOS 3.0 on; else 0).
void RtInt00();
void RtInt23();
void RtInt24();
extern uint8_t RtCritErrResult;
}

// ---- heap -------------------------------------------------------------------------
// The heap starts just above the stack and grows upwards to the heap top
// pointer (kept normalised: offset 0..15). The free list lies at the very top
// of the program's memory block, 8 bytes an entry (start, end), growing down
// from the block's end; its lower end is the free-list pointer, whose offset 0
// stands for the address 64 KB above its segment.

FarPointer HeapStartPointer();
FarPointer HeapTopPointer();
FarPointer FreeListPointerRaw();
void SetFreeListPointerRaw(FarPointer p);
// The pointers themselves, for the allocator of the kit (kit/kit.h).
extern FarPointer HeapStart, HeapTop, FreeList;

// ---- text streams ---------------------------------------------------------------

struct TextStream;
// Handlers return an I/O result; 0 is success.
using TextHandler = uint16_t (*)(TextStream&);

enum : uint16_t { ModeClosed = 0xD7B0, ModeInput = 0xD7B1, ModeOutput = 0xD7B2 };
constexpr uint16_t TextBufferSize = 128;

struct TextStream {
    uint16_t Handle;
    uint16_t Mode;
    uint16_t BufSize;
    uint16_t BufPos;
    uint16_t BufEnd;
    char* BufPtr;
    TextHandler OpenFunc;
    TextHandler InOutFunc;
    TextHandler FlushFunc;
    TextHandler CloseFunc;
    ShortString<12> Name;
    char Buffer[TextBufferSize];
};

extern TextStream Input;
extern TextStream Output;

// Binds a stream to the DOS default driver (handle I/O through INT 21h).
void AssignDosText(TextStream& t, uint16_t handle);
// For an open handler: reading streams transfer with `read`, all others are
// switched to writing and transfer and flush with `write`; nothing else to do
// on flushing a reading stream or on closing.
uint16_t BindTextHandlers(TextStream& t, TextHandler read, TextHandler write);
// Opens for reading (ModeInput) or writing (ModeOutput) through the stream's
// open handler; closes first if open.
uint16_t OpenText(TextStream& t, uint16_t mode);
uint16_t CloseText(TextStream& t);

// Each of these is one write statement: it ends with a flush.
void WriteString(TextStream& t, const CountedString& s);
void WriteChar(TextStream& t, char ch);
void WriteLine(TextStream& t);
void WriteNumber(TextStream& t, int32_t value, uint8_t width);
// WriteString then WriteLine, as one statement.
void WriteStringLine(TextStream& t, const CountedString& s);

// Reads the rest of the current line (without its CR LF) into s, up to 255
// characters, and moves past the line end.
void ReadLine(TextStream& t, CountedString& s);

// ---- numbers and memory -------------------------------------------------------

// Decimal text of `value`, right-aligned in at least `width` characters.
void NumberToText(int32_t value, uint8_t width, CountedString& out);

// The compiler's own calls; the counted-string helpers are in dos/dos.h.
extern "C" {
void* memcpy(void* dest, const void* src, unsigned count);
void* memmove(void* dest, const void* src, unsigned count);
void* memset(void* dest, int value, unsigned count);
int memcmp(const void* a, const void* b, unsigned count);
}
