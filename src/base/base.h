// What every subsystem relies on before anything else: where start-up code
// and data are placed, and how C++ and assembly call each other.
#pragma once

#include <stdint.h>

// Lifetime. Code and data are resident unless placed with the start-up:
// KOVA_STARTUP, KOVA_STARTUP_DATA and KOVA_STARTUP_VARIABLE in C++, the
// sections .startup_text, .startup_rodata and .startup_data in NASM. The
// linker puts those above the stack, in the part of memory that is not kept:
// nothing reached from an interrupt handler or a pop-up may be marked so.
//
// Most of the resident program is NASM. The C++ that stays resident is only
// what the pop-up, the unload and the service entry reach, and it is this
// list; the footprint test resident-cpp fails when the link keeps another
// C++ function below the stack, or no longer keeps one of these:
//
//   app/palette.cpp: ReadPalette SetDacColour
//   app/service.cpp: UnloadFromServiceEntry UnloadFromService
//   app/startup.cpp: EditorPopupEntry
//   dos/dos.cpp: CallDos BiosCall
//   resident/install.cpp: UnloadResident DosFunction
//   resident/popups.cpp: DisablePopups
//   resident/registry.cpp: WithdrawModule SetNewer PokeFar
//   rt/start.cpp: PspSegment
//   rt/strings.cpp: memcpy memset
//   screen/cursor.cpp: HideCursor

// Code and constants used only until the program goes resident.
#define KOVA_STARTUP __attribute__((section(".startup_text"), noinline))
#define KOVA_STARTUP_DATA __attribute__((section(".startup_rodata")))
#define KOVA_STARTUP_VARIABLE __attribute__((section(".startup_data")))

// The line between C++ and NASM. Every routine of one language that the other
// calls is declared `extern "C"` in its subsystem's header, so both sides use
// the plain name. C++ passes its first three arguments in EAX, EDX and ECX
// and the rest on the stack (-mregparm=3); a routine marked KOVA_STACK_ARGS
// takes all of its arguments on the stack instead, as a NASM routine that
// other NASM pushes arguments for, or a C++ function entered from NASM, needs.
// Either way the callee keeps EBX, ESI, EDI, EBP, DS and ES, returns in EAX
// and leaves the arguments for the caller to remove (o32 ret: a 32-bit near
// return address).
#define KOVA_STACK_ARGS __attribute__((regparm(0)))
// NASM's near helpers (lower-case names, a 16-bit return) are called from
// C++ by inline assembly, "call name", naming as clobbered what the helper's
// own comment says it changes.
//
// NASM names: a C entry, or a routine the design names, carries that name
// (WriteAt, TryPopup); a file's own near helpers are lower case (put,
// read_shape), and those that other files call carry their folder's prefix
// (screen_locate, dos_int10); a section is named after the symbol it holds,
// or after the first of a group (.bss.Ret08) or the routine it serves
// (.text.EditorPopup).

// Layout definition files (layout.def of a subsystem) list fields and sizes
// shared with NASM as KOVA_FIELD(record, field, offset) and
// KOVA_SIZE(record, size); C++ includes a file with these to check its
// records against it, NASM (through the subsystem's layout.inc) to get the
// offsets as Record_Field and Record_size.
#define KOVA_CHECK_FIELD(s, f, o) static_assert(__builtin_offsetof(s, f) == (o), #s "." #f " offset");
#define KOVA_CHECK_SIZE(s, n) static_assert(sizeof(s) == (n), #s " size");
