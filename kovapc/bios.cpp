// The rest of the ROM BIOS: the data area at power-on, and the small
// services (equipment, memory size, disk, serial, printer, system, clock).
#include <x86emu.h>

#include "kovapc/bios.h"
#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

void Machine::bios_init() {
    bool mono = adapter_is(Adapter::Mono) || options_.mode == 7;
    poke16(BDA + 0x10, uint16_t(0x0021 | (mono ? 0x30 : 0x20)));  // one floppy, video, no coprocessor
    poke16(BDA + 0x13, uint16_t(options_.memory_kb));
    poke16(BDA + 0x1A, 0x001E);
    poke16(BDA + 0x1C, 0x001E);
    poke16(BDA + 0x80, 0x001E);
    poke16(BDA + 0x82, 0x003E);
    poke16(BDA + 0x72, 0x1234);
    poke8(BDA + 0x75, 1);
    poke8(BDA + 0x96, 0x10);  // enhanced keyboard
    pic_.set_mask(0xB8);  // timer, keyboard, cascade, IRQ6 enabled
    video_init();
}

void Machine::small_service(x86emu_t* e, int id) {
    switch (id) {
    case T_DISK_BEGIN: e->x86.R_CX = uint16_t(options_.disk_ticks); break;
    case T_DISK_END:
        if (e->x86.R_AH == 0x08) {  // drive parameters of one hard disk
            e->x86.R_CX = 0xFFFF;
            e->x86.R_DX = 0x0F01;
        }
        e->x86.R_AH = 0;
        set_stacked_flags(e, F_CF, 0);
        break;
    case T_DISK25_END: e->x86.R_AX = 0; break;
    case T_INT11: e->x86.R_AX = peek16(0x410); break;
    case T_INT12: e->x86.R_AX = peek16(0x413); break;
    case T_INT14:
    case T_INT17:
        e->x86.R_AH = id == T_INT14 ? 0x80 : 0x30;  // serial: timed out; printer: not selected
        break;
    case T_INT15:
        e->x86.R_AH = 0x86;  // no such function (C0h included: no configuration table)
        set_stacked_flags(e, F_CF, F_CF);
        break;
    case T_INT1A:
        switch (e->x86.R_AH) {
        case 0x00:
            e->x86.R_CX = peek16(0x46E);
            e->x86.R_DX = peek16(0x46C);
            e->x86.R_AL = peek8(0x470);
            poke8(0x470, 0);
            break;
        case 0x01:
            poke16(0x46E, e->x86.R_CX);
            poke16(0x46C, e->x86.R_DX);
            poke8(0x470, 0);
            break;
        default:
            set_stacked_flags(e, F_CF, F_CF);  // no real-time clock
            break;
        }
        break;
    default: break;
    }
}

}  // namespace kovapc
