/*
 * Serves one IDE at a time over non-blocking TCP, driven by repeated calls of tick(), which does a
 * bounded piece of work and reports at most one event. Without a peer it listens and announces
 * itself by UDP; an accepted peer replaces the listening socket, and a connection error closes
 * both so that the next tick listens again. send() only fills a queue of frames that sendStep()
 * drains, while receiveStep() gathers incoming bytes until a frame is whole. A data frame is
 * answered with an ack carrying its id, and an incoming ack is reported as eDataSent.
 */
#include "networkserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Three little-endian 32-bit fields: the total size including this header, the frame's id, and its
// type (0 for data, 1 for an ack).
const int kHeaderSize = 12;
// The header plus the 4-byte id being acknowledged.
const int kAckSize = 16;
const int kMaxSendChunk = 1024 * 1024;
const char* const kDefaultAnnounceAddress = "255.255.255.255";

// An interrupted call counts as "not now" as well: it is simply tried again at a later tick.
bool wouldBlock(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

void setBlocking(int fd, bool blocking)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    fcntl(fd, F_SETFL, flags);
}

void putLE32(char* p, int value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<char>((v >> (8 * k)) & 0xff);
}

int getLE32(const char* p)
{
    // Read as unsigned, since a plain char of 0x80 or more could sign-extend and spoil the higher
    // bytes.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                            (uint32_t(b[3]) << 24));
}

// Ids only have to differ between frames in flight; the peer echoes them back.
uint32_t s_nextId = 0;

}  // namespace

// ---- NetworkEndpoint --------------------------------------------------------

NetworkEndpoint::NetworkEndpoint() = default;

NetworkEndpoint::~NetworkEndpoint()
{
    closeConnection();
}

int NetworkEndpoint::nextId()
{
    return static_cast<int>(s_nextId++);
}

// Takes the descriptor by reference and leaves -1 in it, so closing twice is harmless and the "fd
// < 0 means closed" tests elsewhere hold.
void NetworkEndpoint::closeSocket(int& fd)
{
    if (fd < 0)
        return;
    setBlocking(fd, true);
    ::close(fd);
    fd = -1;
}

// Checks nothing: callers must have made sure that a connection exists and that the size is not
// negative and fits a frame. The payload is copied, so the caller's buffer may go away afterwards.
int NetworkEndpoint::queueFrame(int type, const void* payload, int size)
{
    Frame f;
    f.total = size + kHeaderSize;
    f.id = nextId();
    f.bytes.resize(static_cast<size_t>(f.total));
    putLE32(f.bytes.data(), f.total);
    putLE32(f.bytes.data() + 4, f.id);
    putLE32(f.bytes.data() + 8, type);
    if (size > 0)
        std::memcpy(f.bytes.data() + kHeaderSize, payload, static_cast<size_t>(size));
    // Counts unsent bytes, headers included; sendStep() takes them off as the socket accepts them.
    queuedBytes_ += static_cast<size_t>(f.total);
    int id = f.id;
    sendQueue_.push_back(std::move(f));
    return id;
}

// Queues a data message and returns its frame id, which a later eDataSent event repeats once the
// peer has acknowledged it. Returns -1 when nothing was queued.
int NetworkEndpoint::send(const void* data, int size)
{
    if (dataSocket_ < 0 || size < 0 || (size > 0 && !data))
        return -1;
    // The header is subtracted from the cap instead of added to size, which could overflow for
    // sizes near the int maximum.
    if (size > kMaxFrameSize - kHeaderSize) {
        std::fprintf(stderr, "link: not sending a message of %d bytes: larger than a frame may be\n", size);
        return -1;
    }
    // Only print text may be dropped: file lists and other answers are small and
    // requested by the peer, so they always go out. A lone message always fits,
    // so a huge single print still arrives. Once dropping has begun it goes on
    // until the queue has drained to half and the notice is queued: a project
    // that never stops printing would otherwise refill the queue at every send
    // and the peer would never learn that text was lost.
    bool isPrint = size > 0 && static_cast<const char*>(data)[0] == kPrintKind;
    if (isPrint && !sendQueue_.empty() &&
        (droppedPrints_ > 0 || queuedBytes_ + static_cast<size_t>(size) + kHeaderSize > sendQueueLimit_)) {
        // Logged for the first drop of a run only; the notice to the peer carries the count.
        if (droppedPrints_ == 0)
            std::fprintf(stderr, "link: send queue full (%zu bytes); dropping print text\n", queuedBytes_);
        ++droppedPrints_;
        return -1;
    }
    return queueFrame(0, data, size);
}

