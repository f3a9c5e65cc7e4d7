// Drives the link server with a client written from the wire format: int32
// little-endian total (header included), id, type (0 data, 1 ack), payload.
#include "player/link/networkserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// The conversion to unsigned comes first, so a negative total such as -100 goes out as its two's
// complement bytes.
void le32(Bytes& out, int v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<unsigned char>(u >> (8 * k)));
}

// Expects four readable bytes at p. Each is widened to uint32_t before its shift, so a top byte of
// 0x80 or more does not overflow an int.
int rd32(const unsigned char* p)
{
    return static_cast<int>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The total is passed in and not derived from the body, so tests can build headers that lie about
// their length.
Bytes frame(int total, int id, int type, const Bytes& body)
{
    Bytes f;
    le32(f, total);
    le32(f, id);
    le32(f, type);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// A well-formed data frame: a payload of one byte gives a total of 13.
Bytes dataFrame(int id, const Bytes& payload)
{
    return frame(static_cast<int>(payload.size()) + 12, id, 0, payload);
}

// A port that was free a moment ago, for both TCP and UDP on loopback.
unsigned short freePort()
{
    // TCP lets the system choose the port, then UDP tries the same number. If UDP finds it taken,
    // another port is drawn, up to 50 times; 0 means that none was found.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int t = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(t, reinterpret_cast<sockaddr*>(&a), &len);
        close(t);
        int u = socket(AF_INET, SOCK_DGRAM, 0);
        bool ok = bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(u);
        if (ok)
            return ntohs(a.sin_port);
    }
    return 0;
}

// The IDE's end of the link. It owns its socket, with -1 for none, and closes it on destruction,
// so a client leaving scope also looks like a disconnect to the server.
struct Client {
    int fd = -1;
    // May hold part of a frame or several at once, as TCP keeps no message boundaries; takeFrame
    // cuts them apart.
    Bytes in;  // received, not yet parsed

    ~Client() { closeNow(); }
    bool connectTo(unsigned short port)
    {
        closeNow();
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            closeNow();
            return false;
        }
        return true;
    }
    // Loops because send may take only part of the data. It blocks when the socket buffers are
    // full, so a large write needs its own thread while the test thread ticks the server.
    void write(const Bytes& b)
    {
        size_t off = 0;
        while (off < b.size()) {
            ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            off += static_cast<size_t>(n);
        }
    }
    // Reads what is there without waiting; false once the server has closed.
    bool drain()
    {
        unsigned char buf[65536];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                in.insert(in.end(), buf, buf + n);
                continue;
            }
            // Zero means that the peer closed in an orderly way. Bytes received before that are
            // already in `in` and can still be parsed.
            if (n == 0)
                return false;
            // Having nothing to read just now leaves the connection open; another error, such as a
            // reset, counts as closed.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    // Takes one whole frame off the input, when there is one.
    bool takeFrame(int& total, int& id, int& type, Bytes& body)
    {
        if (in.size() < 12)
            return false;
        total = rd32(in.data());
        // A total below 12 would make the body's range run backwards. A frame that is still
        // incomplete stays in the buffer untouched.
        if (total < 12 || in.size() < static_cast<size_t>(total))
            return false;
        id = rd32(in.data() + 4);
        type = rd32(in.data() + 8);
        // The body is copied out before the erase below, which removes the bytes it comes from.
        body.assign(in.begin() + 12, in.begin() + total);
        in.erase(in.begin(), in.begin() + total);
        return true;
    }
    void closeNow()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    void resetNow()  // RST instead of FIN, as a crashed IDE would
    {
        // Lingering switched on with a zero timeout makes close discard unsent data and send a
        // reset.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        closeNow();
    }
};

