// Trap numbers of the ROM and the built-in programs; the same list is in
// rom/traps.inc.
#pragma once

namespace kovapc {

enum Trap {
    T_VIDEO = 1,
    T_KBD_IRQ = 2,
    T_KEY_SVC = 3,
    T_KEY_READ = 4,
    T_DISK_BEGIN = 5,
    T_DISK_END = 6,
    T_INT11 = 7,
    T_INT12 = 8,
    T_INT14 = 9,
    T_INT15 = 10,
    T_INT17 = 11,
    T_INT1A = 12,
    T_DOS = 13,
    T_DOS_EXIT = 14,
    T_DOS_EXIT_FL = 15,
    T_INJECT = 16,
    T_INT20 = 17,
    T_INT27 = 18,
    T_INT23 = 19,
    T_INT24 = 20,
    T_INT29 = 21,
    T_SHELL_EXEC = 22,
    T_SHELL_DONE = 23,
    T_APP_READY = 24,
    T_APP_KEY = 25,
    T_HOOK_ARG = 26,
    T_SK_INSTALL = 27,
    T_DISK25_END = 28,
    T_INT05 = 29,
    T_CRIT_BEGIN = 30,
    T_CRIT_END = 31,
    T_CRIT_RESULT = 32,
    T_CPU_FAULT = 33,
};

// Entry points listed at the start of the ROM image, in this order.
enum RomEntry {
    R_INT08, R_INT09, R_INT10, R_INT13, R_INT16, R_INT11, R_INT12, R_INT14,
    R_INT15, R_INT17, R_INT1A, R_IRET, R_IRQ_MASTER, R_IRQ_SLAVE, R_INT21, R_INT20,
    R_INT25, R_INT26, R_INT27, R_INT23, R_INT24, R_INT28, R_INT29, R_INT2F,
    R_DOS_01, R_DOS_02, R_DOS_06, R_DOS_07, R_DOS_09, R_DOS_0A, R_DOS_0B, R_DOS_40,
    R_INT05, R_DOS_CRIT, R_INT00, R_INT06,
    R_COUNT
};

}  // namespace kovapc
