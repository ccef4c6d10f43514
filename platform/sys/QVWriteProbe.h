// The write probe: may this process write the file at a path?  Leaves the process's
// file-creation mask at 002.  1 yes, 0 no.  A path over 254 bytes answers no.
#pragma once
int QVWriteProbe(const char* path);
