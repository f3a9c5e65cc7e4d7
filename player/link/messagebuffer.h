#pragma once
// Byte buffer in which IDE link payloads are built and parsed. Numbers are
// little-endian on the wire whatever the host order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MessageBuffer {
public:
    MessageBuffer() = default;
    MessageBuffer(const void* data, size_t size) { setData(data, size); }
    explicit MessageBuffer(const std::vector<char>& bytes) { setData(bytes.data(), bytes.size()); }

    // Replaces the contents; the read position goes back to 0.
    void setData(const void* data, size_t size);
    void clear();

    void appendChar(char c);
    void appendShort(short s);
    void appendInt(int i);
    void appendFloat(float f);  // the float's bits, as appendInt would store them
    void appendString(const char* s);  // bytes, then one NUL; null is an empty string
    void appendString(const std::string& s);
    void appendData(const void* data, size_t size);

    // Readers never touch bytes outside the buffer. A read that needs more bytes
    // than remain yields 0 (or zero-filled output), moves the position to the end
    // and sets failed(). A string without its NUL yields the remaining bytes, moves
    // to the end and sets failed().
    char readChar();
    short readShort();
    int readInt();
    float readFloat();
    std::string readString();
    bool readData(void* out, size_t n);

    size_t size() const { return bytes_.size(); }
    const char* data() const { return bytes_.data(); }
    const std::vector<char>& bytes() const { return bytes_; }

    int position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - static_cast<size_t>(pos_); }
    bool atEnd() const { return remaining() == 0; }
    // True once any read has run past the end since the contents were last set.
    bool failed() const { return failed_; }

private:
    bool take(void* out, size_t n);

    std::vector<char> bytes_;
    int pos_ = 0;
    bool failed_ = false;
};