void NetworkEndpoint::queueAck(int ackedId)
{
    if (dataSocket_ < 0)
        return;
    char body[4];
    putLE32(body, ackedId);
    queueFrame(1, body, 4);
}

// Goes straight to queueFrame(), because send() would treat the notice as one more print to drop
// while the counter is not zero.
void NetworkEndpoint::queueDropNotice()
{
    char text[128];
    int n = std::snprintf(text, sizeof text, "%c[link: %lld print messages dropped, the send queue was full]\n",
                          kPrintKind, static_cast<long long>(droppedPrints_));
    if (n < 0)
        return;
    size_t len = std::min(static_cast<size_t>(n), sizeof text - 1);
    text[len] = '\0';  // print text ends with its NUL
    droppedPrints_ = 0;
    queueFrame(0, text, static_cast<int>(len + 1));
}

// Forgets all state of the connection, including unsent frames and a half-received one, so the
// next peer starts at a frame boundary. Does no harm when nothing is connected.
void NetworkEndpoint::closeConnection()
{
    closeSocket(dataSocket_);
    sendQueue_.clear();
    queuedBytes_ = 0;
    droppedPrints_ = 0;
    bytesSent_ = 0;
    bytesReceived_ = 0;
    receiving_ = false;
    receiveBuffer_.clear();
    receiveBuffer_.shrink_to_fit();
    receivedId_ = receivedTotal_ = receivedCount_ = receivedType_ = 0;
}

// Makes one recv call at most, for the rest of the header or the rest of the body, never past the
// current frame. A 20-byte frame thus takes at least two calls: 12 bytes, then 8.
int NetworkEndpoint::receiveStep(NetworkEvent* event)
{
    if (dataSocket_ < 0)
        return eNone;
    if (!receiving_) {
        receiveBuffer_.assign(kHeaderSize, 0);
        receivedCount_ = 0;
        receiving_ = true;
    }
    bool inHeader = receivedCount_ < kHeaderSize;
    int want = inHeader ? kHeaderSize - receivedCount_ : receivedTotal_ - receivedCount_;

    ssize_t n = ::recv(dataSocket_, receiveBuffer_.data() + receivedCount_, static_cast<size_t>(want), 0);
    // Never the result of asking for nothing, as totals without a body are refused below; 0 means
    // that the peer has closed its side.
    if (n == 0) {
        closeConnection();
        return eOtherSideClosedConnection;
    }
    if (n < 0) {
        if (wouldBlock(errno))
            return eNone;
        closeConnection();
        return eOtherSideClosedConnection;
    }
    bytesReceived_ += n;
    receivedCount_ += static_cast<int>(n);

    if (inHeader) {
        if (receivedCount_ < kHeaderSize)
            return eNone;
        receivedTotal_ = getLE32(receiveBuffer_.data());
        receivedId_ = getLE32(receiveBuffer_.data() + 4);
        receivedType_ = getLE32(receiveBuffer_.data() + 8);
        // Every message has at least its kind byte; an ack is exactly 16 bytes; a
        // sender that claims more than the cap gets no buffer of that size.
        bool bad = receivedTotal_ <= kHeaderSize || receivedTotal_ > kMaxFrameSize ||
                   (receivedType_ == 1 && receivedTotal_ != kAckSize);
        if (bad) {
            std::fprintf(stderr, "link: malformed frame header (total %d, type %d); closing the connection\n",
                         receivedTotal_, receivedType_);
            closeConnection();
            return eOtherSideClosedConnection;
        }
        // Growing keeps the 12 header bytes in front, so receivedCount_ stays the right offset for
        // the body.
        receiveBuffer_.resize(static_cast<size_t>(receivedTotal_));
        return eNone;
    }

    if (receivedCount_ < receivedTotal_)
        return eNone;

    int code = eNone;
    // What waits behind the frame being sent (which may be one huge print).
    size_t backlog = queuedBytes_;
    // With 1000 bytes sent of a 4000-byte front frame and a 1000-byte frame behind it,
    // queuedBytes_ is 4000 and the backlog 1000.
    if (!sendQueue_.empty())
        backlog -= static_cast<size_t>(sendQueue_.front().total - sendQueue_.front().sent);
    if (receivedType_ == 0 && backlog > 2 * sendQueueLimit_) {
        // Print text alone never fills more than the limit: this peer sends but
        // has stopped reading its acknowledgements and answers, which would
        // otherwise pile up here without end.
        std::fprintf(stderr, "link: the peer reads nothing of the %zu bytes queued for it; closing the connection\n",
                     queuedBytes_);
        closeConnection();
        return eOtherSideClosedConnection;
    }
    // A frame of any other type is read whole and discarded without event or ack, which keeps the
    // stream aligned on the next header.
    if (receivedType_ == 0) {
        event->data.assign(receiveBuffer_.begin() + kHeaderSize, receiveBuffer_.end());
        code = eDataReceived;
        queueAck(receivedId_);
    } else if (receivedType_ == 1) {
        // The header check has already fixed an ack at 16 bytes, so these four exist.
        event->id = getLE32(receiveBuffer_.data() + kHeaderSize);
        code = eDataSent;
    }
    receiving_ = false;
    receiveBuffer_.clear();
    // Small buffers are kept for reuse; the memory of a large message is given back.
    if (receiveBuffer_.capacity() > 64 * 1024)
        receiveBuffer_.shrink_to_fit();
    return code;
}

