// The files a user names on the host's command line (script, print settings, PPD): opened
// without blocking, so that a FIFO with no writer or a device fails at once instead of
// holding the dialog up, and taken only when they are regular files.
#pragma once

#include <string>

#include "QVFileDescriptor.h"

// false, with one line naming the file and why (what: "the script", "the PPD", …), when
// the path cannot be opened or is no regular file.
bool QVHostOpenFile(const std::string& path, const std::string& what, QVFileDescriptor* fd, std::string* why);
// The whole file, on the same terms.
bool QVHostReadFile(const std::string& path, const std::string& what, std::string* bytes, std::string* why);
