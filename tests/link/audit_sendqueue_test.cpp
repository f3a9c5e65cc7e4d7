// A project that never stops printing against an IDE that reads as fast as
// the link sends: the queue stays bounded and the IDE still hears, while the
// flood goes on, how many print messages were dropped.
#include "player/link/networkserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binding to port 0 makes the system choose a port, which getsockname then reads back. The socket
// is closed before returning, so the port is free for the server but not reserved.
unsigned short freeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Reads four bytes starting at `at`, which the caller must know are there. Going through unsigned
// char and uint32_t avoids sign extension and an overflowing shift for bytes of 0x80 and above.
int le32(const std::string& b, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return static_cast<int>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

TEST(LinkSendQueue, SustainedFloodStillDeliversTheDropNotice)
{
    // The server's announcements go to loopback, so the test sends nothing to the network.
    setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
    const unsigned short port = freeLoopbackPort();
    // The variable overrides the constructor's port, so a value inherited from the environment
    // must not win. It is needed only while the server is constructed.
    setenv("BRIVANE_LINK_PORT", std::to_string(port).c_str(), 1);
    NetworkServer server(port, "audit");
    unsetenv("BRIVANE_LINK_PORT");
    // Room for roughly forty of the prints below, so the flood soon exceeds it.
    server.setSendQueueLimit(8192);

    NetworkEvent event;
    server.tick(event);  // listens
    ASSERT_TRUE(server.isListening());
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The kernel completes the connection from the listen backlog, so this returns before the
    // server has accepted. The ticks that follow make the server take it.
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (int i = 0; i < 100 && !server.isConnected(); ++i)
        server.tick(event);
    ASSERT_TRUE(server.isConnected());

    // A print is the kind byte 4, the text and a closing NUL: 202 bytes here, 214 with the frame
    // header.
    std::string print(1, '\x04');
    print += std::string(200, 'p');
    print += '\0';
    std::string in, notice;
    size_t maxQueued = 0;
    // Each frame: the project prints more than one tick sends; the IDE reads
    // whatever has arrived.
    for (int frame = 0; frame < 2000 && notice.empty(); ++frame) {
        for (int i = 0; i < 20; ++i)
            server.send(print.data(), static_cast<int>(print.size()));
        // Measured right after the burst and before a tick can send something, which is when the
        // queue is fullest.
        maxQueued = std::max(maxQueued, server.queuedBytes());
        for (int t = 0; t < 4; ++t)
            server.tick(event);
        char buf[65536];
        ssize_t n;
        while ((n = recv(c, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            in.append(buf, static_cast<size_t>(n));
        // Twelve bytes must be there before the length can be read, and the length includes those
        // twelve. An incomplete frame stays in the buffer for the next round.
        while (in.size() >= 12 && in.size() >= static_cast<size_t>(le32(in, 0))) {
            const int total = le32(in, 0);
            const std::string body = in.substr(12, static_cast<size_t>(total) - 12);
            // The notice travels as an ordinary print with the same kind byte, so it is recognised
            // by being a data frame whose text differs from the flood's.
            if (le32(in, 8) == 0 && body != print && body[0] == '\x04')
                notice = body;
            in.erase(0, static_cast<size_t>(total));
        }
    }
    close(c);
    EXPECT_NE(notice.find("print messages dropped"), std::string::npos) << "no notice while the flood went on";
    // The bound leaves room for one print and its 12-byte header beyond the limit.
    EXPECT_LE(maxQueued, 8192u + print.size() + 12);
}

TEST(LinkSendQueue, PeerThatSendsButNeverReadsIsClosedBeforeAcksPileUp)
{
    setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
    const unsigned short port = freeLoopbackPort();
    setenv("BRIVANE_LINK_PORT", std::to_string(port).c_str(), 1);
    NetworkServer server(port, "audit");
    unsetenv("BRIVANE_LINK_PORT");
    server.setSendQueueLimit(4096);

    NetworkEvent event;
    server.tick(event);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    // Small buffers on the client, so the acks back up in the server's queue soon.
    int small = 4096;
    // Set before connect, because the receive window is agreed on while the connection is being
    // made.
    setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (int i = 0; i < 100 && !server.isConnected(); ++i)
        server.tick(event);
    ASSERT_TRUE(server.isConnected());

    // 13-byte frames (kind 5, ignored by the player) without end; nothing is read.
    std::string frames;
    for (int i = 0; i < 1000; ++i) {
        // Total 13, an id whose low byte wraps after 256 frames, type 0 for data, then the
        // one-byte payload. An acknowledgement is 16 bytes, so the server owes more than it
        // receives.
        const unsigned char f[13] = {13, 0, 0, 0, static_cast<unsigned char>(i), 0, 0, 0, 0, 0, 0, 0, 5};
        frames.append(reinterpret_cast<const char*>(f), sizeof f);
    }
    size_t maxQueued = 0;
    bool closed = false;
    for (int round = 0; round < 20000 && !closed; ++round) {
        // MSG_DONTWAIT keeps the client from blocking in a thread that must also tick the server.
        // MSG_NOSIGNAL matters once the server has closed, when a send would otherwise raise
        // SIGPIPE.
        send(c, frames.data(), frames.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        for (int t = 0; t < 200 && !closed; ++t) {
            server.tick(event);
            maxQueued = std::max(maxQueued, server.queuedBytes());
            // The loops stop on this event at once, since a further tick would overwrite it.
            closed = event.eventCode == eOtherSideClosedConnection;
        }
    }
    close(c);
    EXPECT_TRUE(closed);
    EXPECT_LE(maxQueued, 2 * 4096u + 64);  // the frame being sent, and one ack, beyond twice the limit
    server.tick(event);  // and it listens again
    EXPECT_TRUE(server.isListening());
}

TEST(LinkSendQueue, OneHugePrintBeingSentDoesNotCloseALivePeer)
{
    setenv("BRIVANE_ANNOUNCE_ADDRESS", "127.0.0.1", 1);
    const unsigned short port = freeLoopbackPort();
    setenv("BRIVANE_LINK_PORT", std::to_string(port).c_str(), 1);
    NetworkServer server(port, "audit");
    unsetenv("BRIVANE_LINK_PORT");
    server.setSendQueueLimit(4096);
    NetworkEvent event;
    server.tick(event);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (int i = 0; i < 100 && !server.isConnected(); ++i)
        server.tick(event);
    ASSERT_TRUE(server.isConnected());

    // A lone print far above the limit, not yet sent, then the IDE's next message.
    std::string print(1, '\x04');
    print += std::string(64 * 1024 * 1024, 'h');
    print += '\0';
    // The print is accepted although it is 64 MiB against a limit of 4096.
    ASSERT_GE(server.send(print.data(), static_cast<int>(print.size())), 0);
    // A 13-byte data frame with id 7 and kind 3. Its acknowledgement has to wait behind the huge
    // print, and that backlog alone must not count as a peer that does not read.
    const unsigned char f[13] = {13, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 3};
    ASSERT_EQ(send(c, f, sizeof f, MSG_NOSIGNAL), 13);
    bool received = false;
    // Stops early if the server drops the connection, so a wrong close fails the test without
    // running through the remaining ticks.
    for (int t = 0; t < 1000 && !received && server.isConnected(); ++t) {
        server.tick(event);
        received = event.eventCode == eDataReceived;
    }
    close(c);
    EXPECT_TRUE(received);
}
