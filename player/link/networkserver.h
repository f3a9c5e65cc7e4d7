#pragma once
// The IDE link: one TCP peer at a time, length-prefixed frames with ids and
// acknowledgements, and a UDP announcement while nobody is connected. Nothing
// here blocks; the owner calls NetworkServer::tick from its frame loop.
//
// Frame: int32 total (header included), int32 id, int32 type (0 data, 1 ack),
// then the payload, or for an ack the int32 id it acknowledges (total 16).
// All little-endian.
//
// Environment: BRIVANE_LINK_PORT overrides the TCP port given to the server;
// BRIVANE_ANNOUNCE_ADDRESS (IPv4 dotted) overrides the announcement's
// destination, 255.255.255.255 by default.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

enum eventCode {
    eNone = 0,
    eFirstError = 1,
    eCreateSocketError = 2,
    eSetReuseAddrError = 3,
    eBindError = 4,
    eListenError = 5,
    eAcceptError = 6,
    eOtherSideClosedConnection = 7,
    eConnectError = 8,
    eLastError = 9,
    eOtherSideConnected = 10,
    eDataReceived = 11,
    eDataSent = 12,
};

inline bool isNetworkError(int code) { return code > eFirstError && code < eLastError; }

// What one tick did.
struct NetworkEvent {
    int eventCode = eNone;
    std::vector<char> data;  // eDataReceived: the payload (never empty)
    int id = 0;              // eDataSent: the id the peer acknowledged
};

class NetworkEndpoint {
public:
    // Frames announcing a larger total are refused and close the connection.
    static constexpr int kMaxFrameSize = 256 * 1024 * 1024;
    static constexpr size_t kDefaultSendQueueLimit = 16 * 1024 * 1024;
    // Payloads starting with this byte are print text, the only kind that may be
    // dropped when the send queue is full.
    static constexpr char kPrintKind = 4;

    virtual ~NetworkEndpoint();
    NetworkEndpoint(const NetworkEndpoint&) = delete;
    NetworkEndpoint& operator=(const NetworkEndpoint&) = delete;

    // Queues a data frame carrying the bytes and returns its id. Returns -1 when
    // no peer is connected, and when the frame is print text that does not fit
    // under the send-queue limit (it is counted, print text goes on being
    // dropped until the queue has drained to half the limit, and then one print
    // message tells the peer how many were dropped).
    int send(const void* data, int size);

    bool isConnected() const { return dataSocket_ >= 0; }

    // Bytes handed to and read from the socket on this connection; both return
    // to 0 whenever the connection closes.
    int64_t bytesSent() const { return bytesSent_; }
    int64_t bytesReceived() const { return bytesReceived_; }

    size_t queuedFrames() const { return sendQueue_.size(); }
    size_t queuedBytes() const { return queuedBytes_; }  // not yet handed to the socket
    size_t sendQueueLimit() const { return sendQueueLimit_; }
    void setSendQueueLimit(size_t bytes) { sendQueueLimit_ = bytes; }
    int64_t droppedPrints() const { return droppedPrints_; }  // not yet reported to the peer

protected:
    NetworkEndpoint();

    // One recv at most; returns the event code and fills the event.
    int receiveStep(NetworkEvent* event);
    // One send at most; returns eNone or eOtherSideClosedConnection.
    int sendStep();
    void closeConnection();

    static int nextId();
    static void closeSocket(int& fd);

    int dataSocket_ = -1;
    uint16_t port_ = 0;

private:
    struct Frame {
        std::vector<char> bytes;
        int total = 0;
        int id = 0;
        int sent = 0;
    };

    int queueFrame(int type, const void* payload, int size);
    void queueAck(int ackedId);
    void queueDropNotice();

    std::deque<Frame> sendQueue_;
    size_t queuedBytes_ = 0;
    size_t sendQueueLimit_ = kDefaultSendQueueLimit;
    int64_t droppedPrints_ = 0;
    int64_t bytesSent_ = 0;
    int64_t bytesReceived_ = 0;

    bool receiving_ = false;
    std::vector<char> receiveBuffer_;
    int receivedId_ = 0;
    int receivedTotal_ = 0;
    int receivedCount_ = 0;
    int receivedType_ = 0;
};

class NetworkServer : public NetworkEndpoint {
public:
    static constexpr unsigned short kDefaultPort = 15000;

    // No socket listens until the first tick. name may be null (empty name).
    NetworkServer(unsigned short port, const char* name);
    ~NetworkServer() override;

    // One step of work: listen when idle, accept, or receive then send.
    void tick(NetworkEvent* event);
    void tick(NetworkEvent& event) { tick(&event); }

    unsigned short port() const { return port_; }  // after the environment override
    bool isListening() const { return listenSocket_ >= 0; }
    bool announces() const { return announceSocket_ >= 0; }
    // The 48-byte announcement datagram as it is sent.
    std::vector<unsigned char> announcement() const;

private:
    int openListening();
    void closeAll();
    void announce();

    int listenSocket_ = -1;
    int announceSocket_ = -1;
    uint32_t announceAddress_ = 0;  // network byte order
    time_t lastAnnouncement_ = 0;
    char name_[32];
    int lastError_ = eNone;
};
