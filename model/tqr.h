#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavrin {

// The module matrix of one QR symbol.
struct QrMatrix {
    std::int32_t size = 0;              // modules per side; 0 when there is no symbol
    std::vector<std::uint8_t> modules;  // size * size, row by row; 1 dark, 0 light
};

// Encodes text (up to its first zero byte) at medium error correction.
// Never throws on bad input: an empty or too long text gives size 0.
QrMatrix encode_qr(const std::string& text);

}  // namespace Tavrin
