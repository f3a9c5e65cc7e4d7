/*
 * Turns virtual file names into host paths with one process-wide table of drives and prefixes,
 * guarded by a single mutex. A name passes through resolve, which picks a folder by longest
 * prefix, absolute form or default drive, and join adds the rest of the name. Functions that
 * return a path hand it to keep, so they share one buffer per thread. The set-up calls may come in
 * any order, because a drive entry is created on first mention.
 */
#include "gpath.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Drive {
  int flags = 0;
  std::string path;
};

struct Prefix {
  std::string text;
  int drive;
};

// The default drive need not have an entry in drives; readers treat a missing entry as no folder
// and no flags.
struct State {
  std::mutex mutex;
  std::map<int, Drive> drives;
  std::vector<Prefix> prefixes;
  int defaultDrive = 0;
  int absoluteFlags = 0;
};

State& state() {
  static State s;
  return s;
}

// Longest matching prefix, so overlapping prefixes pick the most specific one.
const Prefix* findPrefix(const State& s, const char* name) {
  // With prefixes "|D|" and "|D|sub/", the name "|D|sub/a" picks the second. The result points
  // into s.prefixes, so the caller must hold the mutex for as long as it uses it.
  const Prefix* best = nullptr;
  for (const Prefix& p : s.prefixes) {
    if (std::strncmp(name, p.text.c_str(), p.text.size()) == 0 &&
        (!best || p.text.size() > best->text.size()))
      best = &p;
  }
  return best;
}

bool isAbsolute(const char* name) { return name[0] == '/'; }

// Puts exactly one '/' at the seam: "/data/" and "/a.txt" give "/data/a.txt". An empty folder
// returns the rest unchanged, leading slashes included.
std::string join(const std::string& folder, const char* rest) {
  if (folder.empty()) return rest;
  std::string out = folder;
  if (out.back() != '/') out += '/';
  while (*rest == '/') ++rest;
  out += rest;
  return out;
}

// Prefixes are tried before the absolute test, so a registered prefix that itself starts with '/'
// wins over it.
std::string resolve(const char* name) {
  if (!name) return std::string();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (const Prefix* p = findPrefix(s, name))
    return join(s.drives[p->drive].path, name + p->text.size());
  if (isAbsolute(name)) return name;
  auto it = s.drives.find(s.defaultDrive);
  return join(it == s.drives.end() ? std::string() : it->second.path, name);
}

// Taking a finished string by value means a name that points into this buffer has been read before
// the buffer changes.
const char* keep(std::string text) {
  thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

const char* drivePath(int drive) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.drives.find(drive);
  return keep(it == s.drives.end() ? std::string() : it->second.path);
}

}  // namespace

void gpath_init() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.drives.clear();
  s.prefixes.clear();
  s.defaultDrive = 0;
  s.absoluteFlags = 0;
}

void gpath_cleanup() { gpath_init(); }

void gpath_addDrivePrefix(int drive, const char* prefix) {
  if (!prefix || !*prefix) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Creates the entry if needed, so a drive known only by its prefix already exists when resolve
  // looks up its folder.
  s.drives[drive];
  for (Prefix& p : s.prefixes) {
    // Moving the existing entry keeps prefix texts unique, so findPrefix never meets a tie.
    if (p.text == prefix) {
      p.drive = drive;
      return;
    }
  }
  s.prefixes.push_back(Prefix{prefix, drive});
}

void gpath_setDriveFlags(int drive, int flags) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Drive& d = s.drives[drive];
  d.flags = flags;
}

void gpath_setAbsolutePathFlags(int flags) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.absoluteFlags = flags;
}

void gpath_setDefaultDrive(int drive) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.defaultDrive = drive;
}

int gpath_getDefaultDrive() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.defaultDrive;
}

void gpath_setDrivePath(int drive, const char* path) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Drive& d = s.drives[drive];
  d.path = path ? path : "";
}

const char* gpath_getDrivePath(int drive) { return drivePath(drive); }

// Tests in the same order as resolve, so the drive and the path of a name agree. Null counts as
// the default drive here.
int gpath_getPathDrive(const char* name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!name) return s.defaultDrive;
  if (const Prefix* p = findPrefix(s, name)) return p->drive;
  if (isAbsolute(name)) return GPATH_ABSOLUTE;
  return s.defaultDrive;
}

int gpath_getDriveFlags(int drive) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (drive == GPATH_ABSOLUTE) return s.absoluteFlags;
  auto it = s.drives.find(drive);
  return it == s.drives.end() ? 0 : it->second.flags;
}

const char* gpath_transform(const char* name) { return keep(resolve(name)); }

const char* g_pathForFile(const char* name) { return keep(resolve(name)); }

void setResourceDirectory(const char* utf8Path) {
  gpath_setDrivePath(GPATH_DRIVE_RESOURCE, utf8Path);
}
void setDocumentsDirectory(const char* utf8Path) {
  gpath_setDrivePath(GPATH_DRIVE_DOCUMENTS, utf8Path);
}
void setTemporaryDirectory(const char* utf8Path) {
  gpath_setDrivePath(GPATH_DRIVE_TEMPORARY, utf8Path);
}
const char* getResourceDirectory() { return drivePath(GPATH_DRIVE_RESOURCE); }
const char* getDocumentsDirectory() { return drivePath(GPATH_DRIVE_DOCUMENTS); }
const char* getTemporaryDirectory() { return drivePath(GPATH_DRIVE_TEMPORARY); }

// The file system keeps no state of its own beyond the drives.
void gvfs_init() {}
void gvfs_cleanup() {}
