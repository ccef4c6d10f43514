// The stored form of a registered profile's printer-side path: every byte of its UTF-8
// form as two characters, the high nibble first, each nibble added to '0' (so 10 to 15
// become ':' to '?').  The driver on the printer decodes it the same way.
#pragma once

#include <string>
#include <string_view>

#include "CoreFoundation.h"

// The characters of the bytes, twice as many.
std::string QVNibbleEncode(std::string_view bytes);
// The bytes of the characters taken in pairs, (c0 * 16 + c1 - '0') modulo 256; an odd
// last character is paired with a zero.
std::string QVNibbleDecode(std::string_view characters);

// The longest stored text that is decoded, in characters.
enum { kQVNibbleStoredMax = 1023 };

// The path a stored value names: the value must be a text of ASCII characters, at most
// kQVNibbleStoredMax of them, whose decoded bytes are UTF-8.  false (path empty) for
// anything else.
bool QVNibbleDecodeStoredPath(CFTypeRef stored, std::string* path);
