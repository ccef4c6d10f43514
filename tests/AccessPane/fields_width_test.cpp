// The display width: the generated table against a reading of the data file of our own,
// and the characters the printer's panel is known to show in one or two cells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QVSecurityKeyFilter.h"

using namespace qvaccess;

namespace {

CFRef<CFStringRef> U16(std::u16string s) {
  return CFRef<CFStringRef>(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.data()),
                                                        static_cast<CFIndex>(s.size())));
}

// Every code point's double-width flag as the data file gives it, with the printer's
// exceptions (Latin-1 and the euro sign in one cell).
std::vector<bool> ReadDataFile() {
  std::vector<bool> wide(0x110000, false);
  std::ifstream in(QV_WIDTH_DATA);
  std::string line;
  while (std::getline(in, line)) {
    std::string body = line.substr(0, line.find('#'));
    size_t semi = body.find(';');
    if (semi == std::string::npos) continue;
    std::string field = body.substr(0, semi);
    std::istringstream cls(body.substr(semi + 1));
    std::string c;
    cls >> c;
    if (c != "W" && c != "F" && c != "A") continue;
    size_t dots = field.find("..");
    unsigned long lo = std::stoul(field.substr(0, dots), nullptr, 16);
    unsigned long hi = dots == std::string::npos ? lo : std::stoul(field.substr(dots + 2), nullptr, 16);
    for (unsigned long p = lo; p <= hi; ++p) wide[p] = p >= 0x100 && p != 0x20AC;
  }
  return wide;
}

TEST(WidthTable, EqualsTheDataFileCodePointByCodePoint) {
  std::vector<bool> wide = ReadDataFile();
  size_t ranges = 0;
  for (UInt32 p = 0; p < wide.size(); ++p) {
    if (wide[p] && (p == 0 || !wide[p - 1])) ++ranges;
    ASSERT_EQ(wide[p], static_cast<bool>(IsDoubleWidthCodePoint(p))) << std::hex << "U+" << p;
  }
  EXPECT_EQ(169u, ranges);
  CFIndex count = 0;
  const WidthRange* table = DoubleWidthRanges(&count);
  EXPECT_EQ(169, count);
  // Merged: no two ranges touch, and they ascend.
  for (CFIndex i = 1; i < count; ++i) EXPECT_GT(table[i].first, table[i - 1].last + 1) << i;
  EXPECT_FALSE(IsDoubleWidthCodePoint(0x110000));
}

TEST(WidthTable, TextWidths) {
  struct Case {
    const char* what;
    std::u16string text;
    CFIndex width;
  } cases[] = {
      {"empty", u"", 0},
      {"ASCII", u"abc", 3},
      {"rightwards arrow (ambiguous)", u"\u2192", 2},
      {"degree sign (ambiguous Latin-1)", u"\u00B0", 1},
      {"euro sign", u"\u20AC", 1},
      {"kanji", u"\u6F22\u5B57", 4},
      {"Hangul syllable", u"\uAC00", 2},
      {"fullwidth A", u"\uFF21", 2},
      {"halfwidth katakana", u"\uFF71", 1},
      {"plane-2 ideograph counted once", u"\U00020B9F", 2},
      {"plane-1 emoji", u"\U0001F600", 1},
      {"lone high surrogate", u"a\xD800z", 3},
      {"lone low surrogate", u"\xDC00", 1},
      {"reversed pair", u"\xDC00\xD800", 2},
      {"leading U+0000", std::u16string(u"\0abc", 4), 0},
      {"U+0000 in the middle ends the text", std::u16string(u"ab\0\u6F22", 4), 2},
      {"unassigned CJK code point (wide only by default)", u"\u9FFF", 1},
      {"classed wide only by later data", u"\u231A", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.width, CFStringGetEastAsianWidth(U16(c.text).get())) << c.what;
  EXPECT_EQ(0, CFStringGetEastAsianWidth(nullptr));
}

}  // namespace
