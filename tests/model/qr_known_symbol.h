#pragma once

// "TAVRIN QR CODE 12345" fills a version-1 symbol at medium error correction (20 alphanumeric
// characters, too many for quartile), so the level cannot be raised. The matrix below was checked
// against a second, independent encoder (same codewords after unmasking), decodes to the text in a
// barcode reader, carries format bits for level M and mask 4, and mask 4 has the lowest standard
// penalty of the eight.
inline constexpr const char* known_qr_text = "TAVRIN QR CODE 12345";
inline constexpr int known_qr_size = 21;
inline constexpr const char* known_qr_modules =
    "111111101110001111111"
    "100000100100001000001"
    "101110100010101011101"
    "101110101101001011101"
    "101110101100101011101"
    "100000101010101000001"
    "111111101010101111111"
    "000000001011100000000"
    "100010111000111111001"
    "000001001011001000000"
    "101100101010001010100"
    "010001001000001001001"
    "000110111110111001111"
    "000000001011110011001"
    "111111101000110001010"
    "100000100110010110101"
    "101110101001101101110"
    "101110100100100110111"
    "101110100011111011000"
    "100000100101100000001"
    "111111101000010001011";