// Runs server and client in one thread. The server moves only inside tick(), so waiting goes
// through pump(), which also collects the events. They pile up until a test clears them, and that
// lets a predicate look back at earlier ticks.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
        // A port inherited from the environment would override the one chosen below.
        unsetenv("BRIVANE_LINK_PORT");
        port = freePort();
        ASSERT_NE(port, 0);
        server.reset(new NetworkServer(port, "testhost"));
    }

    // Ticks the server until pred holds (checked after every tick); records events.
    bool pump(const std::function<bool()>& pred, double seconds = 5.0)
    {
        auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (Clock::now() < end) {
            // A fresh event for each tick, so one that reports nothing cannot repeat the last
            // result.
            NetworkEvent e;
            server->tick(&e);
            // Recorded before the predicate runs, so the predicate can already see the event of
            // this tick.
            if (e.eventCode != eNone)
                events.push_back(e);
            if (pred())
                return true;
            // A short pause keeps the loop from spinning while the kernel moves data.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    void pumpFor(double seconds)
    {
        // The predicate is never true, so this keeps ticking for the whole time. Tests use it to
        // show that nothing more happens.
        pump([] { return false; }, seconds);
    }
    bool sawEvent(int code) const
    {
        for (const NetworkEvent& e : events)
            if (e.eventCode == code)
                return true;
        return false;
    }
    int count(int code) const
    {
        int n = 0;
        for (const NetworkEvent& e : events)
            n += e.eventCode == code;
        return n;
    }
    // The order matters: connect is refused until the server listens, and the connection counts
    // only after a tick has accepted it. The connect event is then cleared, so a test starts with
    // an empty list. A failed assertion leaves only this helper, not the calling test.
    void connectClient(Client& c)
    {
        ASSERT_TRUE(pump([&] { return server->isListening(); }));
        ASSERT_TRUE(c.connectTo(port));
        ASSERT_TRUE(pump([&] { return server->isConnected(); }));
        ASSERT_TRUE(sawEvent(eOtherSideConnected));
        events.clear();
    }
    // Pumps until the client holds a whole frame.
    bool readFrame(Client& c, int& total, int& id, int& type, Bytes& body, double seconds = 5.0)
    {
        return pump([&] {
            // The result of drain is ignored, so a frame that arrived just before a close can
            // still be taken.
            c.drain();
            return c.takeFrame(total, id, type, body);
        }, seconds);
    }
    bool serverClosedClient(Client& c)
    {
        return pump([&] {
            c.drain();
            // After the end of the stream recv keeps returning 0, so this second drain still
            // reports a close that the first one came across.
            return !c.drain();
        });
    }

    unsigned short port = 0;
    std::unique_ptr<NetworkServer> server;
    std::vector<NetworkEvent> events;
};

TEST_F(LinkTest, DataFrameIsDeliveredAndAcknowledged)
{
    EXPECT_EQ(server->send("x", 1), -1) << "nobody connected: refused";
    Client c;
    connectClient(c);

    c.write(dataFrame(77, {0x07}));
    ASSERT_TRUE(pump([&] { return sawEvent(eDataReceived); }));
    ASSERT_EQ(events.size(), 1u);
    // The event holds the payload alone, without the 12 header bytes that bytesReceived includes.
    EXPECT_EQ(events[0].data, std::vector<char>{0x07});
    EXPECT_EQ(server->bytesReceived(), 13);

    int total, id, type;
    Bytes body;
    ASSERT_TRUE(readFrame(c, total, id, type, body));
    // Header 12 plus a body of 4, which names the acknowledged frame: 77. The header's own id
    // comes from the server's counter and is kept to check the numbering below.
    EXPECT_EQ(total, 16);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(rd32(body.data()), 77);
    const int ackId = id;

    // Data, an acknowledgement, data: ids from one counter, consecutive.
    const char hello[] = "\x04hello";
    // sizeof counts the closing NUL, so the payload is 7 bytes and the frame 19.
    int first = server->send(hello, sizeof hello);
    EXPECT_EQ(first, ackId + 1);
    c.write(dataFrame(78, {0x03}));
    ASSERT_TRUE(pump([&] { return count(eDataReceived) == 2; }));
    int second = server->send(hello, sizeof hello);
    // The acknowledgement of frame 78 took ackId + 2 in between. Data and acknowledgements share
    // the counter.
    EXPECT_EQ(second, ackId + 3);

    std::vector<int> ids, types;
    while (ids.size() < 3 && readFrame(c, total, id, type, body)) {
        ids.push_back(id);
        types.push_back(type);
        if (type == 0) {
            EXPECT_EQ(total, 12 + static_cast<int>(sizeof hello));
            EXPECT_EQ(Bytes(hello, hello + sizeof hello), body);
        }
    }
    // Ids also rise in the order of arrival, so an acknowledgement does not overtake data queued
    // before it.
    EXPECT_EQ(ids, (std::vector<int>{ackId + 1, ackId + 2, ackId + 3}));
    EXPECT_EQ(types, (std::vector<int>{0, 1, 0}));

    // The peer acknowledging one of ours is reported with that id.
    Bytes ackBody;
    le32(ackBody, second);
    // The acknowledging frame has an id of its own, 5. The event must report the id in the body,
    // which is the message that was confirmed.
    c.write(frame(16, 5, 1, ackBody));
    ASSERT_TRUE(pump([&] { return sawEvent(eDataSent); }));
    EXPECT_EQ(events.back().id, second);
}

TEST_F(LinkTest, FragmentedAndCoalescedFrames)
{
    Client c;
    connectClient(c);

    // One byte at a time, the server ticking in between.
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 7);
    Bytes f = dataFrame(1, payload);
    // The 312 single-byte writes split the header as well as the payload, so the server has to
    // keep a partial header between ticks.
    for (unsigned char b : f) {
        c.write({b});
        pumpFor(0.001);
    }
    ASSERT_TRUE(pump([&] { return count(eDataReceived) == 1; }));
    EXPECT_EQ(events[0].data, std::vector<char>(payload.begin(), payload.end()));

    // Three frames in one write, plus one of an unknown type that is skipped whole.
    events.clear();
    Bytes all;
    for (int i = 0; i < 3; ++i) {
        Bytes p = {static_cast<unsigned char>(10 + i), static_cast<unsigned char>(i)};
        // The unknown frame sits between two data frames. If its 8 body bytes were not skipped
        // exactly, the next header would be read from the wrong place.
        if (i == 1) {
            Bytes odd = frame(20, 99, 5, Bytes(8, 0xAA));
            all.insert(all.end(), odd.begin(), odd.end());
        }
        Bytes d = dataFrame(2 + i, p);
        all.insert(all.end(), d.begin(), d.end());
    }
    c.write(all);
    // A tick reports at most one event through its argument, so three frames from one write need
    // several ticks.
    ASSERT_TRUE(pump([&] { return count(eDataReceived) == 3; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].data, (std::vector<char>{static_cast<char>(10 + i), static_cast<char>(i)}));
    // Further ticks show that the unknown frame leads to no late event and no disconnect.
    pumpFor(0.05);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_TRUE(server->isConnected());

    // A large frame arrives whole.
    events.clear();
    Bytes big(3 * 1024 * 1024 + 5, 0x5A);
    big[0] = 1;
    // The write blocks once the socket buffers are full, and the server empties them only while
    // this thread pumps.
    std::thread writer([&] { c.write(dataFrame(9, big)); });
    bool got = pump([&] { return sawEvent(eDataReceived); }, 20);
    // Joined before the assertion: leaving the test with the thread still joinable would end the
    // process.
    writer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(events[0].data.size(), big.size());
    EXPECT_EQ(events[0].data.back(), 0x5A);
}

TEST_F(LinkTest, MalformedFramesCloseTheConnectionWithoutDispatch)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes ackBody;
    le32(ackBody, 1);
    // Several rows contain just a bad header, so the server has to judge the length before it
    // waits for a body. Acknowledgements must be 16 bytes in total, which 20 and 13 are not. The
    // empty row marks the case that is built in the loop.
    const Case cases[] = {
        {"empty data frame (total 12)", frame(12, 1, 0, {})},
        {"total below the header", frame(5, 1, 0, {})},
        {"negative total", frame(-100, 1, 0, {})},
        {"total over the cap", frame(NetworkEndpoint::kMaxFrameSize + 1, 1, 0, {})},
        {"acknowledgement of 20 bytes", frame(20, 1, 1, Bytes(8, 0))},
        {"acknowledgement of 13 bytes", frame(13, 1, 1, {0})},
        {"data cut by the disconnect", Bytes()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client c;
        connectClient(c);
        if (k.bytes.empty()) {
            Bytes f = dataFrame(3, Bytes(100, 1));
            // The header announces 112 bytes but 60 are sent. The server cannot call this
            // malformed; it has to drop the partial frame when the client leaves.
            f.resize(60);
            c.write(f);
            pumpFor(0.02);
            c.closeNow();
        } else {
            c.write(k.bytes);
            ASSERT_TRUE(serverClosedClient(c));
        }
        ASSERT_TRUE(pump([&] { return sawEvent(eOtherSideClosedConnection); }));
        EXPECT_FALSE(sawEvent(eDataReceived));
        // Counters and queue go back to zero when a connection ends, so the next session does not
        // inherit them.
        EXPECT_EQ(server->bytesReceived(), 0);
        EXPECT_EQ(server->bytesSent(), 0);
        EXPECT_EQ(server->queuedFrames(), 0u);
        events.clear();
    }
    // And it still serves the next IDE.
    Client c;
    connectClient(c);
    c.write(dataFrame(1, {0x07}));
    ASSERT_TRUE(pump([&] { return sawEvent(eDataReceived); }));
}

TEST_F(LinkTest, OnePeerAtATimeAndReconnect)
{
    Client first, second;
    connectClient(first);
    EXPECT_FALSE(server->isListening());
    // The listening socket is gone while a peer is connected, so the second connect is refused at
    // once instead of waiting in a backlog.
    EXPECT_FALSE(second.connectTo(port)) << "nobody listens while an IDE is connected";

    const char msg[] = "\x04queued";
    // Queued without a tick, so it is still waiting when the client closes.
    server->send(msg, sizeof msg);
    first.closeNow();
    ASSERT_TRUE(pump([&] { return sawEvent(eOtherSideClosedConnection); }));
    EXPECT_FALSE(server->isConnected());
    EXPECT_EQ(server->queuedFrames(), 0u);
    EXPECT_EQ(server->bytesSent(), 0);
    // A message sent between sessions is refused, not kept for the next peer.
    EXPECT_EQ(server->send(msg, sizeof msg), -1);

    // Several sessions one after the other.
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        events.clear();
        Client c;
        connectClient(c);
        c.write(dataFrame(session, {0x08, 'p', 0}));
        ASSERT_TRUE(pump([&] { return sawEvent(eDataReceived); }));
        int total, id, type;
        Bytes body;
        ASSERT_TRUE(readFrame(c, total, id, type, body));
        EXPECT_EQ(type, 1);
        EXPECT_EQ(rd32(body.data()), session);
        c.closeNow();
        ASSERT_TRUE(pump([&] { return sawEvent(eOtherSideClosedConnection); }));
    }
}

