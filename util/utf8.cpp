/*
 * Turns UTF-8 bytes into code points in a single forward pass that either counts or stores. The
 * string overload runs that pass twice, first to size its vector and then to fill it. Both passes
 * must get the same flags, since these decide which bytes are skipped.
 */
#include "utf8.h"

size_t decodeUtf8(const char* in, size_t inSize, uint32_t* out, size_t outSize, int flags) {
    if (!in || inSize == 0 || (out && outSize == 0)) return 0;
    const bool skipInvalid = (flags & UTF8_SKIP_INVALID) != 0;
    const bool skipBom = (flags & UTF8_SKIP_BOM) != 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* end = p + inSize;
    size_t count = 0;

    while (p < end) {
        const unsigned char lead = *p;
        if ((lead == 0xC0 || lead == 0xC1 || lead == 0xF5 || lead == 0xFF) && !skipInvalid)
            return 0;

        size_t n;
        uint32_t value;
        if (lead < 0x80) {
            n = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            n = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            n = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            n = 4;
            value = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            n = 5;
            value = lead & 0x03;
        } else if ((lead & 0xFE) == 0xFC) {
            n = 6;
            value = lead & 0x01;
        } else {
            n = 0;  // continuation byte, 0xFE or 0xFF
            value = 0;
        }

        // The length test comes first, so the loop below never reads past the end on a cut-off
        // sequence.
        bool valid = n != 0 && static_cast<size_t>(end - p) >= n;
        for (size_t i = 1; valid && i < n; ++i) valid = (p[i] & 0xC0) == 0x80;
        if (!valid) {
            if (!skipInvalid) return 0;
            // Stepping one byte, not n, keeps a good character after a broken lead: E2 41 still
            // yields 0x41.
            ++p;
            continue;
        }

        if (!out) {
            ++count;
            p += n;
            continue;
        }

        // Tested before surrogates and marks are dropped, so even a sequence that would store
        // nothing fails once the output is full.
        if (count >= outSize) return 0;
        // E2 82 AC: 0x02 becomes 0x82, then 0x20AC.
        for (size_t i = 1; i < n; ++i) value = (value << 6) | (p[i] & 0x3F);
        p += n;
        if (value >= 0xD800 && value <= 0xDFFF) {
            if (!skipInvalid) return 0;
            continue;
        }
        if (value == 0xFEFF && skipBom) continue;
        out[count++] = value;
    }
    return count;
}

std::vector<uint32_t> decodeUtf8(const std::string& text, int flags) {
    std::vector<uint32_t> result;
    const size_t count = decodeUtf8(text.data(), text.size(), nullptr, 0, flags);
    if (count == 0) return result;
    result.resize(count);
    // Shrinks the result when the decoding pass dropped surrogates or marks that were counted, or
    // empties it on failure.
    result.resize(decodeUtf8(text.data(), text.size(), result.data(), count, flags));
    return result;
}
