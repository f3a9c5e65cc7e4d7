// Whole IDE sessions against a real canvas, through the test client.
#include "glcanvas.h"

#include "canvastestenv.h"
#include "libs/core/event.h"
#include "libs/core/eventdispatcher.h"
#include "libs/platform/glog.h"
#include "libs/platform/ginput.h"
#include "luabinding/luaapplication.h"
#include "player/link/networkserver.h"
#include "wireclient.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <lua.hpp>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace canvastest;

namespace {

// Digests expected for a file holding print("hello") and a newline, and for a file of no bytes.
const std::string kHelloMd5 = "d84985e94dde671f318076bd7a137f15";
const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// Turns two digits at a time into one byte; i + 1 in the condition drops an odd last digit instead
// of reading past the end.
std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Names in a folder without "." and "..". A folder that cannot be opened gives an empty set, and
// links are listed by their own name without being followed.
std::set<std::string> entries(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Gives each test its own canvas window on a fresh port and one client already connected to it.
// The canvas runs on the test's own thread, so nothing happens on the player's side unless someone
// pumps the event loop; this is why the client is given pump and why the tests wait with
// pumpUntil.
class CanvasSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.reset(new CanvasWindow(freePort()));
        ASSERT_TRUE(canvas()->luaApplication()->isInitialized());
        client_.reset(new WireClient(pump));
        ASSERT_TRUE(connect());
        // Drops the start-up and connection lines, so that a test's log checks see what the test
        // itself caused.
        clearLog();
    }

    // Connects and waits until the player has taken the connection: one made
    // while the player still listens for another would be reset.
    bool connect()
    {
        // The wait is skipped when the connect fails, so a refused connection returns false at
        // once instead of after the timeout.
        return client_->connectTo(window_->port()) &&
               pumpUntil([this] { return canvas()->linkServer()->isConnected(); });
    }

    void TearDown() override
    {
        // The client goes before the window, in the reverse of their creation. Resetting an empty
        // pointer does nothing, so a test may close the window itself.
        client_.reset();
        window_.reset();
    }

    // Reads through window_, so it must not be called once a test has reset the window.
    GLCanvas* canvas() const { return window_->canvas(); }
    WireClient& client() { return *client_; }

    // Sends a message and waits for its acknowledgement.
    WireFrame request(const std::string& payload)
    {
        // Tests look at the canvas and the disk right after this returns, so they count on a
        // message having been handled by the time its acknowledgement arrives. A missing one is
        // recorded as a failure but does not stop the test; the returned frame then holds nothing
        // useful.
        const int32_t id = client_->send(payload);
        WireFrame ack;
        EXPECT_TRUE(client_->waitForAck(id, &ack)) << "no ack for kind " << int(payload[0]);
        return ack;
    }

    std::string projectFolder(const std::string& name) const { return runtimeDir() + "/brivane/" + name; }

    void openProject(const std::string& name, const std::string& mainLua)
    {
        // The name has to come first: without an open project the player refuses file messages.
        // Nothing is played yet.
        request(ide::projectName(name));
        request(ide::writeFile("main.lua", mainLua));
        request(ide::properties(0, 320, 480, {}, 0));
    }

    std::unique_ptr<CanvasWindow> window_;
    std::unique_ptr<WireClient> client_;
};

// Calls the project's global onFrame() from inside the frame entry.
class LuaFrameHook : public FrameCallback {
public:
    explicit LuaFrameHook(LuaApplication* host) : host_(host) {}
    void onFrame() override
    {
        // Fetched anew on each frame because a stop or an error rebuilds the Lua state, and a
        // stored pointer would then refer to the old one.
        lua_State* L = host_->getLuaState();
        lua_getglobal(L, "onFrame");
        // lua_call is unprotected, so a Lua error leaves this method and reaches whoever runs the
        // frame, which is what the frame error test needs. In a fresh state onFrame is nil, and
        // the pop keeps the stack level.
        if (lua_isfunction(L, -1))
            lua_call(L, 0, 0);
        else
            lua_pop(L, 1);
    }

private:
    LuaApplication* host_;
};

}  // namespace

