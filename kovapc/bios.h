// What the BIOS files share.
#pragma once

#include <cstdint>

namespace kovapc {

// The BIOS data area, 0040:0000.
constexpr uint32_t BDA = 0x400;

}  // namespace kovapc
