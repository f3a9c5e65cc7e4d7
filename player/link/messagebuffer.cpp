/*
 * Appends typed values to the end of one byte vector and reads them back through a single cursor
 * that appending leaves alone. The fixed-size readers go through take(), which checks the bounds
 * and zero-fills on shortage, so they need no checks of their own; readString() looks for its NUL
 * itself. The failure flag stays set until the contents are replaced or cleared, so a caller can
 * parse a whole message and test it once at the end.
 */
#include "messagebuffer.h"

#include <cstring>
#include <limits>

void MessageBuffer::setData(const void* data, size_t size)
{
    // The read position is an int; a larger payload could never be read whole.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        size = static_cast<size_t>(std::numeric_limits<int>::max());
    const char* p = static_cast<const char*>(data);
    if (p && size)
        bytes_.assign(p, p + size);
    else
        bytes_.clear();
    pos_ = 0;
    failed_ = false;
}

void MessageBuffer::clear()
{
    bytes_.clear();
    pos_ = 0;
    failed_ = false;
}

void MessageBuffer::appendChar(char c)
{
    bytes_.push_back(c);
}

void MessageBuffer::appendShort(short s)
{
    uint16_t v = static_cast<uint16_t>(s);
    bytes_.push_back(static_cast<char>(v & 0xff));
    bytes_.push_back(static_cast<char>(v >> 8));
}

void MessageBuffer::appendInt(int i)
{
    uint32_t v = static_cast<uint32_t>(i);
    // Low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int k = 0; k < 4; ++k)
        bytes_.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

void MessageBuffer::appendFloat(float f)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof f, "32-bit float expected");
    std::memcpy(&bits, &f, sizeof bits);
    appendInt(static_cast<int>(bits));
}

void MessageBuffer::appendString(const char* s)
{
    if (s)
        appendData(s, std::strlen(s));
    bytes_.push_back('\0');
}

void MessageBuffer::appendString(const std::string& s)
{
    appendData(s.data(), s.size());
    bytes_.push_back('\0');
}

// The source must not lie inside this buffer, because the insert may move the bytes it is copying
// from.
void MessageBuffer::appendData(const void* data, size_t size)
{
    if (!data || !size)
        return;
    const char* p = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

bool MessageBuffer::take(void* out, size_t n)
{
    // Compared with what is left rather than added to pos_, so a huge n cannot wrap the sum.
    if (n > remaining()) {
        // The output is written on failure too, so readers that ignore the result still return
        // zero, not uninitialised bytes.
        std::memset(out, 0, n);
        pos_ = static_cast<int>(bytes_.size());
        failed_ = true;
        return false;
    }
    if (n)
        std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += static_cast<int>(n);
    return true;
}

char MessageBuffer::readChar()
{
    char c;
    take(&c, 1);
    return c;
}

short MessageBuffer::readShort()
{
    unsigned char b[2];
    take(b, 2);
    // Bytes FF FF make 65535, which the cast turns into -1.
    return static_cast<short>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

int MessageBuffer::readInt()
{
    unsigned char b[4];
    take(b, 4);
    uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return static_cast<int>(v);
}

float MessageBuffer::readFloat()
{
    uint32_t bits = static_cast<uint32_t>(readInt());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string MessageBuffer::readString()
{
    size_t left = remaining();
    // At the end even an empty string fails, since its NUL is missing; a lone NUL reads as a valid
    // empty string.
    if (left == 0) {
        failed_ = true;
        return std::string();
    }
    const char* begin = bytes_.data() + pos_;
    const void* nul = std::memchr(begin, '\0', left);
    if (!nul) {
        std::string s(begin, left);
        pos_ = static_cast<int>(bytes_.size());
        failed_ = true;
        return s;
    }
    size_t len = static_cast<size_t>(static_cast<const char*>(nul) - begin);
    std::string s(begin, len);
    pos_ += static_cast<int>(len + 1);
    return s;
}

bool MessageBuffer::readData(void* out, size_t n)
{
    return take(out, n);
}