TEST_F(CanvasSession, AcknowledgementsAndFileListOnTheWire)
{
    const int32_t nameId = client().send(ide::projectName("wire"));
    WireFrame ack;
    ASSERT_TRUE(client().waitForAck(nameId, &ack));
    // An acknowledgement is four 32-bit values: its total size of 16, its own id, the type 1 and
    // the id of the message it answers.
    EXPECT_EQ(ack.bytes.size(), 16u);
    EXPECT_EQ(ack.bytes.substr(0, 4), ide::i32(16));
    EXPECT_EQ(ack.bytes.substr(8, 8), ide::i32(1) + ide::i32(nameId));
    EXPECT_EQ(canvas()->projectName(), QStringLiteral("wire"));

    const WireFrame ack2 = request(ide::writeFile("main.lua", "print(\"hello\")\n"));
    EXPECT_EQ(ack2.id, ack.id + 1);  // one counter for every frame the player queues
    request(ide::createFolder("scripts"));
    request(ide::writeFile("scripts/empty.lua", ""));

    // Sent without request(), which would wait for the acknowledgement itself; reading two raw
    // frames shows the order in which they arrive.
    const int32_t listId = client().send(ide::fileListRequest());
    WireFrame first, second;
    ASSERT_TRUE(client().readFrame(&first));
    ASSERT_TRUE(client().readFrame(&second));
    // The acknowledgement is queued before the reply.
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.ackedId(), listId);
    ASSERT_EQ(second.type, 0);
    EXPECT_EQ(second.id, first.id + 1);
    // The total counts the 12 header bytes as well as the body.
    EXPECT_EQ(second.total, static_cast<int32_t>(12 + second.body.size()));

    std::vector<ide::FileRecord> files;
    std::vector<std::string> folders;
    ASSERT_TRUE(ide::parseFileList(second.body, &files, &folders));
    ASSERT_EQ(files.size(), 2u);
    // The files were written moments ago; the small range leaves room for a slow machine.
    for (const auto& f : files) {
        EXPECT_GE(f.age, 0);
        EXPECT_LE(f.age, 5);
    }
    // Files come first and folders after them. Ages are copied from the reply, while names and
    // digests are fixed here.
    const std::string expected = std::string("\x06") + "F" + ide::cstr("main.lua") + ide::i32(files[0].age) +
                                 unhex(kHelloMd5) + "F" + ide::cstr("scripts/empty.lua") +
                                 ide::i32(files[1].age) + unhex(kEmptyMd5) + "D" + ide::cstr("scripts");
    EXPECT_EQ(ide::hex(second.body), ide::hex(expected));

    // The digest cache, in name order.
    const std::string md5 = readFile(projectFolder("wire") + "/md5.txt");
    EXPECT_EQ(ide::hex(md5), ide::hex(ide::i32(2) + ide::i32(8) + "main.lua" + unhex(kHelloMd5) + ide::i32(17) +
                                      "scripts/empty.lua" + unhex(kEmptyMd5)));

    // A write that ends at the name's NUL empties the file.
    request(ide::writeFile("main.lua", ""));
    EXPECT_EQ(readFile(projectFolder("wire") + "/resource/main.lua"), "");
    request(ide::deleteFile("scripts/empty.lua"));
    EXPECT_FALSE(exists(projectFolder("wire") + "/resource/scripts/empty.lua"));
    // The count has dropped from 2 to 1, and main.lua now carries the digest of an empty file:
    // both the rewrite and the deletion reached the cache.
    EXPECT_EQ(ide::hex(readFile(projectFolder("wire") + "/md5.txt")),
              ide::hex(ide::i32(1) + ide::i32(8) + "main.lua" + unhex(kEmptyMd5)));

    // Kinds the player sends, and unknown ones, are acknowledged and ignored.
    for (char kind : {'\x04', '\x05', '\x06', '\x0a', '\x0c', '\x7f'})
        request(std::string(1, kind) + "x");
}

