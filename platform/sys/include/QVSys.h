// Process facts and services of the host system: the installation root, the user's
// login and full name, and the system log.
#pragma once

#include <sys/stat.h>

#include <string>

// The fixed absolute path of the system with the root of QUARVEL_ROOT in front
// (unset or empty: the path unchanged).
std::string QVRootPath(const std::string& absolutePath);

// Login name of the process's real user (getuid, getpwuid); empty when unknown.
std::string QVLoginName();
// The user's full name from the password database's comment field; the login name
// when there is none.
std::string QVFullUserName();

// The system log.  Lines also go to the capture hook when one is set, and are
// appended to the file named by QUARVEL_LOG_CAPTURE, so that tests of a separate
// process can read what it logged.
void QVSysLog(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));
typedef void (*QVSysLogHook)(int priority, const char* line);
void QVSysLogSetHook(QVSysLogHook hook);

// Files in a folder that every user may write (mode 1777).  Anyone can put a link, a
// FIFO, a folder, a huge sparse file, another file's hard link or a file of their own at
// a name of this user's before this user does, so a name there counts as the caller's
// only when what is opened at it, without following a link and without blocking, is a
// regular file that the caller owns, with one link, of at most kQVOwnFileMaxBytes.
// Everything else is refused, with a system-log line naming the path, what is there
// and its owner.  A full profile file is about half a megabyte.
enum : long long { kQVOwnFileMaxBytes = 4ll * 1024 * 1024 };

// A descriptor of the folder that holds the path, and the path's last component.
// -1 with errno set when the folder does not open or the path names no file in one.
int QVOpenFolderOf(const std::string& path, std::string* name);
// The file at the path opened for reading, when it counts as the caller's (above);
// st receives its status.  -1 with errno set otherwise: ENOENT when nothing is there
// (not logged), else EPERM (another's, a link, not a regular file, more than one link)
// or EFBIG (over the bound), logged.
int QVOpenOwnFile(const std::string& path, struct stat* st);
int QVOpenOwnFileAt(int folder, const std::string& name, const std::string& path, struct stat* st);
// Whether what is at the name may be replaced (renamed over) or removed by the caller:
// 0 when nothing is there (missing set) or the entry is the caller's own (st set);
// else -1 with errno EPERM, logged.  Nothing is opened and no link is followed.
int QVCheckOwnEntryAt(int folder, const std::string& name, const std::string& path, struct stat* st, bool* missing);
// All the bytes of a file opened by QVOpenOwnFile, at most the bound: false (out
// emptied) when a read fails or the file has grown past the bound.
bool QVReadOwnFile(int fd, std::string* out);
// Logs the refusal of what is at a path, with its kind and owner.
void QVLogRefusedEntry(const std::string& path, const struct stat& st, const char* why);

// Writes the bytes to a new file in the same folder and renames it over the path, so
// that the path always holds either the old or the new whole file.  The new file
// takes the old one's permission bits, or 0666 less the file-creation mask.  When
// the folder cannot take a new file the write fails and the file stays as it was.
// Anything at the path that is not the caller's own file (see above) is left alone
// and the write fails.  The new file reaches the disk before the rename, and the
// rename before the call returns.  0, or -1 with errno set.
// Temporary files of the same path that an earlier writer of this user left when it was
// killed are removed first.
int QVWriteFileAtomically(const std::string& path, const void* bytes, size_t length);
