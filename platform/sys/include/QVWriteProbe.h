// The write probe: may this process write the file at a path?  Leaves the process's
// file-creation mask at 002.  1 yes, 0 no.
#pragma once

#include <string>

// The probe of a file at a fixed path, of any length.
int QVWriteProbePath(const std::string& path);
// The probe of a profile-store path: one over 254 bytes answers no, and so does anything
// at the path that is not the caller's own file (QVOpenOwnFile).
int QVWriteProbe(const char* path);
