// Binaries assembled from rom/*.asm at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovapc {

struct Image {
    const unsigned char* data;
    size_t size;
    std::vector<uint8_t> bytes() const { return {data, data + size}; }
};

extern const Image kBiosImage;
extern const Image kShellImage;
extern const Image kAppImage;
extern const Image kAppExtImage;
extern const Image kDiskImage;
extern const Image kGraphicsImage;
extern const Image kHookImage;
extern const Image kSidekickImage;

}  // namespace kovapc
