#include "projectfolder.h"

#include "player/link/messagebuffer.h"
#include "util/platformutil.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace projectfolder {

namespace {

// Scale modes run from noScale to fitHeight, orientations from portrait to
// landscapeRight.
constexpr int kLastScaleMode = 7;
constexpr int kLastOrientation = 3;

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::string();
    return buffer;
}

bool isUnder(const std::string& root, const std::string& path)
{
    if (root.empty() || path.empty())
        return false;
    if (root == "/")
        return path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The canonical form of a path whose tail may not exist yet: the longest
// existing head is resolved, the rest is appended as written ("." dropped,
// ".." taking back one appended component).
std::string resolveExistingHead(const std::string& path)
{
    std::string head = path;
    std::vector<std::string> tail;
    for (;;) {
        std::string real = realPath(head);
        if (!real.empty()) {
            for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
                if (it->empty() || *it == ".")
                    continue;
                if (*it == "..") {
                    size_t slash = real.find_last_of('/');
                    real = slash == 0 ? "/" : real.substr(0, slash);
                    continue;
                }
                if (real != "/")
                    real += '/';
                real += *it;
            }
            return real;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return std::string();
        // A link whose target is missing could be made to point anywhere.
        struct stat st;
        if (::lstat(head.c_str(), &st) == 0)
            return std::string();
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return std::string();
        tail.push_back(head.substr(slash + 1));
        head = head.substr(0, slash);
    }
}

// A folder that is ours alone: a real folder (not a link), owned by the user;
// group and other permissions are taken away.
bool checkPrivateFolder(const std::string& path, std::string* error)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot make \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (error)
            *error = "cannot inspect \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error)
            *error = "\"" + path + "\" is not a folder (or is a symbolic link)";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (error)
            *error = "\"" + path + "\" belongs to another user";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        if (error)
            *error = "cannot make \"" + path + "\" private: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool isSafeRelativeName(const std::string& name, std::string* reason)
{
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (name.empty())
        return refuse("the name is empty");
    if (name.find('\0') != std::string::npos)
        return refuse("the name contains a NUL byte");
    if (name[0] == '/')
        return refuse("the name is absolute");
    if (name.find('\\') != std::string::npos)
        return refuse("the name contains a backslash");
    if (name[0] == '|')
        return refuse("the name starts with a drive prefix");
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return refuse("the name starts with a drive letter");
    for (const std::string& part : splitPath(name))
        if (part == "..")
            return refuse("the name steps out of its folder with \"..\"");
    return true;
}

bool isSafeProjectName(const std::string& name, std::string* reason)
{
    if (!isSafeRelativeName(name, reason))
        return false;
    if (name.find('/') != std::string::npos) {
        if (reason)
            *reason = "a project name is a single folder name";
        return false;
    }
    if (name == ".") {
        if (reason)
            *reason = "the name \".\" names no folder of its own";
        return false;
    }
    return true;
}

bool liesInside(const std::string& root, const std::string& path, bool followLast)
{
    const std::string realRoot = realPath(root);
    if (realRoot.empty() || path.empty())
        return false;
    std::string resolved;
    if (followLast) {
        resolved = resolveExistingHead(path);
    } else {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return false;
        const std::string last = path.substr(slash + 1);
        if (last == "..")
            return false;
        std::string parent = resolveExistingHead(slash == 0 ? "/" : path.substr(0, slash));
        if (parent.empty())
            return false;
        if (last.empty() || last == ".")
            resolved = parent;
        else
            resolved = parent == "/" ? "/" + last : parent + "/" + last;
    }
    return isUnder(realRoot, resolved);
}

std::string workingRoot(std::string* error)
{
    std::string root;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        root = std::string(runtime) + "/brivane";
    else
        root = "/tmp/brivane-" + std::to_string(static_cast<unsigned long>(::getuid()));
    if (!checkPrivateFolder(root, error))
        return std::string();
    return root;
}

std::string openWorkingFolder(const std::string& root, const std::string& name, std::string* error)
{
    std::string reason;
    if (!isSafeProjectName(name, &reason)) {
        if (error)
            *error = "project name \"" + name + "\" refused: " + reason;
        return std::string();
    }
    if (root.empty()) {
        if (error)
            *error = "no working root";
        return std::string();
    }
    const std::string folder = root + "/" + name;
    if (!checkPrivateFolder(folder, error))
        return std::string();
    return folder;
}

bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool loadDigests(const std::string& path, DigestMap* digests)
{
    digests->clear();
    std::vector<char> bytes;
    if (!readWholeFile(path, &bytes, nullptr))
        return false;
    MessageBuffer buffer(bytes);
    const int count = buffer.readInt();
    if (buffer.failed() || count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const int length = buffer.readInt();
        // Each entry needs its name and 16 digest bytes after the length.
        if (buffer.failed() || length < 0 || static_cast<size_t>(length) + 16 > buffer.remaining())
            return false;
        std::string name(static_cast<size_t>(length), '\0');
        buffer.readData(&name[0], name.size());
        Digest digest;
        buffer.readData(digest.data(), digest.size());
        (*digests)[name] = digest;
    }
    return true;
}

std::vector<char> encodeDigests(const DigestMap& digests)
{
    MessageBuffer buffer;
    buffer.appendInt(static_cast<int>(digests.size()));
    for (const auto& entry : digests) {
        buffer.appendInt(static_cast<int>(entry.first.size()));
        buffer.appendData(entry.first.data(), entry.first.size());
        buffer.appendData(entry.second.data(), entry.second.size());
    }
    return buffer.bytes();
}

bool saveDigests(const std::string& path, const DigestMap& digests)
{
    const std::vector<char> bytes = encodeDigests(digests);
    return writeWholeFile(path, bytes.data(), bytes.size());
}

bool parseProperties(const char* data, size_t size, ProjectProperties* properties, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    MessageBuffer buffer(data, size);
    if (size == 0 || buffer.readChar() != kProperties)
        return fail("not a properties record");
    ProjectProperties p;
    p.scaleMode = buffer.readInt();
    p.logicalWidth = buffer.readInt();
    p.logicalHeight = buffer.readInt();
    const int count = buffer.readInt();
    if (buffer.failed())
        return fail("the properties record is cut short");
    // An image scale takes at least its NUL and its float.
    if (count < 0 || static_cast<size_t>(count) > buffer.remaining() / 5)
        return fail("the properties record has an impossible image-scale count (" +
                    std::to_string(count) + ")");
    for (int i = 0; i < count; ++i) {
        std::string suffix = buffer.readString();
        float scale = buffer.readFloat();
        if (buffer.failed())
            return fail("the properties record is cut short");
        if (!(scale > 0) || scale > 1e6f)
            return fail("the properties record has an image scale out of range");
        p.imageScales.emplace_back(std::move(suffix), scale);
    }
    p.orientation = buffer.readInt();
    for (int& v : p.reserved1)
        v = buffer.readInt();
    p.mouseToTouch = buffer.readInt();
    p.touchToMouse = buffer.readInt();
    p.mouseTouchOrder = buffer.readInt();
    for (int& v : p.reserved2)
        v = buffer.readInt();
    if (buffer.failed())
        return fail("the properties record is cut short");
    if (p.scaleMode < 0 || p.scaleMode > kLastScaleMode)
        return fail("the properties record has an unknown scale mode (" + std::to_string(p.scaleMode) + ")");
    if (p.orientation < 0 || p.orientation > kLastOrientation)
        return fail("the properties record has an unknown orientation (" +
                    std::to_string(p.orientation) + ")");
    *properties = std::move(p);
    return true;
}

bool parsePlayMessage(const char* data, size_t size, std::vector<std::string>* names, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (size == 0 || data[0] != kPlay)
        return fail("not a play message");
    std::vector<std::string> result;
    size_t pos = 1;
    while (pos < size) {
        const void* nul = std::memchr(data + pos, '\0', size - pos);
        if (!nul)
            return fail("the list of Lua files is cut short (the last name has no end)");
        const size_t end = static_cast<const char*>(nul) - data;
        std::string name(data + pos, end - pos);
        std::string reason;
        if (!isSafeRelativeName(name, &reason))
            return fail("Lua file name \"" + name + "\" refused: " + reason);
        result.push_back(std::move(name));
        pos = end + 1;
    }
    *names = std::move(result);
    return true;
}

bool readWholeFile(const std::string& path, std::vector<char>* bytes, std::string* error)
{
    bytes->clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error)
            *error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok && error)
        *error = "cannot read \"" + path + "\"";
    return ok;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += w;
        size -= static_cast<size_t>(w);
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool digestInside(const std::string& root, const std::string& path, Digest* digest)
{
    digest->fill(0);
    if (!liesInside(root, path, true))
        return false;
    unsigned char bytes[16];
    if (!fileMd5Digest(path, bytes))
        return false;
    std::memcpy(digest->data(), bytes, 16);
    return true;
}

std::vector<char> buildFileList(const std::string& resourceFolder, DigestMap* digests, bool* changed)
{
    if (changed)
        *changed = false;
    MessageBuffer buffer;
    buffer.appendChar(kFileList);
    std::vector<std::string> files, folders;
    if (!resourceFolder.empty())
        listDirectoryTree(resourceFolder, &files, &folders);
    for (const std::string& name : files) {
        const std::string path = resourceFolder + "/" + name;
        buffer.appendChar('F');
        buffer.appendString(name);
        buffer.appendInt(secondsSinceModified(path));
        auto it = digests->find(name);
        if (it == digests->end()) {
            Digest digest;
            if (digestInside(resourceFolder, path, &digest)) {
                it = digests->emplace(name, digest).first;
                if (changed)
                    *changed = true;
            } else {
                buffer.appendData(digest.data(), digest.size());
                continue;
            }
        }
        buffer.appendData(it->second.data(), it->second.size());
    }
    for (const std::string& name : folders) {
        buffer.appendChar('D');
        buffer.appendString(name);
    }
    return buffer.bytes();
}

}  // namespace projectfolder