TEST_F(CanvasSession, PlayPrintsAndAFailingFileEndsTheRun)
{
    const std::string properties = ide::properties(0, 320, 480, {}, 0);
    ASSERT_EQ(properties.size(), 53u);
    // x is set so that the end of the test can show that the Lua state was replaced.
    openProject("printer", "x = 42\nprint(\"hello\")\nprint(\"a\", 1, nil)\n");
    const std::string play = ide::play({"main.lua"});
    request(play);
    ASSERT_TRUE(client().waitForPrint("a\t1\tnil\n"));
    // One message per print, the whole line and a NUL.
    const auto& messages = client().printMessages();
    ASSERT_GE(messages.size(), 2u);
    // The last message is the "a 1 nil" line, so the one before it is hello. Its 7 bytes are the
    // kind 4, five letters and the newline; the closing NUL is added separately.
    EXPECT_EQ(ide::hex(messages[messages.size() - 2]), ide::hex(std::string("\x04hello\n", 7) + '\0'));
    EXPECT_TRUE(canvas()->isRunning());
    // The play and properties messages are stored byte for byte as they came in, kind byte
    // included; folder play reads these two files later.
    EXPECT_EQ(readFile(projectFolder("printer") + "/luafiles.txt"), play);
    EXPECT_EQ(readFile(projectFolder("printer") + "/properties.bin"), properties);

    request(ide::writeFile("bad.lua", "error(\"boom\")\n"));
    // Marks where the messages of the failing run begin: the error text with its traceback at
    // [before], and a bare newline at [before + 1].
    const size_t before = client().printMessages().size();
    request(ide::play({"bad.lua"}));
    ASSERT_TRUE(client().waitForPrint("bad.lua:1: boom"));
    // waitForPrint may return after the first of the two messages, so frames are read until the
    // second has arrived too.
    ASSERT_TRUE(pumpUntil([&] {
        WireFrame f;
        client().readFrame(&f, 0.01);
        return client().printMessages().size() >= before + 2;
    }));
    const std::string errorText = client().printMessages()[before];
    EXPECT_NE(errorText.find("stack traceback"), std::string::npos) << errorText;
    EXPECT_EQ(errorText.back(), '\0');
    // Kind 4, a newline and the NUL.
    EXPECT_EQ(ide::hex(client().printMessages()[before + 1]), "040a00");
    EXPECT_FALSE(canvas()->isRunning());
    EXPECT_TRUE(canvas()->errorDialog()->isVisible());
    EXPECT_NE(canvas()->errorDialog()->textEdit()->toPlainText().indexOf(QStringLiteral("boom")), -1);

    // The state was rebuilt: what the first run defined is gone.
    lua_State* L = canvas()->luaApplication()->getLuaState();
    lua_getglobal(L, "x");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    // A corrupt play list runs nothing and says why.
    request(std::string("\x02main.lua", 9));
    EXPECT_FALSE(canvas()->isRunning());
    EXPECT_NE(canvas()->errorDialog()->textEdit()->toPlainText().indexOf(QStringLiteral("cut short")), -1);
    // The refused list was not stored; the file still holds the last one that was accepted.
    EXPECT_EQ(readFile(projectFolder("printer") + "/luafiles.txt"), ide::play({"bad.lua"}));
}

TEST_F(CanvasSession, ErrorInAFrameStopsTheProjectAndLaterFramesRunEmpty)
{
    // The third call raises the error before its print, so the output should be "frame 1", "frame
    // 2" and then the error.
    openProject("frames", "n = 0\nfunction onFrame()\n  n = n + 1\n  if n == 3 then error(\"frame boom\") end\n"
                          "  print(\"frame \" .. n)\nend\n");
    LuaFrameHook hook(canvas()->luaApplication());
    canvas()->luaApplication()->addFrameCallback(&hook);
    // The project's scene is red; the fresh one after the error is white.
    canvas()->luaApplication()->getApplication()->setBackgroundColor(1, 0, 0);
    // Draws at once, so that the grabbed picture shows the red that was just set.
    canvas()->updateGL();
    EXPECT_EQ(QColor(canvas()->grabFrameBuffer().pixel(10, 10)), QColor(255, 0, 0));
    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("frame boom"));
    // The error text is followed by a message with just a newline; waiting for it as the last one
    // means that the error output is complete before messages are counted.
    ASSERT_TRUE(pumpUntil([&] {
        WireFrame f;
        client().readFrame(&f, 0.01);
        return client().prints().find("frame boom") != std::string::npos &&
               client().printMessages().back() == std::string("\x04\n", 2) + '\0';
    }));
    EXPECT_NE(client().prints().find("frame 1\nframe 2\n"), std::string::npos);
    EXPECT_FALSE(canvas()->isRunning());
    const int64_t paints = canvas()->paints();
    const size_t prints = client().printMessages().size();
    // Five more paints run the hook five more times or so; in the rebuilt state there is no
    // onFrame, so no message may be added.
    ASSERT_TRUE(pumpUntil([&] { return canvas()->paints() >= paints + 5; }));
    WireFrame f;
    // Gives a late message 0.1 seconds to come in before the counts are compared.
    client().readFrame(&f, 0.1);
    EXPECT_EQ(client().printMessages().size(), prints);
    canvas()->updateGL();
    // White instead of red shows that the scene was replaced together with the Lua state.
    EXPECT_EQ(QColor(canvas()->grabFrameBuffer().pixel(10, 10)), QColor(255, 255, 255));
}

