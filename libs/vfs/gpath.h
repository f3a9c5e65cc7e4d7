// Drives and path resolution of the virtual file system.
//
// A name that starts with a drive's prefix ("|R|x.png") belongs to that drive
// and resolves to the drive's folder plus the rest of the name. An absolute name
// ("/tmp/a.txt") is taken as it is. Every other name, including text that only
// looks like a prefix of an unknown drive ("|X|a.txt"), belongs to the default
// drive and is appended to its folder unchanged. A drive without a folder
// leaves its names relative to the current directory.
#pragma once

// The drive value of absolute names; its flags are the absolute-path flags.
#define GPATH_ABSOLUTE (-1)
// Returned for a drive that has never been given prefixes, flags or a folder.
#define GPATH_NO_DRIVE (-2)

// Drive flag bits, as the texture and sound caches read them.
#define GPATH_FLAG_NAME_KEY 1   // contents never change: cache by name
#define GPATH_FLAG_WRITABLE 2   // a drive the project writes to
#define GPATH_FLAG_MTIME_KEY 4  // cache by name plus modification time

// Drives the player sets up.
#define GPATH_DRIVE_RESOURCE 0
#define GPATH_DRIVE_DOCUMENTS 1
#define GPATH_DRIVE_TEMPORARY 2

void gpath_init();
void gpath_cleanup();

// Adds a prefix to a drive (a drive may have several). A prefix already owned
// by another drive moves to this one. Empty or null prefixes are ignored.
void gpath_addDrivePrefix(int drive, const char* prefix);
void gpath_setDriveFlags(int drive, int flags);
void gpath_setAbsolutePathFlags(int flags);
void gpath_setDefaultDrive(int drive);
int gpath_getDefaultDrive();

// Folder behind a drive (UTF-8). A trailing '/' is optional.
void gpath_setDrivePath(int drive, const char* path);
const char* gpath_getDrivePath(int drive);  // "" when unset

// Drive of a name: the drive whose prefix it starts with, GPATH_ABSOLUTE for
// an absolute name, else the default drive.
int gpath_getPathDrive(const char* name);
// Flags of a drive; GPATH_ABSOLUTE gives the absolute-path flags; 0 for an
// unknown drive.
int gpath_getDriveFlags(int drive);

// Host path of a name. The result lives in a per-thread buffer that the next
// call on the same thread overwrites; copy it to keep it. Null gives "".
const char* gpath_transform(const char* name);
const char* g_pathForFile(const char* name);

// Folders of drives 0, 1 and 2. The getters (and gpath_getDrivePath) share the
// per-thread buffer of gpath_transform.
void setResourceDirectory(const char* utf8Path);
void setDocumentsDirectory(const char* utf8Path);
void setTemporaryDirectory(const char* utf8Path);
const char* getResourceDirectory();
const char* getDocumentsDirectory();
const char* getTemporaryDirectory();

// File-system module start and stop.
void gvfs_init();
void gvfs_cleanup();