// Sends at most one chunk of the front frame and resumes at f.sent next time: 2,500,000 bytes take
// at least three calls.
int NetworkEndpoint::sendStep()
{
    if (dataSocket_ < 0 || sendQueue_.empty())
        return eNone;
    Frame& f = sendQueue_.front();
    int n = std::min(f.total - f.sent, kMaxSendChunk);
    if (n > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        ssize_t r = ::send(dataSocket_, f.bytes.data() + f.sent, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (r < 0) {
            if (wouldBlock(errno))
                return eNone;
            closeConnection();
            return eOtherSideClosedConnection;
        }
        f.sent += static_cast<int>(r);
        bytesSent_ += r;
        queuedBytes_ -= static_cast<size_t>(r);
    }
    if (f.sent >= f.total) {
        // This destroys the frame that f refers to, so f must not be used from here on.
        sendQueue_.pop_front();
        if (droppedPrints_ > 0 && queuedBytes_ <= sendQueueLimit_ / 2)
            queueDropNotice();
    }
    return eNone;
}

// ---- NetworkServer ----------------------------------------------------------

NetworkServer::NetworkServer(unsigned short port, const char* name)
{
    port_ = port;
    if (const char* env = std::getenv("BRIVANE_LINK_PORT"); env && *env) {
        char* end = nullptr;
        // The whole value must be a decimal number from 1 to 65535: "8080" replaces the port
        // argument, "8080x" and "0" leave it in force.
        long v = std::strtol(env, &end, 10);
        if (end && *end == '\0' && v > 0 && v <= 65535)
            port_ = static_cast<uint16_t>(v);
        else
            std::fprintf(stderr, "link: ignoring BRIVANE_LINK_PORT=\"%s\" (not a port number)\n", env);
    }

    std::memset(name_, 0, sizeof name_);
    // Cut at 32 bytes, zero-padded, no terminator when the name fills them all.
    if (name)
        std::memcpy(name_, name, strnlen(name, sizeof name_));

    const char* address = std::getenv("BRIVANE_ANNOUNCE_ADDRESS");
    if (!address || !*address)
        address = kDefaultAnnounceAddress;
    in_addr a;
    if (inet_pton(AF_INET, address, &a) != 1) {
        // Never fall back to broadcasting on a typo: no announcements at all.
        std::fprintf(stderr, "link: BRIVANE_ANNOUNCE_ADDRESS=\"%s\" is not an IPv4 address; not announcing\n",
                     address);
        return;
    }
    // Already in network byte order, so announce() uses it without conversion.
    announceAddress_ = a.s_addr;
    announceSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (announceSocket_ >= 0) {
        int one = 1;
        // Sending to a broadcast address is refused on a socket without this option.
        setsockopt(announceSocket_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        setBlocking(announceSocket_, false);
    }
}

NetworkServer::~NetworkServer()
{
    closeAll();
    closeSocket(announceSocket_);
}

// Leaves the announcement socket open, since the next tick() starts listening and announcing
// again.
void NetworkServer::closeAll()
{
    closeConnection();
    closeSocket(listenSocket_);
}

// On failure the socket may stay open and errno tells why; tick() logs it and then closes the
// socket.
int NetworkServer::openListening()
{
    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0)
        return eCreateSocketError;
    int one = 1;
    // The port is bound anew after each peer, and connections lingering in TIME_WAIT could
    // otherwise make bind fail.
    if (setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return eSetReuseAddrError;
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port_);
    if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return eBindError;
    if (::listen(listenSocket_, 5) != 0)
        return eListenError;
    // Lets accept4 return at once when nobody is waiting, so tick() does not stall its caller.
    setBlocking(listenSocket_, false);
    return eNone;
}

// A 48-byte datagram: an 8-byte tag, the port at offset 12, the name from 16 on, zeros between.
// The port is high byte first, unlike the link's frames: 8080 gives 1F 90.
std::vector<unsigned char> NetworkServer::announcement() const
{
    std::vector<unsigned char> d(48, 0);
    std::memcpy(d.data(), "Brivane0", 8);
    d[12] = static_cast<unsigned char>(port_ >> 8);
    d[13] = static_cast<unsigned char>(port_ & 0xff);
    std::memcpy(d.data() + 16, name_, sizeof name_);
    return d;
}

void NetworkServer::announce()
{
    if (announceSocket_ < 0)
        return;
    time_t now = std::time(nullptr);
    // Ticks can come far more often than once a second; at most one announcement goes out per
    // clock second, and a failed one is not repeated within it.
    if (now == lastAnnouncement_)
        return;
    lastAnnouncement_ = now;
    std::vector<unsigned char> d = announcement();
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = announceAddress_;
    to.sin_port = htons(port_);
    // No route to the destination (containers, CI) is not worth a word.
    ::sendto(announceSocket_, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void NetworkServer::tick(NetworkEvent* event)
{
    event->eventCode = eNone;
    event->data.clear();
    event->id = 0;

    // True at the first tick and after closeAll(); while a peer is connected only the listening
    // socket is closed.
    if (listenSocket_ < 0 && dataSocket_ < 0) {
        int code = openListening();
        if (code != eNone) {
            // Opening is retried at every tick, so the same error is logged once, not each time.
            // The message comes before closeAll(), which could change errno.
            if (code != lastError_)
                std::fprintf(stderr, "link: cannot listen on port %u: %s\n", unsigned(port_), std::strerror(errno));
            lastError_ = code;
            closeAll();
            event->eventCode = code;
            return;
        }
        lastError_ = eNone;
    }

    if (dataSocket_ < 0) {
        int s = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
            // On Linux an accepted socket does not inherit non-blocking mode from the listening
            // one.
            setBlocking(s, false);
            int one = 1;
            // Sends small frames such as acks at once instead of holding them back to be merged.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            dataSocket_ = s;
            // One peer at a time: a second IDE is refused until this one goes.
            closeSocket(listenSocket_);
            event->eventCode = eOtherSideConnected;
            return;
        }
        // ECONNABORTED means that a caller gave up before being accepted, which is no reason to
        // stop listening.
        if (wouldBlock(errno) || errno == ECONNABORTED) {
            announce();
            return;
        }
        closeAll();
        event->eventCode = eAcceptError;
        return;
    }

    int code = receiveStep(event);
    if (isNetworkError(code)) {
        closeAll();
        event->eventCode = code;
        return;
    }
    // A finished message or ack ends the tick, as the event holds only one. Sending still gets its
    // turn, because reading the next header yields no event.
    if (code != eNone) {
        event->eventCode = code;
        return;
    }
    code = sendStep();
    if (isNetworkError(code)) {
        closeAll();
        event->eventCode = code;
    }
}
