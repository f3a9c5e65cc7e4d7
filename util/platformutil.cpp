/*
 * Provides a monotonic clock, file ages, MD5 digests, local IPv4 addresses and directory listings
 * on top of POSIX calls. A failed open, stat or address query shows in the result, as -1, false or
 * an empty list. Both digest helpers feed one streaming class, which gathers 64-byte blocks, mixes
 * each into its state and pads the last one in finish. The tree walk calls the single-folder
 * listing once per folder. The clock keeps process-wide state: an optional replacement source and
 * a zero point fixed by the first real reading.
 */
#include "platformutil.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

// ---------------------------------------------------------------- clock

namespace {

// Null selects the real clock.
ClockSource g_clockSource = nullptr;

// Whole nanoseconds avoid rounding in the later subtraction, and 64 bits cover about 292 years.
int64_t monotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Zero is the first call, not the start of the program. A replacement source leaves it untouched,
// so the real clock carries on from the same zero once restored.
double realClockSeconds() {
    static bool started = false;
    static int64_t start = 0;
    if (!started) {
        start = monotonicNanoseconds();
        started = true;
    }
    const int64_t elapsed = monotonicNanoseconds() - start;
    return static_cast<double>(static_cast<long double>(elapsed) / 1000000000.0L);
}

}  // namespace

double clockSeconds() { return g_clockSource ? g_clockSource() : realClockSeconds(); }

void setClockSource(ClockSource source) { g_clockSource = source; }

// ---------------------------------------------------------------- files

int secondsSinceModified(const std::string& path) {
    // stat follows symbolic links, so a link reports the age of its target.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    // Deliberately 32 bits: that is the width file lists and cache keys carry.
    return static_cast<int>(static_cast<int64_t>(time(nullptr)) -
                            static_cast<int64_t>(st.st_mtime));
}

// The digest is written only once the file has opened, so a missing file leaves the caller's array
// as it was. An empty file gives the digest of no data.
bool fileMd5Digest(const std::string& path, unsigned char digest[16]) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    Md5 md5;
    // The size need not be a multiple of 64: 1000 bytes are 15 blocks plus 40 bytes, which update
    // keeps for the next read.
    unsigned char buffer[1000];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) md5.update(buffer, n);
    std::fclose(f);
    md5.finish(digest);
    return true;
}

// ---------------------------------------------------------------- MD5 (RFC 1321)

namespace {

// c must be from 1 to 31, since 0 would shift by 32 bits, which is undefined. The shift table
// stays between 4 and 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// One constant per step, used in this order; a change to any value or its place changes the
// digests.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// One row for each group of 16 steps, each repeating four rotation amounts.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

}  // namespace

// buffer_ needs no initial value, because only its first length_ % 64 bytes count as filled.
Md5::Md5() : length_(0) {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
}

// Words are built byte by byte, lowest byte first, so the result depends on neither the host's
// byte order nor alignment: 01 02 03 04 becomes 0x04030201.
void Md5::transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Each group of 16 steps uses all 16 words once, in its own order. The second starts 1, 6, 11,
    // 0, the third 5, 8, 11, 14, and the fourth 0, 7, 14, 5.
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The four values change roles at each step. The old d is saved because it is overwritten
        // before it becomes a, and c takes b before b is updated.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    // Added to the old state, not stored over it, so the result depends on all earlier blocks.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Must be read before length_ grows, as it tells how many bytes wait in buffer_ from earlier
    // calls.
    size_t used = static_cast<size_t>(length_ & 63);
    length_ += size;
    if (used) {
        size_t take = 64 - used;
        if (take > size) take = size;
        std::memcpy(buffer_ + used, p, take);
        used += take;
        p += take;
        size -= take;
        // The block is still not full, so the bytes wait for the next call. With 10 bytes waiting
        // and 20 more given, 30 are now held.
        if (used < 64) return;
        transform(buffer_);
    }
    // Whole blocks are processed straight from the caller's memory without a copy.
    while (size >= 64) {
        transform(p);
        p += 64;
        size -= 64;
    }
    // Any earlier partial block has been completed by now, so the remaining 1 to 63 bytes start at
    // the front.
    if (size) std::memcpy(buffer_, p, size);
}

