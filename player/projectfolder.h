#pragma once
// Project working folders and the files the player keeps in them, apart from
// the canvas so that they can be used and tested without a window or Lua:
// checks of the names that arrive over the IDE link, the per-user working root,
// the digest cache "md5.txt", the properties record ("properties.bin"), the
// play message ("luafiles.txt") and the file-list message.
//
// A working folder is <root>/<project name> and holds "properties.bin",
// "luafiles.txt", "md5.txt" and the folders "resource", "documents" and
// "temporary". The root is $XDG_RUNTIME_DIR/brivane, or /tmp/brivane-<uid>
// when XDG_RUNTIME_DIR is unset; it is made with mode 0700 and must belong to
// the user, so nobody else can plant or redirect a project's files.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace projectfolder {

constexpr const char* kPropertiesFile = "properties.bin";
constexpr const char* kLuaFilesFile = "luafiles.txt";
constexpr const char* kDigestFile = "md5.txt";
constexpr const char* kResourceFolder = "resource";
constexpr const char* kDocumentsFolder = "documents";
constexpr const char* kTemporaryFolder = "temporary";

// Message kinds of the IDE link.
enum MessageKind {
    kCreateFolder = 0,
    kWriteFile = 1,
    kPlay = 2,
    kStop = 3,
    kPrintText = 4,
    kFileList = 6,
    kFileListRequest = 7,
    kProjectName = 8,
    kDeleteFile = 9,
    kProperties = 11,
};

// A file or folder name inside a project: non-empty, relative ('/'-separated,
// no leading '/'), no ".." component, no backslash, no drive prefix ("|R|",
// or a letter and ':' as on Windows). False with the reason otherwise.
bool isSafeRelativeName(const std::string& name, std::string* reason);
// A project name: a single safe path component other than "." (no '/').
bool isSafeProjectName(const std::string& name, std::string* reason);

// True when `path` lies inside the folder `root` once symbolic links are
// resolved. With followLast false the last component itself is not resolved
// (for removing or making it: a link there is acted on, not its target).
// Components that do not exist yet are taken as they are written.
bool liesInside(const std::string& root, const std::string& path, bool followLast);

// The per-user working root, made when missing; "" with the reason when it
// cannot be made or is not safe to use (not a folder, a link, someone else's).
std::string workingRoot(std::string* error);
// <root>/<name>, made when missing with the same checks; "" on failure.
std::string openWorkingFolder(const std::string& root, const std::string& name,
                              std::string* error);
// Makes one folder level (mode 0700); true when it exists afterwards.
bool makeFolder(const std::string& path);

typedef std::array<unsigned char, 16> Digest;
// Ordered by bytes as unsigned values, a prefix first: the order "md5.txt" keeps.
typedef std::map<std::string, Digest> DigestMap;

// Reads "md5.txt" into the map (emptied first). False when the file cannot be
// opened or is cut short or corrupt; the entries before the fault are kept.
bool loadDigests(const std::string& path, DigestMap* digests);
// Writes the whole map; false when the file cannot be written.
bool saveDigests(const std::string& path, const DigestMap& digests);
std::vector<char> encodeDigests(const DigestMap& digests);

struct ProjectProperties {
    int scaleMode = 0;
    int logicalWidth = 320;
    int logicalHeight = 480;
    std::vector<std::pair<std::string, float>> imageScales;
    int orientation = 0;
    int reserved1[3] = {0, 0, 0};
    int mouseToTouch = 0;
    int touchToMouse = 0;
    int mouseTouchOrder = 0;
    int reserved2[2] = {0, 0};
};

// A whole properties message (the kind byte 11 first, as "properties.bin"
// holds it). False with the reason when it is short, has a wrong kind, or a
// scale mode, orientation or image-scale entry out of range; nothing is
// applied from such a record.
bool parseProperties(const char* data, size_t size, ProjectProperties* properties,
                     std::string* error);

// A whole play message (the kind byte 2 first, as "luafiles.txt" holds it):
// the NUL-closed names of the Lua files in load order. False with the reason
// when the kind is wrong, the last name has no NUL, or a name is not safe.
bool parsePlayMessage(const char* data, size_t size, std::vector<std::string>* names,
                      std::string* error);

// Reads a whole file; false with the reason when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<char>* bytes, std::string* error);
// Writes bytes to a file (creating or emptying it) without following a link in
// its last component; false when it cannot.
bool writeWholeFile(const std::string& path, const void* data, size_t size);

// The file-list message (kind 6): one 'F' record per file of the resource
// folder (path, int32 age in seconds, 16-byte digest), then one 'D' record per
// folder. Files without a digest in the map get one computed and stored, and
// *changed is set; a file that cannot be read, or that resolves outside the
// folder, is sent with 16 zero bytes and nothing is stored for it.
std::vector<char> buildFileList(const std::string& resourceFolder, DigestMap* digests,
                                bool* changed);

// MD5 of the file at path when it lies inside root; false (digest zeroed) when
// it cannot be read or lies outside.
bool digestInside(const std::string& root, const std::string& path, Digest* digest);

}  // namespace projectfolder
