/*
 * Checks the digest, file age, directory listing, address and clock helpers against known answers,
 * real files and the running system. The file-based tests share one fixture that makes a scratch
 * folder before each test and deletes it after, and aliases give each group its own suite name.
 * Digests are compared as hex text so that a failure prints readable values, and lists with
 * several entries are sorted first because the file system decides their order. The clock tests
 * share process-wide state: one reading is taken during static initialisation, and the test that
 * swaps the clock source puts the real one back before it ends.
 */
#include "util/platformutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// High nibble first, so the byte 0x0c becomes "0c" and 16 bytes give 32 characters, the same form
// as the expected digests.
std::string hex(const unsigned char d[16]) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// Works on its own copy, so the caller's vector keeps its order; the tree test relies on that when
// it looks at files.front() after sorting.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A fresh folder under the build directory, removed at the end.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "platformutil-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and holds
        // the real folder name afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        // Made absolute because the symbolic link test stores it as a link target, and a relative
        // target would be resolved from the link's own folder.
        root_ = std::string(getcwd(buf_, sizeof(buf_))) + "/" + pattern;
    }
    // The quotes keep a path with spaces as one shell argument. rm removes symbolic links
    // themselves, not what they point to.
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    // The leading :: reaches the system call; without it the name would find this member. Parents
    // must exist, so "x" is made before "x/y".
    void mkdir(const std::string& rel) { ASSERT_EQ(0, ::mkdir(path(rel).c_str(), 0755)); }
    // Opening with "wb" empties an existing file, so a test can reuse one name with new content.
    // The length comes from the string, so zero bytes are written too.
    void write(const std::string& rel, const std::string& content) {
        FILE* f = std::fopen(path(rel).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    std::string root_;
    char buf_[4096];
};

// ---------------------------------------------------------------- MD5

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        unsigned char d[16];
        // The size excludes the terminating zero, so the first case really hashes nothing.
        md5Digest(c.text, std::string(c.text).size(), d);
        EXPECT_EQ(c.digest, hex(d)) << '"' << c.text << '"';
    }
}

TEST(Md5, PiecesGiveTheSameDigestAsOneBuffer) {
    std::string data;
    // The values wrap at 256 and repeat every 256 bytes, so neighbouring 64-byte blocks differ and
    // a swapped block would change the digest. The 3000 bytes are 46 blocks plus 56 bytes, which
    // also forces the padding into an extra block.
    for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 7);
    unsigned char whole[16], pieces[16];
    md5Digest(data.data(), data.size(), whole);
    // Piece sizes that straddle the 64-byte block and the 56-byte padding limit.
    for (size_t step : {1u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
        // A new object for each step size, because finish mixes the padding into the state.
        Md5 m;
        for (size_t at = 0; at < data.size(); at += step)
            m.update(data.data() + at, std::min(step, data.size() - at));
        m.finish(pieces);
        EXPECT_EQ(hex(whole), hex(pieces)) << "step " << step;
    }
}

using FileDigest = TempDir;

TEST_F(FileDigest, MatchesTheBufferDigestAcrossReadBoundaries) {
    // fileMd5Digest reads 1000 bytes at a time: these sizes give no data, one short read, one
    // exact read, a second read of a single byte, and four full reads plus 321 bytes.
    for (size_t size : {0u, 999u, 1000u, 1001u, 4321u}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 5);
        write("f.bin", content);
        unsigned char fromFile[16], fromBuffer[16];
        ASSERT_TRUE(fileMd5Digest(path("f.bin"), fromFile));
        md5Digest(content.data(), content.size(), fromBuffer);
        EXPECT_EQ(hex(fromBuffer), hex(fromFile)) << size << " bytes";
    }
}

TEST_F(FileDigest, MissingFileIsFalseAndLeavesTheOutputUntouched) {
    unsigned char d[16];
    // A known filler makes any write to the output visible after the failed call.
    for (int i = 0; i < 16; ++i) d[i] = 0xAB;
    EXPECT_FALSE(fileMd5Digest(path("missing"), d));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0xAB, d[i]);
}

// ---------------------------------------------------------------- file age

using FileAge = TempDir;

TEST_F(FileAge, SecondsSinceTheLastModification) {
    write("old.txt", "x");
    utimbuf times;
    times.actime = times.modtime = time(nullptr) - 100;
    ASSERT_EQ(0, utime(path("old.txt").c_str(), &times));
    const int age = secondsSinceModified(path("old.txt"));
    EXPECT_GE(age, 100);
    // The margin allows the second to tick over between setting the time and measuring the age.
    EXPECT_LE(age, 102);
    EXPECT_EQ(-1, secondsSinceModified(path("missing")));
}

// ---------------------------------------------------------------- listings

using Listing = TempDir;

TEST_F(Listing, SplitsFilesAndDirectoriesWithHiddenOnesAndNoDotEntries) {
    write("a.txt", "1");
    write(".hidden", "2");
    mkdir("sub");
    mkdir(".git");
    // The "stale" entries show that the lists are replaced, not appended to.
    std::vector<std::string> files{"stale"}, dirs{"stale"};
    listDirectory(root_, &files, &dirs);
    EXPECT_EQ((std::vector<std::string>{".hidden", "a.txt"}), sorted(files));
    EXPECT_EQ((std::vector<std::string>{".git", "sub"}), sorted(dirs));

    std::vector<std::string> files2, dirs2;
    // A trailing slash on the folder must not change the names.
    listDirectory(root_ + "/", &files2, &dirs2);
    EXPECT_EQ(sorted(files), sorted(files2));
    EXPECT_EQ(sorted(dirs), sorted(dirs2));
}

