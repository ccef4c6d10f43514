// The one reading of UTF-8 text, for every layer that takes text in: the strict form
// (no overlong forms, no surrogate halves, nothing past U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>

// Why a byte sequence is no UTF-8 character.
enum class QVUTF8Fault {
  kNone,
  kNoLead,         // the byte starts no sequence
  kCutOff,         // the text ends inside the sequence
  kBrokenSequence, // a byte that should continue the sequence does not
  kInvalid,        // an overlong form, a surrogate half or a value past U+10FFFF
};

// Reads p[*at, n) and hands each character's code point to put.  kNone at the end of
// the text; else the first fault, with *at at the first byte of its sequence.
template <class Put>
QVUTF8Fault QVDecodeUTF8(const unsigned char* p, size_t n, size_t* at, Put&& put) {
  size_t i = *at;
  QVUTF8Fault fault = QVUTF8Fault::kNone;
  while (i < n) {
    uint32_t c = p[i];
    if (c < 0x80) {
      put(c);
      ++i;
      continue;
    }
    size_t extra;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, c &= 0x07;
    } else {
      fault = QVUTF8Fault::kNoLead;
      break;
    }
    if (n - i <= extra) {
      fault = QVUTF8Fault::kCutOff;
      break;
    }
    size_t k = 1;
    for (; k <= extra && (p[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    if (k <= extra) {
      fault = QVUTF8Fault::kBrokenSequence;
      break;
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      fault = QVUTF8Fault::kInvalid;
      break;
    }
    put(c);
    i += extra + 1;
  }
  *at = i;
  return fault;
}

// Whether p[0, n) is UTF-8 text.
inline bool QVIsUTF8(const void* p, size_t n) {
  size_t at = 0;
  return QVDecodeUTF8(static_cast<const unsigned char*>(p), n, &at, [](uint32_t) {}) == QVUTF8Fault::kNone;
}