void Md5::finish(unsigned char digest[16]) {
    // Taken before padding, because the update calls below also add to length_.
    const unsigned long long bits = length_ * 8;
    unsigned char pad[72] = {0x80};
    size_t used = static_cast<size_t>(length_ & 63);
    // Pads to 56 bytes within a block, leaving 8 for the length. With 3 bytes used it adds 53;
    // with 56 used it adds 64 and spills into another block. At least one byte is added, so the
    // 0x80 marker is there even for empty input.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    update(pad, padLength);
    unsigned char len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (8 * i));
    // These 8 bytes complete the block, so update runs the last transform and state_ is final when
    // it is written out below.
    update(len, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
}

void md5Digest(const void* data, size_t size, unsigned char digest[16]) {
    Md5 md5;
    md5.update(data, size);
    md5.finish(digest);
}

// ---------------------------------------------------------------- addresses

std::vector<std::string> listLocalAddresses() {
    std::vector<std::string> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    std::set<std::string> seen;  // interfaces that already gave their first address
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs can return entries with a null address, so that is tested before the family
        // is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (i->ifa_flags & IFF_LOOPBACK) continue;
        const std::string name = i->ifa_name ? i->ifa_name : "";
        // Placed after the filters, so an interface listed first with an IPv6 address can still
        // give its first IPv4 one.
        if (!seen.insert(name).second) continue;
        char text[INET_ADDRSTRLEN];
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) result.push_back(text);
    }
    // The result holds its own copies of the text, so the list can be released here.
    freeifaddrs(list);
    return result;
}

// ---------------------------------------------------------------- listings

void listDirectory(const std::string& dir, std::vector<std::string>* files,
                   std::vector<std::string>* directories) {
    // Cleared before the folder is opened, so a failure leaves both lists empty rather than stale.
    files->clear();
    directories->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const bool endsWithSeparator = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool isDirectory;
        // Some file systems do not report a type, and then the entry itself is examined. If that
        // fails too, the entry counts as a file.
        if (e->d_type == DT_UNKNOWN) {
            // Without following links, so a link to an ancestor is never entered.
            struct stat st;
            const std::string full = endsWithSeparator ? dir + name : dir + "/" + name;
            isDirectory = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            // A symbolic link has its own type here, so it goes to the files, as it does with
            // lstat above.
            isDirectory = e->d_type == DT_DIR;
        }
        (isDirectory ? directories : files)->push_back(name);
    }
    closedir(d);
}

void listDirectoryTree(const std::string& root, std::vector<std::string>* files,
                       std::vector<std::string>* directories) {
    files->clear();
    directories->clear();
    std::string base = root;
    // "x/" becomes "x", since the relative parts bring their own slash. A lone "/" is kept,
    // because removing it would leave an empty path.
    if (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();

    // Holds paths relative to the root, either empty or starting with "/", which substr(1) removes
    // from the results. An explicit stack keeps deep trees from using up the call stack.
    std::vector<std::string> stack(1, std::string());
    std::vector<std::string> levelFiles, levelDirectories;
    while (!stack.empty()) {
        // A copy, because pop_back destroys the element.
        const std::string relative = stack.back();
        stack.pop_back();
        listDirectory(base + relative, &levelFiles, &levelDirectories);
        for (const std::string& n : levelFiles) files->push_back((relative + "/" + n).substr(1));
        for (const std::string& n : levelDirectories) {
            const std::string path = relative + "/" + n;
            directories->push_back(path.substr(1));
            // The last subfolder pushed is visited first, and its whole subtree is finished before
            // its siblings. A folder's own files are already in the list by then.
            stack.push_back(path);
        }
    }
}
