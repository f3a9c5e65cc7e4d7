#pragma once
// Time, file and network helpers shared by the engine and the shell. GUI thread only.
#include <cstddef>
#include <string>
#include <vector>

// Monotonic seconds since the first call (so the first call returns about 0);
// unaffected by changes of the wall-clock time.
double clockSeconds();

// Replaces the source behind clockSeconds (for tests that need a clock they
// drive); null restores the real monotonic clock, which keeps its original zero.
typedef double (*ClockSource)();
void setClockSource(ClockSource source);

// Whole seconds from the file's last modification to now (32 bits, as the file
// lists and cache keys take it). A file that cannot be queried yields -1.
int secondsSinceModified(const std::string& path);

// MD5 (RFC 1321) of the file's bytes into digest[0..15]. False, with the digest
// untouched, when the file cannot be opened.
bool fileMd5Digest(const std::string& path, unsigned char digest[16]);

// MD5 of a buffer.
void md5Digest(const void* data, size_t size, unsigned char digest[16]);

// Incremental MD5, for callers that feed data in pieces.
class Md5 {
public:
    Md5();
    void update(const void* data, size_t size);
    void finish(unsigned char digest[16]);  // the object may not be updated afterwards

private:
    void transform(const unsigned char block[64]);
    unsigned int state_[4];
    unsigned long long length_;  // bytes fed so far
    unsigned char buffer_[64];
};

// The dotted IPv4 address of each network interface that has one, loopback left
// out, in the system's order. Empty on any error.
std::vector<std::string> listLocalAddresses();

// One level of `dir`: bare names of the directories (without "." and "..") and
// of every other entry (hidden ones included), in the system's order. A symbolic
// link is listed as a file, even when it points at a directory. Both lists are
// emptied first and stay empty when the directory cannot be opened.
void listDirectory(const std::string& dir, std::vector<std::string>* files,
                   std::vector<std::string>* directories);

// Every file and directory below `root`, depth first, as '/'-separated paths
// relative to the root: a directory's files come before the entries of its
// subdirectories, and the subdirectory listed last is descended into first.
// Symbolic links are never descended into.
void listDirectoryTree(const std::string& root, std::vector<std::string>* files,
                       std::vector<std::string>* directories);
