// Working folders and the records kept in them, without a window.
#include "projectfolder.h"

#include "canvastestenv.h"
#include "wireclient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace projectfolder;
using canvastest::makeTempDir;
using canvastest::readFile;
using canvastest::writeFile;

namespace {

// One repeated byte makes each digest easy to tell from the others in a hex dump.
Digest digestOf(unsigned char fill)
{
    Digest d;
    d.fill(fill);
    return d;
}

// The 16 digest bytes as they lie in files and messages, with no length and no terminator.
std::string raw(const Digest& d) { return std::string(reinterpret_cast<const char*>(d.data()), 16); }

}  // namespace

TEST(ProjectNames, RelativeNamesInsideTheProjectOnly)
{
    // file is the answer expected from isSafeRelativeName, project the one from isSafeProjectName.
    // A project name must be a single folder name, so "scripts/main.lua" passes as a file but not
    // as a project.
    struct Case {
        const char* name;
        bool file;
        bool project;
    };
    // Only a whole component ".." is refused, so "..x" and "x.." pass. "a/.." is refused although
    // it would end up inside the folder again. "." passes as a file name but not as a project
    // name, since it names no folder of its own.
    const Case cases[] = {
        {"main.lua", true, true},
        {"scripts/main.lua", true, false},
        {"a b/ü.txt", true, false},
        {"./x.lua", true, false},
        {"..x", true, true},
        {"x..", true, true},
        {"", false, false},
        {"/etc/passwd", false, false},
        {"..", false, false},
        {"../x", false, false},
        {"a/../../x", false, false},
        {"a/..", false, false},
        {"|D|save.txt", false, false},
        {"|R|main.lua", false, false},
        {"C:x.txt", false, false},
        {"c:/x.txt", false, false},
        {"dir\\x.txt", false, false},
        {".", true, false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(isSafeRelativeName(c.name, &reason), c.file) << c.name;
        // A refusal has to explain itself; the project check below also shows that a null reason
        // pointer is accepted.
        if (!c.file) {
            EXPECT_FALSE(reason.empty()) << c.name;
        }
        EXPECT_EQ(isSafeProjectName(c.name, nullptr), c.project) << c.name;
    }
}

TEST(ProjectNames, LiesInsideResolvesLinksButNotMissingTails)
{
    const std::string root = makeTempDir();
    const std::string outside = makeTempDir();
    // Three links are planted in root: out leads to another folder, flink to a file outside that
    // does not exist, and inlink back to root's own sub folder.
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/out").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/f").c_str(), (root + "/flink").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/sub").c_str(), (root + "/inlink").c_str()), 0);

    EXPECT_TRUE(liesInside(root, root + "/a.txt", true));
    // Neither new nor deeper.txt exists; the part of the path that does exist decides the answer.
    EXPECT_TRUE(liesInside(root, root + "/sub/new/deeper.txt", true));
    EXPECT_TRUE(liesInside(root, root + "/inlink/x", true));
    // The last argument tells whether a link in the final position is followed. Here the link is
    // in the middle of the path, so the answer is false either way.
    EXPECT_FALSE(liesInside(root, root + "/out/x", true));
    EXPECT_FALSE(liesInside(root, root + "/out/x", false));
    // The target of flink does not exist, yet writing through the link would create it outside, so
    // following it must give false.
    EXPECT_FALSE(liesInside(root, root + "/flink", true));
    // Removing or making the link itself stays inside.
    EXPECT_TRUE(liesInside(root, root + "/flink", false));
    EXPECT_FALSE(liesInside(root, outside + "/x", true));
    EXPECT_FALSE(liesInside(root, root + "/../x", false));
    // A root that does not exist contains nothing, even for a path that begins with its name.
    EXPECT_FALSE(liesInside(root + "-missing", root + "-missing/x", true));
}

