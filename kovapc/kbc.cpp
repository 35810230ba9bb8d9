#include "kovapc/kbc.h"

namespace kovapc {

uint8_t Kbc::in(uint16_t port, uint64_t) {
    if (port == 0x60) {
        full_ = false;
        return data_;
    }
    return uint8_t(0x14 | (full_ ? 1 : 0));  // 64h: system flag, keyboard enabled, output full
}

}  // namespace kovapc
