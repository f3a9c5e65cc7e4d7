#pragma once
// An IDE for the tests, written from the link's wire format alone: frames of
// int32 total (header included), int32 id, int32 type (0 data, 1 ack), then
// the payload or the acknowledged id; little-endian. It shares no code with
// the player. Waiting calls run `pump` (the player's event loop) between
// non-blocking socket attempts, so player and client live in one thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WireFrame {
    int32_t total = 0;
    int32_t id = 0;
    int32_t type = 0;
    std::string body;   // payload of a data frame; the 4 id bytes of an ack
    std::string bytes;  // the whole frame as it came off the wire
    int32_t ackedId() const;
};

class WireClient {
public:
    explicit WireClient(std::function<void()> pump);
    ~WireClient();

    bool connectTo(uint16_t port, double timeoutSeconds = 10);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Sends a data frame and returns its id.
    int32_t send(const std::string& payload);
    // Sends raw bytes (for malformed frames).
    bool sendRaw(const std::string& bytes);

    // The next frame, waiting up to the timeout; false on timeout or when the
    // player closed the connection (closedByPeer() tells which).
    bool readFrame(WireFrame* frame, double timeoutSeconds = 10);
    // Reads frames until an ack of `id`; data frames met on the way are kept
    // for later reads.
    bool waitForAck(int32_t id, WireFrame* ack, double timeoutSeconds = 10);
    // The next data frame whose payload starts with `kind` (acks and other
    // data frames before it are dropped, their print text kept in prints()).
    bool waitForData(char kind, WireFrame* frame, double timeoutSeconds = 10);
    // Collects print text until it contains `text`.
    bool waitForPrint(const std::string& text, double timeoutSeconds = 10);
    // True when the player closes the connection within the timeout.
    bool waitForClose(double timeoutSeconds = 10);

    bool closedByPeer() const { return closedByPeer_; }
    // Concatenated print text (kind 4, without the NULs) seen so far.
    const std::string& prints() const { return prints_; }
    // Every print message's payload, as received.
    const std::vector<std::string>& printMessages() const { return printMessages_; }

private:
    bool fill(double deadline);
    bool takeFrame(WireFrame* frame);
    void notePrint(const WireFrame& frame);

    std::function<void()> pump_;
    int fd_ = -1;
    int32_t nextId_ = 100;
    std::string in_;
    std::vector<WireFrame> kept_;
    std::string prints_;
    std::vector<std::string> printMessages_;
    bool closedByPeer_ = false;
};

// Messages of the IDE, built from the wire format.
namespace ide {
std::string cstr(const std::string& s);
std::string i32(int32_t v);
std::string f32(float v);
std::string createFolder(const std::string& path);
std::string writeFile(const std::string& path, const std::string& bytes);
std::string play(const std::vector<std::string>& files);
std::string stop();
std::string fileListRequest();
std::string projectName(const std::string& name);
std::string deleteFile(const std::string& path);
std::string properties(int scaleMode, int width, int height,
                       const std::vector<std::pair<std::string, float>>& imageScales,
                       int orientation, int mouseToTouch = 0, int touchToMouse = 0,
                       int mouseTouchOrder = 0);
std::string frame(int32_t id, int32_t type, const std::string& payload);

struct FileRecord {
    std::string path;
    int32_t age;
    std::string md5;  // 16 raw bytes
};
// A file-list payload (kind 6); false when it is malformed.
bool parseFileList(const std::string& payload, std::vector<FileRecord>* files,
                   std::vector<std::string>* folders);
std::string hex(const std::string& bytes);
}  // namespace ide
