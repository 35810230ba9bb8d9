// The resident manager: interrupt vector slots, the resident-module registry,
// the pop-up table, the interrupt handlers with the DOS context switch, and
// installation, going resident and unloading.
//
// Pop-up procedures written in C++
// --------------------------------
// A PopupProcedure is a far procedure taking one FarPointer argument (the
// address of the interrupted program's SavedRegisters) that it removes on
// return. KOVA_POPUP_PROCEDURE makes the far entry for a C++ function:
//
//     extern "C" KOVA_STACK_ARGS void EditorPopup(FarPointer savedRegisters);
//     KOVA_POPUP_PROCEDURE(EditorPopupEntry, EditorPopup)   // at namespace scope
//     ...
//     RegisterPopup(PopupHotKey, FarAddress(EditorPopupEntry), FarAddress(__stack_top), true);
//
// The entry (two instructions, then PopupCppEntry in popthunk.asm) keeps
// EAX..EDI, EBP and ESP in full, DS, ES, FS and GS of whatever ran before,
// gives the function DS = ES = our segment (SS is already the pop-up stack in
// our segment), the upper half of ESP zero and DF clear, and puts everything
// back afterwards. EmergencyResume called anywhere below the function leaves
// through the same restoring path.
#pragma once

#include "dos/dos.h"

// ---- shared layouts ------------------------------------------------------------
// Laid out byte for byte; resident/layout.def holds the offsets that the NASM
// side uses, and resident/layout.cpp checks them against these records.

struct __attribute__((packed)) ManagerStateRecord {
    FarPointer InDosFlagPtr;
    FarPointer CritErrFlagPtr;
    // The vectors found at installation, which the handlers pass calls on
    // to. The vector slots hold them as well, but a slot forgets its vector
    // when it is given back, while a handler that the unload interrupted
    // (the INT 16h poll that started the pop-up) goes on passing calls on
    // through these: the copy is not a spare.
    FarPointer PrevInt05, PrevInt08, PrevInt09, PrevInt10, PrevInt13, PrevInt14, PrevInt16, PrevInt17, PrevInt25,
        PrevInt26, PrevInt28;
    FarPointer InstallInt02, InstallInt75;
    uint8_t RequestedSlot;
    uint8_t PopupsEnabled;
    uint16_t RequestTicks;
    uint16_t PopupRequest;
    uint16_t ManagerDataSeg;
    FarPointer ProgramDta;
    uint16_t ProgramPsp;
    uint8_t DosSwitchNeeded;
    uint8_t Dos3OrLater;
    uint16_t BusyBits;
};

// The interrupted program's DOS context, kept while a pop-up runs inside it.
struct __attribute__((packed)) DosContextRecord {
    uint8_t SavedBreakState;
    uint16_t SavedPsp;
    FarPointer SavedInt02, SavedInt1B, SavedInt23, SavedInt24, SavedInt75;
    FarPointer SavedDta;
    uint16_t SwitchReturn;
    FarPointer PopupProc;
    uint8_t SavedBiosBreak;  // the BIOS's break flag byte, 0040:0071h
};

constexpr unsigned PopupSlotCount = 8;
// The busy bits and the hot-key table's length (HotKeyScanCodes: scan codes
// 0 to 83), from resident/layout.def.
#define KOVA_FIELD(s, f, o)
#define KOVA_SIZE(s, n)
#define KOVA_VALUE(name, v) constexpr uint16_t name = v;
#include "resident/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
#undef KOVA_VALUE

// Slot n (1 to 8) is entry n - 1 of each array.
struct __attribute__((packed)) PopupTableRecord {
    FarPointer Procedure[PopupSlotCount];  // nil: free slot
    FarPointer StackTop[PopupSlotCount];
    uint8_t Busy[PopupSlotCount];
    uint8_t UsesDos[PopupSlotCount];
    uint8_t HotKeySlot[HotKeyScanCodes];
    uint8_t HotKeyShift[HotKeyScanCodes];
};

// Shared with other copies of the program: never change it.
struct __attribute__((packed)) ModuleRecord {
    FarPointer Name;  // a CountedString in the module's own memory
    uint16_t FormatTag;
    FarPointer ServiceEntry;
    FarPointer Older;
    FarPointer Newer;
};

struct __attribute__((packed)) EmergencyReturnRecord {
    uint16_t StackSegment;
    uint16_t StackOffset;
    uint16_t ResumePoint;
};

// What TryPopup leaves on the interrupted stack while a pop-up runs: the
// registers in RegisterBlock order, then the interrupt frame.
struct __attribute__((packed)) SavedRegisterFrame {
    uint16_t AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags;
    uint16_t ReturnOffset, ReturnSegment, ReturnFlags;
};

// BusyBits, one per watched service in progress, as resident/layout.def
// gives them to both languages: BusyInt05 .. BusyInt28, BusyDosSwitch,
// BusyRefusalTone (a request turned down at DOS's question, while its tone
// sounds).

// HotKey: scan code low, shift mask high (01h Right Shift, 02h Left Shift,
// 04h Ctrl, 08h Alt).
using HotKey = uint16_t;
enum : uint8_t { ShiftRight = 0x01, ShiftLeft = 0x02, ShiftCtrl = 0x04, ShiftAlt = 0x08 };
constexpr HotKey MakeHotKey(uint8_t scan, uint8_t mask) { return HotKey(mask << 8 | scan); }

