/*
 * Compares the QR encoder with a known symbol and probes its size limits. encode_qr gives a side
 * length and a flat list of modules; small helpers read that list as text, as single modules or as
 * format bits.
 */
#include <string>

#include <gtest/gtest.h>

#include "model/tqr.h"
#include "qr_known_symbol.h"

using namespace Tavrin;

namespace {

std::string module_text(const QrMatrix& m)
{
    std::string out;
    for (auto module : m.modules)
        out.push_back(module ? '1' : '0');
    return out;
}

int module(const QrMatrix& m, int x, int y)
{
    // Modules are stored row by row: in a symbol of size 21, column 8 of row 13 is index 281.
    return m.modules[static_cast<std::size_t>(y * m.size + x)];
}

// The 15 format bits next to the top-left finder, unmasked; the top two give the level (M is 00).
int format_bits(const QrMatrix& m)
{
    // Bits 0 to 5 run down column 8. Row 6 and column 6 belong to the timing patterns and are
    // skipped, so bits 6 to 8 turn the corner and bits 9 to 14 read row 8 from column 5 to column
    // 0.
    int bits = 0;
    for (int i = 0; i <= 5; ++i)
        bits |= module(m, 8, i) << i;
    bits |= module(m, 8, 7) << 6;
    bits |= module(m, 8, 8) << 7;
    bits |= module(m, 7, 8) << 8;
    for (int i = 9; i < 15; ++i)
        bits |= module(m, 14 - i, 8) << i;
    return bits ^ 0x5412;
}

}  // namespace

TEST(Qr, KnownSymbolModuleByModule)
{
    const QrMatrix m = encode_qr(known_qr_text);
    ASSERT_EQ(m.size, known_qr_size);
    ASSERT_EQ(m.modules.size(), 441u);
    EXPECT_EQ(module_text(m), known_qr_modules);
}

TEST(Qr, RowsFromTheTopColumnsFromTheLeft)
{
    const QrMatrix m = encode_qr(known_qr_text);
    ASSERT_EQ(m.size, 21);
    const char* finder[7] = {"1111111", "1000001", "1011101", "1011101", "1011101", "1000001", "1111111"};
    for (auto [x0, y0] : {std::pair{0, 0}, std::pair{14, 0}, std::pair{0, 14}})
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(module(m, x0 + x, y0 + y), finder[y][x] - '0') << x0 << "," << y0;
    EXPECT_EQ(module(m, 8, 13), 1);  // the dark module sits in column 8, not row 8
    EXPECT_EQ(format_bits(m) >> 13, 0) << "medium error correction";
    EXPECT_EQ((format_bits(m) >> 10) & 7, 4);
}

TEST(Qr, NoSymbolGivesSizeZero)
{
    // 2332 bytes is one more than the largest symbol holds at this level.
    for (const std::string& text : {std::string(), std::string(2332, 'x'), std::string(8000, '7')}) {
        const QrMatrix m = encode_qr(text);
        EXPECT_EQ(m.size, 0) << text.size();
        EXPECT_TRUE(m.modules.empty()) << text.size();
    }
}

TEST(Qr, LargestSymbolAtMedium)
{
    const QrMatrix m = encode_qr(std::string(2331, 'x'));  // byte capacity of version 40 at M
    EXPECT_EQ(m.size, 177);
    EXPECT_EQ(m.modules.size(), 177u * 177u);
}

TEST(Qr, TextEndsAtItsFirstZeroByte)
{
    // The explicit length keeps the zero byte and "CD" in the string.
    const QrMatrix cut = encode_qr(std::string("AB\0CD", 5));
    EXPECT_EQ(module_text(cut), module_text(encode_qr("AB")));
    EXPECT_EQ(cut.size, 21);
}