TEST(DigestCache, EntriesComeBackWholeAndAreWrittenInNameOrder)
{
    const std::string dir = makeTempDir();
    const std::string path = dir + "/md5.txt";
    // Stored in the order b, a, as another writer might have left them.
    const std::string stored = ide::i32(2) + ide::i32(1) + "b" + raw(digestOf(0xbb)) + ide::i32(1) + "a" +
                               raw(digestOf(0xaa));
    writeFile(path, stored);

    DigestMap digests;
    ASSERT_TRUE(loadDigests(path, &digests));
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests["a"], digestOf(0xaa));
    EXPECT_EQ(digests["b"], digestOf(0xbb));

    // Bytes compare unsigned and a prefix sorts first.
    digests["ab"] = digestOf(1);
    // 0xc3 is negative as a signed char and would then sort before "B" (0x42). Compared unsigned,
    // it comes last: B, a, ab, b, then this name.
    digests["\xc3\xa9"] = digestOf(2);
    digests["B"] = digestOf(3);
    ASSERT_TRUE(saveDigests(path, digests));
    const std::string expected = ide::i32(5) + ide::i32(1) + "B" + raw(digestOf(3)) + ide::i32(1) + "a" +
                                 raw(digestOf(0xaa)) + ide::i32(2) + "ab" + raw(digestOf(1)) + ide::i32(1) +
                                 "b" + raw(digestOf(0xbb)) + ide::i32(2) + "\xc3\xa9" + raw(digestOf(2));
    // Compared as hex so that a mismatch prints readable text instead of raw bytes.
    EXPECT_EQ(ide::hex(readFile(path)), ide::hex(expected));
}

TEST(DigestCache, DamagedFilesKeepWhatCameBeforeTheFault)
{
    const std::string dir = makeTempDir();
    const std::string path = dir + "/md5.txt";
    // 46 bytes in all: a 4-byte count and two entries of 4 + 1 + 16 = 21. Cuts from 0 to 24
    // therefore keep nothing, and cuts from 25 to 45 keep the entry "a".
    const std::string good = ide::i32(2) + ide::i32(1) + "a" + raw(digestOf(1)) + ide::i32(1) + "b" +
                             raw(digestOf(2));
    DigestMap digests;
    // Every cut of a good file: no crash, the whole entries before the cut kept.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        writeFile(path, good.substr(0, cut));
        EXPECT_FALSE(loadDigests(path, &digests)) << cut;
        EXPECT_EQ(digests.size(), cut >= 4 + 4 + 1 + 16 ? 1u : 0u) << cut;
    }
    // A count far beyond the data, a negative count, a name longer than the file, and a negative
    // name length. The last has 32 bytes after it, so running out of data cannot be what stops it.
    const std::string hostile[] = {
        ide::i32(2000000000),
        ide::i32(-1),
        ide::i32(1) + ide::i32(2000000000) + "x",
        ide::i32(1) + ide::i32(-5) + std::string(32, 'x'),
    };
    // The map still holds "a" from the last cut, so an empty result also shows that loading drops
    // the old content.
    for (const std::string& bytes : hostile) {
        writeFile(path, bytes);
        EXPECT_FALSE(loadDigests(path, &digests));
        EXPECT_TRUE(digests.empty());
    }
    EXPECT_FALSE(loadDigests(dir + "/missing.txt", &digests));
    EXPECT_TRUE(digests.empty());
}