// In resident/handlers.asm.
extern "C" {
// Beside the handlers (reached through CS while a handler runs).
extern ManagerStateRecord ManagerState;
extern DosContextRecord DosContext;
// In the data segment.
extern PopupTableRecord PopupTable;
extern uint8_t DosPopupActive;
extern EmergencyReturnRecord EmergencyReturn;
extern ModuleRecord OwnModuleRecord;
extern uint8_t ModuleAnnounced;
extern const uint16_t ModuleQueryWord;  // F0F0h; the answer is 0F0Fh
extern const uint8_t DefaultServiceEntry;  // CFh, an IRET

// The handlers; their far addresses go into the vectors.
void Int05Handler();
void Int08Handler();
void Int09Handler();
void Int10Handler();
void Int13Handler();
void Int14Handler();
void Int16Handler();
void Int17Handler();
void Int25Handler();
void Int26Handler();
void Int28Handler();
void PopupCriticalErrorHandler();
// The error code (low byte of DI) of the last critical error the pop-up's
// handler failed; whoever wants it sets FFh first.
extern uint8_t PopupCriticalError;
void PopupBreakHandler();

// Abandons the innermost running pop-up procedure: the manager goes on as if
// it had returned. Only while a pop-up procedure runs.
[[noreturn]] void EmergencyResume();
}

// ---- vector slots ------------------------------------------------------------------

struct __attribute__((packed)) VectorSlot {
    uint8_t InterruptNumber;
    FarPointer SavedVector;  // nil once given back
    FarPointer Handler;
    uint8_t Taken;
};
constexpr unsigned VectorSlotCount = 20;
// The manager takes slots 1 to ManagerSlotCount, one per watched interrupt
// (05h, 08h, 09h, 10h, 13h, 14h, 16h, 17h, 25h, 26h, 28h); the slots above
// are the program's.
constexpr uint8_t ManagerSlotCount = 11;
extern VectorSlot VectorSlots[VectorSlotCount];  // slot n is entry n - 1

bool TakeVector(uint8_t interruptNumber, uint8_t slot, FarPointer handler);
void GiveBackVector(uint8_t slot);
void GiveBackAllVectors();  // slots 20 down to 1
void InitVectorSlots();  // once at start, before InitResidentManager
void VectorSlotsExitProc();

// ---- resident-module registry ----------------------------------------------------

// The walk from the answering module through Older ends at a repeat or after
// ModuleChainLimit records: a chain that does not end holds no name.
constexpr unsigned ModuleChainLimit = 64;
FarPointer FindModule(FarPointer name);
bool ModuleResident(FarPointer name);
// A nil serviceEntry stands for DefaultServiceEntry. Does nothing when announced.
void AnnounceModule(FarPointer name, FarPointer serviceEntry);
void WithdrawModule();

// ---- pop-up table ------------------------------------------------------------------

// False, changing nothing, for a scan code outside 1..83 or already in use, a
// nil procedure, or a ninth pop-up. `stack` is the pop-up's SS:SP.
bool RegisterPopup(HotKey key, FarPointer proc, FarPointer stack, bool usesDos);
void EnablePopups();
void DisablePopups();

// Defines `extern "C" void Entry()`, the far PopupProcedure entry that runs
// `extern "C" KOVA_STACK_ARGS void Function(FarPointer)`; never call Entry
// from C++.
#define KOVA_POPUP_PROCEDURE(Entry, Function)             \
    extern "C" void Entry();                              \
    extern "C" KOVA_STACK_ARGS void Function(FarPointer); \
    asm(".section .text." #Entry                          \
        ",\"ax\",@progbits\n"                             \
        ".globl " #Entry "\n" #Entry                      \
        ":\n"                                             \
        "\tpushw $" #Function                             \
        "\n"                                              \
        "\tjmp PopupCppEntry\n"                           \
        ".previous");

// The caller's SS and SP, for a pop-up that runs below the current frame.
inline __attribute__((always_inline)) FarPointer CurrentStackTop() {
    uint16_t ss, sp;
    asm volatile("movw %%ss, %0\n\tmovw %%sp, %1" : "=r"(ss), "=r"(sp));
    return FarPointer{sp, ss};
}

// ---- installation, going resident, unloading ---------------------------------------

extern uint8_t SideKickFound;
extern uint8_t StayingResident;
extern uint8_t ManagerInstalled;
extern uint16_t DosVersion;
extern FarPointer InitialFreeListEnd;
extern uint16_t InitialStackSegment;

// Once at start: checks SideKick and the DOS version, records DOS's state and
// takes the manager's vectors; halts with exit code 1 on failure.
void InitResidentManager();
// Paragraphs from the PSP up to and including the one holding the heap top.
uint16_t ResidentParagraphs();
// Ends the program and keeps `paragraphs` resident; comes back (false) only
// when it cannot.
bool GoResident(uint16_t paragraphs, uint8_t exitCode);
// Removes the resident program when no vector it took has been taken over
// since; false, changing nothing, otherwise. Runs inside a pop-up.
// Also called from NASM (app/service.asm).
// The unload's walk along the chain of `interrupt` to our `handler` (in
// resident/unlink.asm): true when only handlers with the sharing header, or
// one of ours, stand in front; then, with `change`, what led to `handler`
// leads to `next`.
extern "C" KOVA_STACK_ARGS bool ChainUnlink(uint8_t interrupt, uint16_t handler, uint8_t change, FarPointer next);
extern "C" bool UnloadResident();
void ManagerExitProc();

// Used inside installation; open to the test programs.
void InstallManager();
bool CollectSystemState();
[[noreturn]] void AbortInstall(bool versionProblem);
FarPointer FreeListPointer();
int32_t PointerDistance(FarPointer high, FarPointer low);
bool SideKickSignatureAt(FarPointer handler);
