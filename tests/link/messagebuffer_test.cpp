/*
 * Checks the buffer in which link messages are built and parsed, first by comparing written bytes
 * with a literal table and reading them back in the same order, then by reading beyond the end.
 * Values carry no type tags, so a reader has to ask for them in the order they were written. A
 * short read returns zero or what is left, moves to the end and sets a flag that stays until the
 * contents are replaced.
 */
#include "player/link/messagebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const MessageBuffer& b)
{
    return std::vector<unsigned char>(b.data(), b.data() + b.size());
}

}  // namespace

TEST(MessageBuffer, WritesLittleEndianAndReadsBack)
{
    MessageBuffer b;
    b.appendChar(7);
    b.appendShort(static_cast<short>(0xBEEF));
    b.appendInt(0x01020304);
    b.appendInt(-2);
    b.appendFloat(1.5f);
    b.appendString("hé");
    b.appendString(std::string());
    b.appendData("\x00\x01", 2);
    // 0xBEEF is stored as EF BE, and 1.5f, which is 0x3FC00000, as 00 00 C0 3F. Strings end in a
    // NUL, so the empty one is a single zero; raw data has neither length nor terminator.
    const std::vector<unsigned char> expected = {7,    0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF,
                                                 0xFF, 0x00, 0x00, 0xC0, 0x3F, 'h',  0xC3, 0xA9, 0,    0,
                                                 0,    1};
    EXPECT_EQ(bytesOf(b), expected);

    MessageBuffer r(b.data(), b.size());
    EXPECT_EQ(r.position(), 0);
    EXPECT_EQ(r.readChar(), 7);
    EXPECT_EQ(r.readShort(), static_cast<short>(0xBEEF));
    EXPECT_EQ(r.readInt(), 0x01020304);
    EXPECT_EQ(r.readInt(), -2);
    EXPECT_EQ(r.readFloat(), 1.5f);
    EXPECT_EQ(r.readString(), "hé");
    EXPECT_EQ(r.readString(), "");
    char two[2];
    EXPECT_TRUE(r.readData(two, 2));
    EXPECT_EQ(two[1], 1);
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.failed());
}

TEST(MessageBuffer, ReadsPastTheEndStayInsideTheBuffer)
{
    struct Case {
        const char* what;
        std::vector<char> bytes;
        int skip;  // bytes read before the failing read
    };
    const Case cases[] = {
        {"int with two bytes left", {1, 2}, 0},
        {"short with one byte left", {1}, 0},
        {"char on empty", {}, 0},
        {"int after a char", {9, 1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBuffer b(c.bytes);
        for (int i = 0; i < c.skip; ++i)
            b.readChar();
        EXPECT_FALSE(b.failed());
        // Picks the read that needs more bytes than remain: a short for one byte, a char for none,
        // an int for two or three.
        if (c.bytes.size() - c.skip == 1)
            EXPECT_EQ(b.readShort(), 0);
        else if (c.bytes.empty())
            EXPECT_EQ(b.readChar(), 0);
        else
            EXPECT_EQ(b.readInt(), 0);
        EXPECT_TRUE(b.failed());
        EXPECT_TRUE(b.atEnd());
        // The failed read uses up the leftover bytes, so a following read cannot pick up half a
        // value.
        EXPECT_EQ(static_cast<size_t>(b.position()), b.size());
    }

    // A string without its NUL yields what is there and flags the short read.
    const char text[] = {'a', 'b', 0, 'c', 'd'};
    // The size cuts the array right after 'd', so the second string has no NUL while the first has
    // one.
    MessageBuffer s(text, sizeof text);
    EXPECT_EQ(s.readString(), "ab");
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(s.readString(), "cd");
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.readString(), "");
    EXPECT_TRUE(s.atEnd());

    // readData past the end copies nothing from outside and zero-fills.
    MessageBuffer d(text, 3);
    char out[8];
    // Filled with 'x' first, so the zeros checked below must come from readData.
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(d.readData(out, sizeof out));
    for (char c : out)
        EXPECT_EQ(c, 0);

    // New contents clear the flag and the position.
    d.setData(text, sizeof text);
    EXPECT_FALSE(d.failed());
    EXPECT_EQ(d.position(), 0);
    EXPECT_EQ(d.readChar(), 'a');
    d.clear();
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.position(), 0);
}