TEST_F(LinkTest, DisconnectInTheMiddleOfASendLeavesTheServerAlive)
{
    // Default disposition: if a send raised SIGPIPE this test process would die.
    std::signal(SIGPIPE, SIG_DFL);
    Client c;
    connectClient(c);
    // 8 MiB is far more than the server can hand over in one go, so the transfer is still under
    // way when the client disappears.
    Bytes big(8 * 1024 * 1024, 0x11);
    big[0] = 4;
    ASSERT_GE(server->send(big.data(), static_cast<int>(big.size())), 0);
    // Take part of it, then vanish.
    ASSERT_TRUE(pump([&] {
        c.drain();
        // Waits until more than 100000 bytes have arrived, which proves that sending has begun.
        return c.in.size() > 100000;
    }));
    c.resetNow();
    ASSERT_TRUE(pump([&] { return sawEvent(eOtherSideClosedConnection); }, 10));
    EXPECT_EQ(server->bytesSent(), 0);
    EXPECT_EQ(server->queuedFrames(), 0u);

    Client again;
    // The half-sent message must not leak into this session; connecting and receiving work as on a
    // new server.
    connectClient(again);
    again.write(dataFrame(1, {0x07}));
    ASSERT_TRUE(pump([&] { return sawEvent(eDataReceived); }));
}