TEST(PropertiesRecord, FullRecordsParseAndShortOrWrongOnesAreRefused)
{
    // Without image scales the record is 53 bytes long; the damaged variants further down are made
    // by patching this one.
    const std::string plain = ide::properties(3, 480, 800, {}, 1, 1, 0, 1);
    ASSERT_EQ(plain.size(), 53u);
    ProjectProperties p;
    std::string error;
    ASSERT_TRUE(parseProperties(plain.data(), plain.size(), &p, &error)) << error;
    EXPECT_EQ(p.scaleMode, 3);
    EXPECT_EQ(p.logicalWidth, 480);
    EXPECT_EQ(p.logicalHeight, 800);
    EXPECT_TRUE(p.imageScales.empty());
    EXPECT_EQ(p.orientation, 1);
    EXPECT_EQ(p.mouseToTouch, 1);
    EXPECT_EQ(p.touchToMouse, 0);
    EXPECT_EQ(p.mouseTouchOrder, 1);

    const std::string scaled = ide::properties(0, 320, 480, {{"@2x", 2.0f}, {"", 0.5f}}, 0);
    // Each scale adds its suffix, a NUL and a 4-byte float: "@2x" takes 3 + 1 + 4 = 8 bytes and
    // the empty suffix 0 + 1 + 4 = 5, which makes 66 in total.
    ASSERT_EQ(scaled.size(), 53u + 8 + 5);
    ASSERT_TRUE(parseProperties(scaled.data(), scaled.size(), &p, &error)) << error;
    ASSERT_EQ(p.imageScales.size(), 2u);
    EXPECT_EQ(p.imageScales[0].first, "@2x");
    // Exact comparison is sound here because 2.0 and 0.5 have exact binary values.
    EXPECT_EQ(p.imageScales[0].second, 2.0f);
    EXPECT_EQ(p.imageScales[1].second, 0.5f);

    // Every shorter prefix, from 0 to 65 bytes, must fail and give a reason; the error is cleared
    // first so that an old text cannot pass for a new one.
    for (size_t cut = 0; cut < scaled.size(); ++cut) {
        error.clear();
        EXPECT_FALSE(parseProperties(scaled.data(), cut, &p, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }

    // The first byte is the message kind; a different one is refused although the rest of the
    // record is intact.
    std::string bad = plain;
    bad[0] = 2;
    EXPECT_FALSE(parseProperties(bad.data(), bad.size(), &p, &error));
    std::string hugeCount = plain;
    // The image-scale count is the four bytes at offset 13. The error must name it, so that the
    // count itself is seen to be rejected and not some later field.
    hugeCount.replace(13, 4, ide::i32(0x7fffffff));
    EXPECT_FALSE(parseProperties(hugeCount.data(), hugeCount.size(), &p, &error));
    EXPECT_NE(error.find("image-scale count"), std::string::npos);
    std::string negativeCount = plain;
    negativeCount.replace(13, 4, ide::i32(-1));
    EXPECT_FALSE(parseProperties(negativeCount.data(), negativeCount.size(), &p, &error));
    const std::string badOrientation = ide::properties(0, 320, 480, {}, 4);
    EXPECT_FALSE(parseProperties(badOrientation.data(), badOrientation.size(), &p, &error));
    const std::string badMode = ide::properties(8, 320, 480, {}, 0);
    EXPECT_FALSE(parseProperties(badMode.data(), badMode.size(), &p, &error));
    // NaN compares false with everything, so a plain range test such as "scale <= 0 is wrong"
    // would let it through.
    const std::string nanScale = ide::properties(0, 320, 480, {{"@n", std::nanf("")}}, 0);
    EXPECT_FALSE(parseProperties(nanScale.data(), nanScale.size(), &p, &error));
}

TEST(PlayRecord, NamesInLoadOrderAndDamagedListsRefused)
{
    std::vector<std::string> names;
    std::string error;
    const std::string m = ide::play({"init.lua", "scripts/main.lua"});
    ASSERT_TRUE(parsePlayMessage(m.data(), m.size(), &names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"init.lua", "scripts/main.lua"}));

    const std::string none = ide::play({});
    // A play list without names is valid, and it replaces the two names left over from the parse
    // above.
    ASSERT_TRUE(parsePlayMessage(none.data(), none.size(), &names, &error));
    EXPECT_TRUE(names.empty());

    // The explicit lengths matter: 9 is the kind byte plus the eight letters of main.lua, leaving
    // out the literal's own NUL, and 2 keeps a NUL that the plain constructor would stop at.
    const std::string refused[] = {
        std::string("\x02main.lua", 9),                // the last name has no end
        ide::play({"main.lua", "../x.lua"}),           // steps out
        ide::play({"|D|x.lua"}),                       // another drive
        ide::play({"/tmp/x.lua"}),                     // absolute
        std::string("\x02\0", 2),                      // an empty name
        ide::properties(0, 320, 480, {}, 0),           // not a play list at all
        std::string(),
    };
    for (const std::string& bytes : refused) {
        // A refused list must leave the output alone. In the second case main.lua is a good name,
        // but it must not show up in names when ../x.lua fails.
        names = {"kept"};
        error.clear();
        EXPECT_FALSE(parsePlayMessage(bytes.data(), bytes.size(), &names, &error)) << ide::hex(bytes);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
    }
}

TEST(FileList, FilesThenFoldersWithDigestsComputedOnce)
{
    const std::string resource = makeTempDir();
    ASSERT_EQ(::mkdir((resource + "/scripts").c_str(), 0700), 0);
    writeFile(resource + "/scripts/main.lua", "print(\"hello\")\n");

    DigestMap digests;
    bool changed = false;
    const std::vector<char> list = buildFileList(resource, &digests, &changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(digests.size(), 1u);
    const std::string payload(list.begin(), list.end());
    // One kind byte, one 'F', the 16-letter name with its NUL, then 4 bytes of age and 16 of
    // digest.
    ASSERT_GE(payload.size(), 1u + 1 + 17 + 20);
    // The age depends on the clock, so it is taken from the reply and put back into the expected
    // bytes.
    const std::string age = payload.substr(1 + 1 + 17, 4);
    const std::string md5 = payload.substr(1 + 1 + 17 + 4, 16);
    EXPECT_EQ(ide::hex(md5), "d84985e94dde671f318076bd7a137f15");
    // "\x06" and "F" have to stay separate literals: a hex escape takes every hex digit that
    // follows, so "\x06F" would be the single byte 0x6F.
    const std::string expected = std::string("\x06") + "F" + ide::cstr("scripts/main.lua") + age + md5 + "D" +
                                 ide::cstr("scripts");
    EXPECT_EQ(ide::hex(payload), ide::hex(expected));

    // A cached digest is sent as it is, without reading the file again.
    digests["scripts/main.lua"] = digestOf(7);
    // changed is still true from the first call, so the function has to set it to false itself.
    const std::vector<char> again = buildFileList(resource, &digests, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(std::string(again.begin() + 1 + 1 + 17 + 4, again.begin() + 1 + 1 + 17 + 20), raw(digestOf(7)));
}

TEST(FileList, UnreadableAndEscapingFilesGetZeroDigestsAndNoCacheEntry)
{
    const std::string resource = makeTempDir();
    const std::string outside = makeTempDir();
    // leak.txt is a working link to a file outside the folder, while dangling points to a name
    // inside it that does not exist.
    writeFile(outside + "/secret.txt", "secret");
    ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (resource + "/leak.txt").c_str()), 0);
    ASSERT_EQ(::symlink((resource + "/nowhere").c_str(), (resource + "/dangling").c_str()), 0);

    DigestMap digests;
    // Starts as true so that the false expected below must come from the call.
    bool changed = true;
    const std::vector<char> list = buildFileList(resource, &digests, &changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(digests.empty());
    std::vector<ide::FileRecord> files;
    std::vector<std::string> folders;
    ASSERT_TRUE(ide::parseFileList(std::string(list.begin(), list.end()), &files, &folders));
    // Both links are still reported as files; 16 zero bytes stand in for the digest that was not
    // computed.
    ASSERT_EQ(files.size(), 2u);
    for (const ide::FileRecord& f : files)
        EXPECT_EQ(f.md5, std::string(16, '\0')) << f.path;
}

TEST(WorkingRoot, PrivateFolderOwnedByTheUser)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned; the
    // value is put back at the end, since the variable belongs to the whole process.
    const std::string savedValue = saved ? saved : "";
    const std::string runtime = makeTempDir();
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // A root left open by someone is made private again.
    ASSERT_EQ(::mkdir((runtime + "/brivane").c_str(), 0777), 0);
    ::chmod((runtime + "/brivane").c_str(), 0777);
    std::string error;
    const std::string root = workingRoot(&error);
    EXPECT_EQ(root, runtime + "/brivane") << error;
    struct stat st;
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions, which were 0777 before the
    // call.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string folder = openWorkingFolder(root, "game", &error);
    EXPECT_EQ(folder, root + "/game");
    EXPECT_TRUE(openWorkingFolder(root, "../game", &error).empty());
    EXPECT_FALSE(error.empty());
    // This is where "../game" would have landed, one level above the root.
    EXPECT_FALSE(canvastest::exists(runtime + "/game"));

    // A root that is a link (to a folder someone else may control) is refused.
    const std::string other = makeTempDir();
    const std::string runtime2 = makeTempDir();
    ASSERT_EQ(::symlink(other.c_str(), (runtime2 + "/brivane").c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime2.c_str(), 1);
    // Cleared so that the word "link" must come from this refusal and not from the earlier
    // "../game" one.
    error.clear();
    EXPECT_TRUE(workingRoot(&error).empty());
    EXPECT_NE(error.find("link"), std::string::npos) << error;

    // Without XDG_RUNTIME_DIR the root is per user under /tmp.
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(workingRoot(&error), "/tmp/brivane-" + std::to_string(::getuid()));

    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}