TEST_F(CanvasSession, StopEndsTheRunAndRebuildsTheState)
{
    openProject("stopper", "y = 1\nprint(\"up\")\n");
    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("up\n"));
    ASSERT_TRUE(canvas()->isRunning());
    request(ide::stop());
    EXPECT_FALSE(canvas()->isRunning());
    // Taken after the stop, because the state that ran the project is gone by then.
    lua_State* L = canvas()->luaApplication()->getLuaState();
    lua_getglobal(L, "y");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // A stop while idle is harmless.
    request(ide::stop());
    EXPECT_FALSE(canvas()->isRunning());
    EXPECT_TRUE(logContains("stop message is received"));

    // Stop resets the top-level window (it is made anew); the canvas keeps
    // drawing and playing.
    const int64_t paints = canvas()->paints();
    ASSERT_TRUE(pumpUntil([&] { return canvas()->paints() > paints + 3; }));
    request(ide::play({"main.lua"}));
    // The client's print text keeps growing over the whole connection, so the second run shows up
    // as a second "up".
    ASSERT_TRUE(client().waitForPrint("up\nup\n"));
    EXPECT_TRUE(canvas()->isRunning());
}

TEST_F(CanvasSession, UnsafeNamesAreRefusedAndNothingOnDiskChanges)
{
    request(ide::projectName("safe"));
    const std::string resource = projectFolder("safe") + "/resource";
    const std::string outside = makeTempDir();
    writeFile(outside + "/victim.txt", "keep");
    // Two links that lead out of the project: one to a folder, so that names can pass through it,
    // and one to a file, so that a write could follow it.
    ASSERT_EQ(::symlink(outside.c_str(), (resource + "/escape").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/victim.txt").c_str(), (resource + "/victim.lnk").c_str()), 0);
    // Taken before the messages are sent, so that a stray file in the project folder or in
    // documents shows up as a difference.
    const std::set<std::string> workingBefore = entries(projectFolder("safe"));
    const std::set<std::string> documentsBefore = entries(projectFolder("safe") + "/documents");

    const std::string absolute = outside + "/new.txt";
    // Covers absolute paths, steps to the parent, drive prefixes, backslashes, both links and an
    // empty name, for writing, making folders and deleting. The last message has no NUL after its
    // name, so it is refused as incomplete and not for what the name says.
    const std::vector<std::string> messages = {
        ide::writeFile(absolute, "x"),
        ide::writeFile("../new.txt", "x"),
        ide::writeFile("a/../../new.txt", "x"),
        ide::writeFile("|D|new.txt", "x"),
        ide::writeFile("|T|new.txt", "x"),
        ide::writeFile("C:new.txt", "x"),
        ide::writeFile("dir\\new.txt", "x"),
        ide::writeFile("escape/new.txt", "x"),
        ide::writeFile("victim.lnk", "overwritten"),
        ide::writeFile("", "x"),
        ide::createFolder("../newdir"),
        ide::createFolder("escape/newdir"),
        ide::createFolder(outside + "/newdir"),
        ide::deleteFile("escape/victim.txt"),
        ide::deleteFile("../md5.txt"),
        ide::deleteFile(outside + "/victim.txt"),
        ide::deleteFile("|D|victim.txt"),
        std::string(1, '\x01') + "no-nul-name",
    };
    for (const std::string& m : messages) {
        // Cleared each time so that every message has to produce its own refusal line.
        clearLog();
        request(m);
        EXPECT_TRUE(logContains("refused") || logContains("no complete name")) << ide::hex(m);
    }
    EXPECT_EQ(entries(outside), std::set<std::string>{"victim.txt"});
    EXPECT_EQ(readFile(outside + "/victim.txt"), "keep");
    EXPECT_EQ(entries(projectFolder("safe")), workingBefore);
    EXPECT_EQ(entries(projectFolder("safe") + "/documents"), documentsBefore);
    // Just the two links planted above: no refused message left a file or folder behind.
    EXPECT_EQ(entries(resource), (std::set<std::string>{"escape", "victim.lnk"}));

    // The link stays up; the links are listed with zero digests.
    client().send(ide::fileListRequest());
    // 6 is the kind byte of the file list reply.
    WireFrame list;
    ASSERT_TRUE(client().waitForData(6, &list));
    std::vector<ide::FileRecord> files;
    std::vector<std::string> folders;
    ASSERT_TRUE(ide::parseFileList(list.body, &files, &folders));
    // escape points to a folder but is listed as a file: links are not entered, so nothing from
    // outside appears in the list.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_EQ(f.md5, std::string(16, '\0')) << f.path;

    // Project names that leave the working root, or name no folder of their own.
    for (const char* name : {"../evil", "a/b", "..", ".", "|D|x", "c\\d", "/tmp/evil"}) {
        clearLog();
        request(ide::projectName(name));
        EXPECT_TRUE(logContains("refused")) << name;
    }
    // "../evil" would have ended up here, one level above the working root, and "a/b" would have
    // made the folder checked next.
    EXPECT_FALSE(exists(runtimeDir() + "/evil"));
    EXPECT_FALSE(exists(runtimeDir() + "/brivane/a"));
    // A refused project name also closes the project that was open before, so later file messages
    // have nowhere to go.
    EXPECT_TRUE(canvas()->resourceFolder().empty());
    // With no project open, file messages land nowhere.
    clearLog();
    request(ide::writeFile("main.lua", "x"));
    EXPECT_TRUE(logContains("no project is open"));
    EXPECT_FALSE(exists(resource + "/main.lua"));
}

TEST_F(CanvasSession, FolderPlayReplaysTheStoredProject)
{
    openProject("folder", "print(\"from folder\")\n");
    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("from folder\n"));
    request(ide::stop());
    // Opens a different project, so that the replay has to switch back to the first one by itself.
    request(ide::projectName("other"));

    // Created after the switch to "other", so that it counts the replay's change and none of the
    // earlier ones.
    QSignalSpy names(canvas(), &GLCanvas::projectNameChanged);
    // Only stored here; the canvas picks it up while events are pumped and then empties it.
    canvas()->pendingProjectFolder = QString::fromStdString(projectFolder("folder"));
    // Compares the whole print text, so a project that ran twice or printed anything more would
    // never match.
    ASSERT_TRUE(pumpUntil([&] {
        WireFrame f;
        client().readFrame(&f, 0.01);
        return client().prints() == "from folder\nfrom folder\n";
    }));
    EXPECT_TRUE(canvas()->pendingProjectFolder.isEmpty());
    EXPECT_TRUE(canvas()->isRunning());
    EXPECT_EQ(canvas()->projectName(), QStringLiteral("folder"));
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toString(), QStringLiteral("folder"));
    EXPECT_EQ(canvas()->resourceFolder(), projectFolder("folder") + "/resource");
    request(ide::stop());

    // A folder without the stored files.
    canvas()->errorDialog()->textEdit()->clear();
    // Called directly, without the pending field, so the result can be checked at once without
    // pumping.
    canvas()->playProjectFolder(QString::fromStdString(makeTempDir()));
    EXPECT_EQ(canvas()->errorDialog()->textEdit()->toPlainText(),
              QStringLiteral("Please relaunch project from Brivane Studio"));
    EXPECT_FALSE(canvas()->isRunning());

    // Damaged stored files: a clear error, nothing runs.
    const std::string broken = projectFolder("broken");
    ASSERT_EQ(::mkdir(broken.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((broken + "/resource").c_str(), 0700), 0);
    writeFile(broken + "/resource/main.lua", "print(\"must not run\")\n");
    // expect is the file the error has to name. The cases are properties cut at 20 of 53 bytes, a
    // play list whose name has no end, a name that steps out to the main.lua of another project
    // (which does exist), and an empty properties file.
    const struct {
        std::string properties, luafiles, expect;
    } cases[] = {
        {ide::properties(0, 320, 480, {}, 0).substr(0, 20), ide::play({"main.lua"}), "properties.bin"},
        {ide::properties(0, 320, 480, {}, 0), std::string("\x02main.lua", 9), "luafiles.txt"},
        {ide::properties(0, 320, 480, {}, 0), ide::play({"../../folder/resource/main.lua"}), "luafiles.txt"},
        {std::string(), ide::play({"main.lua"}), "properties.bin"},
    };
    for (const auto& c : cases) {
        writeFile(broken + "/properties.bin", c.properties);
        writeFile(broken + "/luafiles.txt", c.luafiles);
        // Emptied before each case, so that the text found below belongs to this case.
        canvas()->errorDialog()->textEdit()->clear();
        canvas()->playProjectFolder(QString::fromStdString(broken));
        const QString text = canvas()->errorDialog()->textEdit()->toPlainText();
        EXPECT_NE(text.indexOf(QString::fromStdString(c.expect)), -1) << text.toStdString();
        EXPECT_FALSE(canvas()->isRunning());
    }
    WireFrame f;
    // Leaves 0.2 seconds for a print from a wrongly started project to arrive.
    client().readFrame(&f, 0.2);
    EXPECT_EQ(client().prints().find("must not run"), std::string::npos);
}

TEST_F(CanvasSession, SeveralSessionsOneAfterAnother)
{
    for (int i = 0; i < 3; ++i) {
        // SetUp has already connected the client for the first round; later rounds need a new
        // connection because each one ends with a close.
        if (i > 0) {
            ASSERT_TRUE(connect()) << i;
        }
        const std::string name = "session" + std::to_string(i);
        // A new project name each time, so the file list must show one file and nothing from the
        // session before.
        openProject(name, "print(\"run " + std::to_string(i) + "\")\n");
        client().send(ide::fileListRequest());
        WireFrame list;
        ASSERT_TRUE(client().waitForData(6, &list)) << i;
        std::vector<ide::FileRecord> files;
        std::vector<std::string> folders;
        ASSERT_TRUE(ide::parseFileList(list.body, &files, &folders));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].path, "main.lua");
        request(ide::play({"main.lua"}));
        ASSERT_TRUE(client().waitForPrint("run " + std::to_string(i) + "\n")) << i;
        client().close();
    }
}