TEST_F(LinkTest, SendQueueIsBoundedForPrintText)
{
    server->setSendQueueLimit(4096);
    Client c;
    connectClient(c);

    // A project printing in a loop within one frame: nothing is sent meanwhile.
    std::string line(30, 'a');
    // Kind byte, 30 letters and a NUL: 32 bytes. The 4096 byte limit holds only a tiny share of
    // the 100000 attempts.
    Bytes print = {4};
    print.insert(print.end(), line.begin(), line.end());
    print.push_back(0);
    int accepted = 0;
    for (int i = 0; i < 100000; ++i)
        accepted += server->send(print.data(), static_cast<int>(print.size())) >= 0;
    EXPECT_LE(server->queuedBytes(), 4096u);
    // A refused print returns a negative value and is counted, so accepted and dropped add up to
    // the attempts.
    EXPECT_EQ(server->droppedPrints(), 100000 - accepted);
    EXPECT_GT(accepted, 0);

    // Answers the IDE asked for are never dropped.
    const char fileList[] = "\x06" "F";
    // The queue is full of prints at this point, yet a message of another kind is still accepted.
    ASSERT_GE(server->send(fileList, sizeof fileList), 0);

    // The client reads everything: the prints, the file list and one notice.
    int prints = 0;
    bool sawList = false;
    std::string notice;
    int total, id, type;
    Bytes body;
    // Stops at the notice, by which time the accepted prints and the file list must have arrived:
    // the notice comes after what was queued before it.
    while (notice.empty() && readFrame(c, total, id, type, body)) {
        if (type != 0)
            continue;
        if (body[0] == 6)
            sawList = true;
        else if (body == print)
            ++prints;
        else if (body[0] == 4)
            notice.assign(body.begin() + 1, body.end() - 1);
    }
    EXPECT_EQ(prints, accepted);
    EXPECT_TRUE(sawList);
    EXPECT_NE(notice.find(std::to_string(100000 - accepted) + " print messages dropped"), std::string::npos)
        << notice;
    // Once the notice is out, the count starts again at zero, so a later notice covers only newer
    // losses.
    EXPECT_EQ(server->droppedPrints(), 0);
    EXPECT_TRUE(server->isConnected());
    // The queue has emptied, so prints are accepted again.
    EXPECT_GE(server->send(print.data(), static_cast<int>(print.size())), 0);
}

