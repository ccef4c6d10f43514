// The strings-table format of localisation files: pairs "key" = "value"; with C and C++
// comments, escapes (\" \\ \' \n \t \r \a \b \f \v and \Uxxxx, a character beyond the
// first plane as two \U escapes of a surrogate pair), words without quotes for simple
// keys, and the short form "key"; whose value is the key.  Files are UTF-8 (with or
// without a byte-order mark) or UTF-16 with a byte-order mark.
#pragma once

#include <string>

#include "CoreFoundation.h"

// Parses a whole table into a new dictionary of strings (a later pair replaces an
// earlier one of the same key).  A malformed table gives nullptr and, when asked, a
// message naming the line and what is wrong; nothing of it is taken.
CFDictionaryRef QVStringsTableCreateFromData(const UInt8* bytes, CFIndex length, std::string* error);