TEST_F(Listing, MissingOrUnreadableFolderEmptiesBothLists) {
    std::vector<std::string> files{"stale"}, dirs{"stale"};
    listDirectory(path("missing"), &files, &dirs);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(dirs.empty());
    write("plain", "x");
    // A plain file cannot be opened as a folder, so the tree walk has to end with both lists
    // empty, just as for a missing path.
    files = dirs = {"stale"};
    listDirectoryTree(path("plain"), &files, &dirs);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(dirs.empty());
}

TEST_F(Listing, TreeGivesRelativePathsDepthFirst) {
    std::vector<std::string> files{"stale"}, dirs{"stale"};
    listDirectoryTree(root_, &files, &dirs);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(dirs.empty());

    mkdir("x");
    mkdir("x/y");
    write("x/y/z.txt", "z");
    // The trailing slash must not leak into the relative paths. Each level holds one entry, so the
    // order is fixed and no sorting is needed.
    listDirectoryTree(root_ + "/", &files, &dirs);
    EXPECT_EQ((std::vector<std::string>{"x/y/z.txt"}), files);
    EXPECT_EQ((std::vector<std::string>{"x", "x/y"}), dirs);
}

TEST_F(Listing, TreeListsAFoldersFilesBeforeItsSubfolders) {
    write("top.lua", "");
    mkdir("images");
    write("images/a.png", "");
    mkdir("images/big");
    write("images/big/b.png", "");
    mkdir("sounds");
    write("sounds/c.wav", "");
    std::vector<std::string> files, dirs;
    listDirectoryTree(root_, &files, &dirs);
    EXPECT_EQ((std::vector<std::string>{"images/a.png", "images/big/b.png", "sounds/c.wav",
                                        "top.lua"}),
              sorted(files));
    EXPECT_EQ((std::vector<std::string>{"images", "images/big", "sounds"}), sorted(dirs));
    // Every top-level entry precedes the entries found below it.
    EXPECT_EQ("top.lua", files.front());
    // A missing name gives end(), which would still pass as the later of the two, so the sorted
    // comparison above is what proves both are present.
    auto at = [&](const std::string& s) { return std::find(files.begin(), files.end(), s); };
    EXPECT_LT(at("images/a.png"), at("images/big/b.png"));
}

TEST_F(Listing, SymbolicLinksAreFilesAndNeverDescended) {
    mkdir("a");
    mkdir("a/b");
    write("a/b/f.txt", "");
    // Resolved from a/b, so it points back to "a". Following it would list the same folders again
    // under longer and longer paths.
    ASSERT_EQ(0, symlink("..", path("a/b/up").c_str()));       // a link to an ancestor
    ASSERT_EQ(0, symlink(root_.c_str(), path("a/root").c_str()));
    // The target does not exist, yet the link itself must still be listed as a file.
    ASSERT_EQ(0, symlink("nowhere", path("dangling").c_str()));

    std::vector<std::string> files, dirs;
    listDirectory(path("a"), &files, &dirs);
    EXPECT_EQ((std::vector<std::string>{"root"}), files);
    EXPECT_EQ((std::vector<std::string>{"b"}), dirs);

    listDirectoryTree(root_, &files, &dirs);
    EXPECT_EQ((std::vector<std::string>{"a/b/f.txt", "a/b/up", "a/root", "dangling"}),
              sorted(files));
    EXPECT_EQ((std::vector<std::string>{"a", "a/b"}), sorted(dirs));
}

// ---------------------------------------------------------------- addresses

TEST(LocalAddresses, DottedIpv4WithoutLoopback) {
    // A machine with no address outside loopback gives an empty list, and the test then passes
    // without checking anything.
    for (const std::string& a : listLocalAddresses()) {
        unsigned b[4];
        char rest;
        EXPECT_EQ(4, std::sscanf(a.c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &rest))
            << a;
        EXPECT_NE(127u, b[0]) << a;
    }
}

// ---------------------------------------------------------------- clock

// The first reading of the process, taken before any test runs.
const double g_firstReading = clockSeconds();

// The first call sets the clock's zero and then reads the time again, so the result is just the
// gap between two readings.
TEST(Clock, FirstCallIsNearZero) {
    EXPECT_GE(g_firstReading, 0.0);
    EXPECT_LT(g_firstReading, 0.001);
}

double g_fakeNow = 0;
double fakeClock() { return g_fakeNow; }

TEST(Clock, SourceCanBeReplacedAndRestored) {
    const double before = clockSeconds();
    EXPECT_GE(before, 0.0);
    g_fakeNow = 1234.5;
    setClockSource(fakeClock);
    // Exact comparison works because the fake value is passed through unchanged, with no start
    // time subtracted.
    EXPECT_EQ(1234.5, clockSeconds());
    g_fakeNow = 1235.0;
    EXPECT_EQ(1235.0, clockSeconds());
    // Null brings back the real clock, which the later tests need in order to measure true time.
    setClockSource(nullptr);
    const double after = clockSeconds();
    EXPECT_GE(after, before);  // the real clock kept its zero and never went back
    EXPECT_LT(after, before + 60.0);
}

TEST(Clock, MonotonicAndInSeconds) {
    double last = clockSeconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = clockSeconds();
        // Equal readings are allowed, since two calls may fall within one clock tick.
        ASSERT_GE(now, last);
        last = now;
    }
    const double start = clockSeconds();
    usleep(50000);
    const double elapsed = clockSeconds() - start;
    // Slightly under the 50 ms sleep, with a wide upper limit for a busy machine. A result in
    // milliseconds would be about 50 and fail.
    EXPECT_GT(elapsed, 0.045);
    EXPECT_LT(elapsed, 5.0);
}

}  // namespace
