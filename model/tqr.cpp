/*
 * Builds a QR symbol for a text by copying the encoder's modules one by one into a flat,
 * row-by-row array; empty text returns before the encoder is called.
 */
#include "model/tqr.h"

#include <new>
#include <stdexcept>

#include <qrcodegen/qrcodegen.hpp>

namespace Tavrin {

QrMatrix encode_qr(const std::string& text)
{
    QrMatrix matrix;
    if (text.empty())
        return matrix;
    try {
        const auto code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int size = code.getSize();
        matrix.modules.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                matrix.modules[static_cast<std::size_t>(y) * size + x] = code.getModule(x, y) ? 1 : 0;
        matrix.size = size;
    } catch (const std::bad_alloc&) {
        // Rethrown first because bad_alloc is also a std::exception, and the handler below would
        // turn it into an empty matrix.
        throw;
    } catch (const std::exception&) {
        // The library reports a text too long for the largest symbol this way.
        return QrMatrix{};
    }
    return matrix;
}

}  // namespace Tavrin