// Listens for announcements on a UDP socket of its own. TCP and UDP ports are separate, so this
// socket can hold the same number the server listens on. The server is left for the test to
// create, since name, port and environment differ.
class AnnounceTest : public LinkTest {
protected:
    void SetUp() override
    {
        setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
        unsetenv("BRIVANE_LINK_PORT");
        // Another process may take the port between freePort and the bind here, so a failed bind
        // leads to a new port.
        for (int attempt = 0; attempt < 20 && udp < 0; ++attempt) {
            port = freePort();
            udp = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            if (bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(udp);
                udp = -1;
            }
        }
        ASSERT_GE(udp, 0);
    }
    void TearDown() override
    {
        if (udp >= 0)
            close(udp);
    }
    std::vector<Bytes> datagrams()
    {
        std::vector<Bytes> out;
        unsigned char buf[256];
        for (;;) {
            // One recv returns one datagram, so counting the entries counts the announcements. The
            // buffer is larger than the expected 48 bytes, so a datagram somewhat too long would
            // be noticed.
            ssize_t n = recv(udp, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0)
                break;
            out.emplace_back(buf, buf + n);
        }
        return out;
    }
    int udp = -1;
};

TEST_F(AnnounceTest, AnnouncesOncePerSecondWhileNobodyIsConnected)
{
    // Forty characters for a field of 32, so the name has to be cut.
    const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    server.reset(new NetworkServer(port, name40.c_str()));
    ASSERT_TRUE(server->announces());

    // Line up with the start of a second, so that the ticks below share one.
    time_t t0 = time(nullptr);
    while (time(nullptr) == t0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Five ticks without a pause fall in the same second, and only the first may announce.
    for (int i = 0; i < 5; ++i) {
        NetworkEvent e;
        server->tick(&e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Bytes> got = datagrams();
    ASSERT_EQ(got.size(), 1u) << "ticks within one second announce once";
    const Bytes& d = got[0];
    // 8 bytes of magic, 4 zeros, 2 for the port, 2 zeros and 32 for the name make 48.
    ASSERT_EQ(d.size(), 48u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 8), "Brivane0");
    EXPECT_EQ(Bytes(d.begin() + 8, d.begin() + 12), Bytes(4, 0));
    // The port goes high byte first, unlike the little-endian numbers in the frames.
    EXPECT_EQ(d[12], port >> 8);
    EXPECT_EQ(d[13], port & 0xff);
    EXPECT_EQ(d[14], 0);
    EXPECT_EQ(d[15], 0);
    EXPECT_EQ(std::string(d.begin() + 16, d.end()), name40.substr(0, 32));

    // The next second brings the next one.
    t0 = time(nullptr);
    while (time(nullptr) == t0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    NetworkEvent e;
    server->tick(&e);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(datagrams().size(), 1u);

    // Silent while an IDE is connected.
    Client c;
    connectClient(c);
    // Throws away an announcement that may have gone out while the client was still connecting.
    datagrams();
    // 1.2 seconds contain at least one change of second, when an announcement would be due if
    // nobody were connected.
    pumpFor(1.2);
    EXPECT_TRUE(datagrams().empty());
}

TEST_F(AnnounceTest, ShortNameIsZeroPaddedAndEnvironmentOverrides)
{
    server.reset(new NetworkServer(15000, "host"));
    EXPECT_EQ(server->port(), 15000);
    Bytes d = server->announcement();
    // 15000 is 0x3A98, high byte first.
    EXPECT_EQ(d[12], 0x3A);
    EXPECT_EQ(d[13], 0x98);
    EXPECT_EQ(std::string(d.begin() + 16, d.begin() + 20), "host");
    // The four letters of the name end at byte 20; the 28 bytes left must be zero.
    EXPECT_EQ(Bytes(d.begin() + 20, d.end()), Bytes(28, 0));
    // A null name behaves like an empty one. Apart from the magic, only the low byte of port 1 is
    // set.
    EXPECT_EQ(NetworkServer(1, nullptr).announcement(), [] {
        Bytes e(48, 0);
        std::memcpy(e.data(), "Brivane0", 8);
        e[13] = 1;
        return e;
    }());

    setenv("BRIVANE_LINK_PORT", std::to_string(port).c_str(), 1);
    // Announcements go once per second: start just after a second begins, so
    // that the short pump below cannot span two.
    const time_t t0 = time(nullptr);
    while (time(nullptr) == t0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.reset(new NetworkServer(15000, "host"));
    // The environment wins over the 15000 passed to the constructor.
    EXPECT_EQ(server->port(), port);
    pumpFor(0.05);
    // The datagram reaches the socket bound to `port`, so the announcement is sent to the
    // overridden port too.
    EXPECT_EQ(datagrams().size(), 1u);
    unsetenv("BRIVANE_LINK_PORT");

    // A destination that is not an address turns announcements off; never a
    // fallback to broadcasting.
    setenv("BRIVANE_ANNOUNCE_ADDRESS", "not-an-address", 1);
    NetworkServer quiet(port, "host");
    EXPECT_FALSE(quiet.announces());
    // The environment belongs to the whole process, so the valid address is put back for tests
    // that run later.
    setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
}

}  // namespace