TEST_F(CanvasSession, ClientThatDisconnectsMidFrameLeavesThePlayerListening)
{
    // Half a frame, then gone.
    ASSERT_TRUE(client().sendRaw(ide::i32(1000) + ide::i32(1) + ide::i32(0) + std::string(10, '\x01')));
    // The header announces 1000 bytes but just 22 were sent, 12 of header and 10 of body, so the
    // player is still waiting for the rest when the connection ends.
    client().close();
    ASSERT_TRUE(connect());
    request(ide::projectName("again"));
    EXPECT_EQ(canvas()->projectName(), QStringLiteral("again"));

    // Malformed headers close the connection; nothing is dispatched.
    const std::string malformed[] = {
        ide::i32(5) + ide::i32(1) + ide::i32(0),
        ide::i32(12) + ide::i32(1) + ide::i32(0),
        ide::i32(20) + ide::i32(1) + ide::i32(1) + std::string(8, '\0'),
        ide::i32(-1) + ide::i32(1) + ide::i32(0),
        ide::i32(0x7fffffff) + ide::i32(1) + ide::i32(0),
    };
    // The totals are smaller than the header (5), a header without a body (12), an acknowledgement
    // of 20 bytes where 16 is right, negative, and far too large. The player closes the link each
    // time, so each case connects again.
    for (const std::string& bytes : malformed) {
        ASSERT_TRUE(connect());
        ASSERT_TRUE(client().sendRaw(bytes));
        EXPECT_TRUE(client().waitForClose()) << ide::hex(bytes);
    }
    EXPECT_EQ(canvas()->projectName(), QStringLiteral("again"));

    // The player is mid-send of a large print when the IDE goes away.
    ASSERT_TRUE(connect());
    // The test does not read while it waits, so most of the 8 MiB line has to pile up in the
    // player's queue.
    openProject("big", "print(string.rep(\"x\", 8 * 1024 * 1024))\nprint(\"done\")\n");
    // Not request(): waiting for the acknowledgement would read from the socket and drain the
    // queue that this test needs full.
    client().send(ide::play({"main.lua"}));
    WireFrame f;
    ASSERT_TRUE(pumpUntil([&] { return canvas()->linkServer()->queuedBytes() > 1024 * 1024; }));
    client().close();
    // Waits until the player has noticed the loss; otherwise the next connect could take the old
    // connection for its own.
    ASSERT_TRUE(pumpUntil([&] { return !canvas()->linkServer()->isConnected(); }));
    ASSERT_TRUE(connect());
    request(ide::projectName("alive"));
    EXPECT_EQ(canvas()->projectName(), QStringLiteral("alive"));
}

