/*
 * Runs decodeUtf8 over a table of byte strings and a few direct calls, covering well-formed text,
 * malformed sequences and the flags. Each table case goes through twice, first counting with no
 * output buffer and then decoding into one with room to spare. The two results can differ, because
 * surrogates and a dropped byte order mark are counted but not stored. In these cases flag 1 skips
 * bad bytes instead of refusing the whole text, and flag 2 drops a leading mark.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Utf8Case {
    const char* label;
    std::string bytes;
    int flags;
    size_t count;                    // result of the counting pass
    std::vector<uint32_t> decoded;   // result of the decoding pass (empty on error)
};

// Keeps the listed test names short (the default prints the case's bytes).
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.label; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, CountsAndDecodes) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(c.count, decodeUtf8(c.bytes.data(), c.bytes.size(), nullptr, 0, c.flags));
    // One slot per input byte is enough, as a code point takes at least one byte. The 0xDEAD
    // filler shows up if the returned count exceeds what was written.
    std::vector<uint32_t> out(c.bytes.size() + 1, 0xDEADu);
    size_t n = decodeUtf8(c.bytes.data(), c.bytes.size(), out.data(), out.size(), c.flags);
    out.resize(n);
    EXPECT_EQ(c.decoded, out);
}

// Labels become test names, so they must be unique and alphanumeric. Literals such as "\xFF" "A"
// are split because a hex escape swallows each hex digit after it. In "surrogateDropped" the count
// is 3 for A, the surrogate and B, but only A and B are decoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    ::testing::Values(
        Utf8Case{"ascii", "AB", 0, 2, {0x41, 0x42}},
        Utf8Case{"euro", "\xE2\x82\xAC", 0, 1, {0x20AC}},
        Utf8Case{"twoByte", "\xC3\xA9", 0, 1, {0xE9}},
        Utf8Case{"fourByte", "\xF0\x9F\x98\x80", 0, 1, {0x1F600}},
        Utf8Case{"sixByteAccepted", "\xFD\xBF\xBF\xBF\xBF\xBF", 0, 1, {0x7FFFFFFF}},
        Utf8Case{"overlongAccepted", "\xE0\x80\xAF", 0, 1, {0x2F}},
        Utf8Case{"loneContinuation", "\x80", 0, 0, {}},
        Utf8Case{"loneContinuationSkipped", "\x80", 1, 0, {}},
        Utf8Case{"truncated", "\xC3", 0, 0, {}},
        Utf8Case{"truncatedSkipped", "A\xC3", 1, 1, {0x41}},
        Utf8Case{"skipOneByte", "\x41\x80\x42", 1, 2, {0x41, 0x42}},
        Utf8Case{"badFollower", "\xE2\x41\xAC", 0, 0, {}},
        Utf8Case{"badFollowerSkipped", "\xE2\x41\xAC", 1, 1, {0x41}},
        Utf8Case{"leadC0Refused", "\xC0\x80", 0, 0, {}},
        Utf8Case{"leadC0UnderSkip", "\xC0\x80", 1, 1, {0}},
        Utf8Case{"leadF5Refused", "\xF5\x80\x80\x80", 0, 0, {}},
        Utf8Case{"leadFF", "\xFF" "A", 1, 1, {0x41}},
        Utf8Case{"surrogate", "\xED\xA0\x80", 0, 1, {}},
        Utf8Case{"surrogateDropped", "A\xED\xA0\x80" "B", 1, 3, {0x41, 0x42}},
        Utf8Case{"bomKept", "\xEF\xBB\xBF" "A", 0, 2, {0xFEFF, 0x41}},
        Utf8Case{"bomDropped", "\xEF\xBB\xBF", 2, 1, {}},
        Utf8Case{"bomDroppedBeforeText", "\xEF\xBB\xBF" "A", 2, 2, {0x41}}),
    [](const ::testing::TestParamInfo<Utf8Case>& i) { return std::string(i.param.label); });

TEST(Utf8, AbsentOrEmptyInputAndZeroCapacityGiveZero) {
    uint32_t out[4];
    EXPECT_EQ(0u, decodeUtf8(nullptr, 3, nullptr, 0, 0));
    EXPECT_EQ(0u, decodeUtf8("", 0, out, 4, 0));
    EXPECT_EQ(0u, decodeUtf8("A", 1, out, 0, 0));
}

TEST(Utf8, TextThatDoesNotFitIsAnErrorNotATruncation) {
    uint32_t out[2];
    // Zero rather than 2, so a caller cannot mistake a cut text for a whole one. An exact fit
    // succeeds, with no slot needed for a terminator.
    EXPECT_EQ(0u, decodeUtf8("abc", 3, out, 2, 0));
    EXPECT_EQ(2u, decodeUtf8("ab", 2, out, 2, 0));
}

TEST(Utf8, StringFormCountsThenDecodes) {
    EXPECT_EQ((std::vector<uint32_t>{0x48, 0x20AC}), decodeUtf8(std::string("H\xE2\x82\xAC")));
    EXPECT_TRUE(decodeUtf8(std::string("\xC3")).empty());
    // Counting keeps the mark, decoding drops it: the result holds only what was decoded.
    EXPECT_EQ((std::vector<uint32_t>{0x41}), decodeUtf8(std::string("\xEF\xBB\xBF" "A"), 2));
    EXPECT_TRUE(decodeUtf8(std::string("\xEF\xBB\xBF"), 2).empty());
}

}  // namespace
