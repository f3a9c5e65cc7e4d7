#pragma once
// The UTF-8 decoder every drawn text goes through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum {
    UTF8_SKIP_INVALID = 1,  // skip bad input one byte at a time instead of failing
    UTF8_SKIP_BOM = 2,      // drop byte-order marks (U+FEFF) while decoding
};

// Counts (out null) or decodes (into out, at most outSize code points) the code
// points of `in`. Returns their number, or 0 on error: absent or empty input, an
// output of capacity 0, invalid input without UTF8_SKIP_INVALID, or more code
// points than fit (never a truncation). Counting does not check surrogates nor
// drop byte-order marks, so callers count first and then decode into exactly
// that many entries. Over-long forms and 5- and 6-byte sequences are accepted.
size_t decodeUtf8(const char* in, size_t inSize, uint32_t* out, size_t outSize, int flags);

// Counts, then decodes the whole text; empty on error.
std::vector<uint32_t> decodeUtf8(const std::string& text, int flags = 0);
