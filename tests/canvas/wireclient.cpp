/*
 * Speaks a length-prefixed frame protocol over a loopback TCP socket, on the same thread as its
 * peer. fill() moves bytes from the socket into in_, takeFrame() cuts whole frames off the front,
 * and the wait calls loop over the two until a frame fits or a deadline passes. Frames that
 * waitForAck() passes over go to kept_, which readFrame() empties before it turns to newer input.
 * The ide functions build payloads, wrap them in frames and parse a file list.
 */
#include "wireclient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int32_t le32(const char* p)
{
    // Reading through unsigned char keeps bytes of 0x80 and up from sign-extending into the higher
    // ones. Bytes 2c 01 00 00 give 0x2c + 0x100 = 300.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>(static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
                                static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24);
}

}  // namespace

int32_t WireFrame::ackedId() const { return body.size() >= 4 ? le32(body.data()) : -1; }

WireClient::WireClient(std::function<void()> pump) : pump_(std::move(pump)) {}

WireClient::~WireClient() { close(); }

bool WireClient::connectTo(uint16_t port, double timeoutSeconds)
{
    // Reconnecting drops the old socket, unread bytes and kept frames, while nextId_, prints_ and
    // printMessages_ carry on from the earlier connection.
    close();
    closedByPeer_ = false;
    in_.clear();
    kept_.clear();
    const double deadline = now() + timeoutSeconds;
    // The player listens from its next poll on; retry until it does.
    while (now() < deadline) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The connect may still be under way here. select() with a zero timeout only asks whether
        // it has ended, so pump_ keeps running between checks.
        if (r != 0 && errno == EINPROGRESS) {
            while (now() < deadline) {
                pump_();
                int err = 0;
                socklen_t len = sizeof err;
                fd_set w;
                FD_ZERO(&w);
                FD_SET(fd, &w);
                timeval tv{0, 0};
                if (::select(fd + 1, nullptr, &w, nullptr, &tv) > 0) {
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    // Writable means the attempt has ended, not that it succeeded; SO_ERROR holds
                    // the outcome. If the deadline passes first, r stays non-zero and the socket
                    // is closed below.
                    r = err == 0 ? 0 : -1;
                    break;
                }
            }
        }
        if (r == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            return true;
        }
        ::close(fd);
        pump_();
    }
    return false;
}

void WireClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool WireClient::sendRaw(const std::string& bytes)
{
    size_t done = 0;
    const double deadline = now() + 30;
    // send() may take only part of the bytes, so done marks where the next call resumes. The loop
    // also ends when fill() finds the peer gone and fd_ becomes -1.
    while (done < bytes.size() && fd_ >= 0 && now() < deadline) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of a
        // SIGPIPE that would end the process.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // The player's buffers are full: let it read, and keep our side drained.
        pump_();
        // With a deadline of now(), fill() makes a single recv() attempt and does not wait.
        fill(now());
    }
    return done == bytes.size();
}

int32_t WireClient::send(const std::string& payload)
{
    const int32_t id = nextId_++;
    sendRaw(ide::frame(id, 0, payload));
    return id;
}

bool WireClient::fill(double deadline)
{
    char chunk[65536];
    // Returns after the first successful recv(), whole frame or not. The socket is tried before
    // the deadline is checked, so an expired deadline still picks up bytes that are already there.
    for (;;) {
        if (fd_ < 0)
            return false;
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            in_.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // recv() gives 0 on an orderly close, and errors other than would-block or interrupt
            // count as a close too. in_ is left alone, so complete frames received earlier can
            // still be taken.
            closedByPeer_ = true;
            close();
            return false;
        }
        if (now() >= deadline)
            return false;
        pump_();
    }
}

bool WireClient::takeFrame(WireFrame* frame)
{
    if (in_.size() < 12)
        return false;
    const int32_t total = le32(in_.data());
    // total counts the 12 header bytes: a 5-byte payload has total 17. The lower bound is tested
    // first, so a negative total never reaches the cast to size_t.
    if (total < 12 || in_.size() < static_cast<size_t>(total))
        return false;
    frame->total = total;
    frame->id = le32(in_.data() + 4);
    frame->type = le32(in_.data() + 8);
    frame->bytes = in_.substr(0, static_cast<size_t>(total));
    frame->body = in_.substr(12, static_cast<size_t>(total) - 12);
    in_.erase(0, static_cast<size_t>(total));
    // Print text is gathered where a frame leaves in_, so each frame counts once even if it is
    // kept and read later.
    notePrint(*frame);
    return true;
}

void WireClient::notePrint(const WireFrame& frame)
{
    if (frame.type == 0 && !frame.body.empty() && frame.body[0] == 4) {
        printMessages_.push_back(frame.body);
        // The search skips the kind byte. For 04 'h' 'i' 00 the NUL is at 3, so 3 - 1 = 2
        // characters are taken.
        const size_t nul = frame.body.find('\0', 1);
        prints_ += frame.body.substr(1, nul == std::string::npos ? std::string::npos : nul - 1);
    }
}

bool WireClient::readFrame(WireFrame* frame, double timeoutSeconds)
{
    if (!kept_.empty()) {
        *frame = kept_.front();
        kept_.erase(kept_.begin());
        return true;
    }
    const double deadline = now() + timeoutSeconds;
    for (;;) {
        if (takeFrame(frame))
            return true;
        if (!fill(deadline))
            return false;
    }
}