TEST_F(CanvasSession, PropertiesProjectNamesAndPlayIntoTheRunningState)
{
    QSignalSpy names(canvas(), &GLCanvas::projectNameChanged);
    request(ide::projectName("props"));
    const std::string folder = projectFolder("props");
    // All three folders are made when the project is opened, before any file is sent.
    for (const char* sub : {"/resource", "/documents", "/temporary"})
        EXPECT_TRUE(exists(folder + sub)) << sub;
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An empty name changes no folder but is still announced.
    request(ide::projectName(""));
    // One signal for "props" and one for the empty name.
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(names.at(1).at(0).toString(), QString());
    EXPECT_EQ(canvas()->resourceFolder(), folder + "/resource");

    const std::string properties = ide::properties(3, 480, 800, {{"@2x", 2.0f}}, 1, 1, 0, 1);
    // Applied and stored on arrival, without a play; the checks below compare the stored bytes and
    // then the values in the host and the input module.
    request(properties);
    EXPECT_EQ(readFile(folder + "/properties.bin"), properties);
    LuaApplication* host = canvas()->luaApplication();
    EXPECT_EQ(host->getLogicalWidth(), 480);
    EXPECT_EQ(host->getLogicalHeight(), 800);
    EXPECT_EQ(host->getOrientation(), eLandscapeLeft);
    EXPECT_EQ(ginput_getMouseToTouchEnabled(), 1);
    EXPECT_EQ(ginput_getTouchToMouseEnabled(), 0);
    EXPECT_EQ(ginput_getMouseTouchOrder(), 1);

    // A damaged record is refused whole: nothing applied, nothing stored.
    canvas()->errorDialog()->textEdit()->clear();
    // 30 of 53 bytes: the cut falls after the width of 100, so keeping 480 shows that nothing is
    // applied before the whole record has been parsed.
    request(ide::properties(0, 100, 100, {}, 0).substr(0, 30));
    EXPECT_EQ(host->getLogicalWidth(), 480);
    EXPECT_EQ(readFile(folder + "/properties.bin"), properties);
    EXPECT_NE(canvas()->errorDialog()->textEdit()->toPlainText().indexOf(QStringLiteral("cut short")), -1);
    // The input module is started once for the whole test run, so its settings would carry over
    // into later tests.
    ginput_setMouseToTouchEnabled(0);
    ginput_setMouseTouchOrder(0);

    // Play loads into the state it finds: nothing is stopped first.
    request(ide::writeFile("first.lua", "shared = 41\nprint(\"first\")\n"));
    // Reads the global set by first.lua; 42 can only be printed if both files ran in the same Lua
    // state.
    request(ide::writeFile("second.lua", "print(\"shared\", shared + 1)\n"));
    request(ide::play({"first.lua"}));
    ASSERT_TRUE(client().waitForPrint("first\n"));
    request(ide::play({"second.lua"}));
    ASSERT_TRUE(client().waitForPrint("shared\t42\n"));

    // Deleting a file that has no digest leaves the cache alone.
    const std::string cache = readFile(folder + "/md5.txt");
    // Written straight to disk and not through the link, so the player has no digest for it.
    writeFile(folder + "/resource/untracked.txt", "x");
    request(ide::deleteFile("untracked.txt"));
    EXPECT_FALSE(exists(folder + "/resource/untracked.txt"));
    EXPECT_EQ(readFile(folder + "/md5.txt"), cache);
}

