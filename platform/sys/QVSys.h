// Process facts and services of the host system: the installation root, the user's
// login and full name, and the system log.
#pragma once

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

// Writes the bytes to a new file in the same folder and renames it over the path, so
// that the path always holds either the old or the new whole file.  The new file
// takes the old one's permission bits, or 0666 less the file-creation mask.  When
// the folder cannot take a new file the write fails and the file stays as it was.
// 0, or -1 with errno set.
// Temporary files of the same path that an earlier writer of this user left when it was
// killed are removed first.
int QVWriteFileAtomically(const std::string& path, const void* bytes, size_t length);