bool WireClient::waitForAck(int32_t id, WireFrame* ack, double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    std::vector<WireFrame> later;
    bool found = false;
    // Frames kept from before come first.
    std::vector<WireFrame> pending;
    // kept_ is rebuilt from later, old frames first and new ones after, which preserves arrival
    // order. Acks of other ids are kept too.
    pending.swap(kept_);
    for (WireFrame& f : pending) {
        if (!found && f.type == 1 && f.ackedId() == id) {
            *ack = f;
            found = true;
        } else {
            later.push_back(f);
        }
    }
    while (!found) {
        WireFrame f;
        const double left = deadline - now();
        if (left <= 0)
            break;
        if (!takeFrame(&f)) {
            if (!fill(deadline))
                break;
            continue;
        }
        if (f.type == 1 && f.ackedId() == id) {
            *ack = f;
            found = true;
        } else {
            later.push_back(f);
        }
    }
    // This runs on timeout as well, so a failed wait loses no frame.
    kept_ = later;
    return found;
}

bool WireClient::waitForData(char kind, WireFrame* frame, double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    for (;;) {
        WireFrame f;
        const double left = deadline - now();
        if (left <= 0 || !readFrame(&f, left))
            return false;
        if (f.type == 0 && !f.body.empty() && f.body[0] == kind) {
            *frame = f;
            return true;
        }
    }
}

bool WireClient::waitForPrint(const std::string& text, double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    // prints_ is searched from its start and is not cleared between calls, so text that arrived
    // earlier or is split over several messages also matches.
    while (prints_.find(text) == std::string::npos) {
        WireFrame f;
        const double left = deadline - now();
        if (left <= 0 || !readFrame(&f, left))
            return prints_.find(text) != std::string::npos;
    }
    return true;
}

bool WireClient::waitForClose(double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    while (fd_ >= 0 && now() < deadline) {
        WireFrame f;
        while (takeFrame(&f)) {
        }
        fill(deadline);
    }
    // Stays false when only our own close() ended the connection.
    return closedByPeer_;
}

namespace ide {

// Appending the literal "\0" would add nothing, since it reads as an empty C string.
std::string cstr(const std::string& s) { return s + std::string(1, '\0'); }

std::string i32(int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * i)) & 0xff);
    return out;
}

std::string f32(float v)
{
    uint32_t u;
    // Copies the bit pattern: 1.0f is 0x3f800000 and goes out as 00 00 80 3f.
    std::memcpy(&u, &v, 4);
    return i32(static_cast<int32_t>(u));
}

std::string createFolder(const std::string& path) { return std::string(1, '\x00') + cstr(path); }
std::string writeFile(const std::string& path, const std::string& bytes)
{
    // No length goes with the contents; they run from the path's NUL to the end of the payload and
    // may hold NULs themselves.
    return std::string(1, '\x01') + cstr(path) + bytes;
}
std::string play(const std::vector<std::string>& files)
{
    std::string m(1, '\x02');
    for (const std::string& f : files)
        m += cstr(f);
    return m;
}
std::string stop() { return std::string(1, '\x03'); }
std::string fileListRequest() { return std::string(1, '\x07'); }
std::string projectName(const std::string& name) { return std::string(1, '\x08') + cstr(name); }
std::string deleteFile(const std::string& path) { return std::string(1, '\x09') + cstr(path); }

std::string properties(int scaleMode, int width, int height,
                       const std::vector<std::pair<std::string, float>>& imageScales, int orientation,
                       int mouseToTouch, int touchToMouse, int mouseTouchOrder)
{
    std::string m(1, '\x0b');
    m += i32(scaleMode) + i32(width) + i32(height) + i32(static_cast<int32_t>(imageScales.size()));
    for (const auto& s : imageScales)
        m += cstr(s.first) + f32(s.second);
    m += i32(orientation) + i32(0) + i32(0) + i32(0);
    m += i32(mouseToTouch) + i32(touchToMouse) + i32(mouseTouchOrder);
    m += i32(0) + i32(0);
    return m;
}

std::string frame(int32_t id, int32_t type, const std::string& payload)
{
    return i32(static_cast<int32_t>(12 + payload.size())) + i32(id) + i32(type) + payload;
}

// After the kind byte come file records (F, name, NUL, 4-byte age, 16-byte md5), then folder
// records (D, name, NUL). A file after a folder is malformed. The kind byte alone is a valid empty
// list. On failure the outputs may hold the records parsed so far.
bool parseFileList(const std::string& p, std::vector<FileRecord>* files, std::vector<std::string>* folders)
{
    files->clear();
    folders->clear();
    if (p.empty() || p[0] != 6)
        return false;
    size_t i = 1;
    bool inFolders = false;
    while (i < p.size()) {
        const char tag = p[i];
        const size_t nul = p.find('\0', i + 1);
        if (nul == std::string::npos)
            return false;
        const std::string name = p.substr(i + 1, nul - i - 1);
        i = nul + 1;
        if (tag == 'F' && !inFolders) {
            if (i + 20 > p.size())
                return false;
            files->push_back({name, le32(p.data() + i), p.substr(i + 4, 16)});
            i += 20;
        } else if (tag == 'D') {
            inFolders = true;
            folders->push_back(name);
        } else {
            return false;
        }
    }
    return true;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps the index within 0 to 15; 0xaf gives "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace ide