namespace {

// A native dispatcher that counts the application events broadcast to it.
struct AppEventCounter : EventDispatcher {
    // Listens on itself for the five application events, so that one object can show which of them
    // reached native code.
    AppEventCounter()
    {
        for (EventType* t : {&Event::APPLICATION_START, &Event::APPLICATION_EXIT, &Event::APPLICATION_RESIZE,
                             &Event::APPLICATION_SUSPEND, &Event::APPLICATION_RESUME})
            addEventListener(*t, this, &AppEventCounter::onEvent);
    }
    void onEvent(Event* e) { ++counts[e->type()]; }
    // Looking up with [] adds a zero entry for a type not seen yet, so counts.empty() tells
    // something only before the first call to count().
    int count(const EventType& t) { return counts[t.name]; }
    std::map<std::string, int> counts;
};

}  // namespace

TEST_F(CanvasSession, ApplicationEventsOnlyWhileAProjectRuns)
{
    // Reference counted, so it is made with new and given back with unref() at the end. It has to
    // outlive the window, whose closing sends the last exit event.
    AppEventCounter* counter = new AppEventCounter;
    openProject("events", "print(\"started\")\n");

    // sendEvent delivers at once and does not take ownership, so the same event objects can be
    // sent again later.
    QResizeEvent resize(QSize(300, 400), QSize(320, 480));
    QFocusEvent focusOut(QEvent::FocusOut), focusIn(QEvent::FocusIn);
    QApplication::sendEvent(canvas(), &resize);
    QApplication::sendEvent(canvas(), &focusOut);
    QApplication::sendEvent(canvas(), &focusIn);
    request(ide::stop());
    // Resize, focus changes and a stop have all been sent by now, but with no project running none
    // of them may be broadcast.
    EXPECT_TRUE(counter->counts.empty());

    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("started\n"));
    EXPECT_EQ(counter->count(Event::APPLICATION_START), 1);
    QApplication::sendEvent(canvas(), &resize);
    QApplication::sendEvent(canvas(), &focusOut);
    QApplication::sendEvent(canvas(), &focusIn);
    // Blocking the window counts as a suspend just like losing focus, and unblocking as a resume,
    // which gives two of each together with the focus events.
    QEvent blocked(QEvent::WindowBlocked), unblocked(QEvent::WindowUnblocked);
    QApplication::sendEvent(canvas(), &blocked);
    QApplication::sendEvent(canvas(), &unblocked);
    EXPECT_EQ(counter->count(Event::APPLICATION_RESIZE), 1);
    EXPECT_EQ(counter->count(Event::APPLICATION_SUSPEND), 2);
    EXPECT_EQ(counter->count(Event::APPLICATION_RESUME), 2);

    request(ide::stop());
    EXPECT_EQ(counter->count(Event::APPLICATION_EXIT), 1);
    // The project has already ended, so a second stop must not send another exit.
    request(ide::stop());
    EXPECT_EQ(counter->count(Event::APPLICATION_EXIT), 1);

    // Folder play over a running project ends it with an exit event first.
    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("started\nstarted\n"));
    canvas()->playProjectFolder(QString::fromStdString(projectFolder("events")));
    // Exits: the first stop and this replay. Starts: the two plays and this replay.
    EXPECT_EQ(counter->count(Event::APPLICATION_EXIT), 2);
    EXPECT_EQ(counter->count(Event::APPLICATION_START), 3);
    EXPECT_TRUE(canvas()->isRunning());

    // Closing the player ends a running project with an exit event too.
    window_.reset();
    // The third exit comes from destroying the window while the replayed project was still
    // running.
    EXPECT_EQ(counter->count(Event::APPLICATION_EXIT), 3);
    counter->unref();
}

TEST_F(CanvasSession, ProjectsPlayedInThePlayerCanRequireThePhysicsModule)
{
    // Goes through require, creating a world and a body, and reading a constant back. If any step
    // failed, the expected line would not be printed and the project would not be running.
    openProject("physics",
                "require \"box2d\"\n"
                "local world = b2.World.new(0, 9.8)\n"
                "local body = world:createBody({type = b2.DYNAMIC_BODY})\n"
                "print(\"physics\", type(world), body:getType() == b2.DYNAMIC_BODY)\n");
    request(ide::play({"main.lua"}));
    ASSERT_TRUE(client().waitForPrint("physics\ttable\ttrue\n"));
    EXPECT_TRUE(canvas()->isRunning());
}

TEST_F(CanvasSession, DeleteFileRemovesFilesButNeverAFolder)
{
    openProject("deleting", "print(1)\n");
    request(ide::createFolder("empty"));
    request(ide::writeFile("gone.txt", "x"));
    ASSERT_TRUE(exists(projectFolder("deleting") + "/resource/empty"));
    ASSERT_TRUE(exists(projectFolder("deleting") + "/resource/gone.txt"));
    // Acknowledged like any other message, although nothing is removed; the acknowledgement says
    // nothing about success, so the disk is checked below.
    request(ide::deleteFile("empty"));
    request(ide::deleteFile("gone.txt"));
    EXPECT_TRUE(exists(projectFolder("deleting") + "/resource/empty"));
    EXPECT_FALSE(exists(projectFolder("deleting") + "/resource/gone.txt"));
}
