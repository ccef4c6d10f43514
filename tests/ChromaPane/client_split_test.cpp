/*
 * Checks that splitCharEvery cuts a string into pieces of at most a given number of UTF-16 units.
 * Each case lists the expected piece lengths; the loop compares them, then joins the pieces and
 * compares the result with the input, so nothing may be lost or repeated.
 */
#include <gtest/gtest.h>

#include <string>

#include "NSStringSplit.h"

namespace {

std::u16string Units(CFStringRef s) {
  std::u16string u(static_cast<size_t>(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), reinterpret_cast<UniChar*>(u.data()));
  return u;
}

TEST(SplitCharEvery, PiecesJoinToTheTextAndNeverSplitAPair) {
  const std::u16string pair = u"\U0001F600";
  const struct {
    const char* what;
    std::u16string text;
    unsigned limit;
    // With limit 3, ab, a pair and cd would be cut inside the pair, so the first piece stops at 2
    // units. The pair and c fill the second and d is left: 2, 3, 1. An empty text gives one empty
    // piece, not none.
    std::vector<size_t> lengths;
  } cases[] = {
      {"exactly the limit", std::u16string(90000, u'a'), 90000, {90000}},
      {"one past the limit", std::u16string(90001, u'a'), 90000, {90000, 1}},
      {"a multiple of the limit", std::u16string(180000, u'a'), 90000, {90000, 90000}},
      {"empty", u"", 90000, {0}},
      {"pair across the cut", u"ab" + pair + u"cd", 3, {2, 3, 1}},
      {"pair ending at the cut", u"a" + pair + u"cd", 3, {3, 2}},
      {"pair at the very end", u"abc" + pair, 4, {3, 2}},
  };
  for (const auto& c : cases) {
    CFRef<CFStringRef> s(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(c.text.data()),
                                                      static_cast<CFIndex>(c.text.size())));
    CFRef<CFArrayRef> pieces(splitCharEvery(s, c.limit));
    ASSERT_TRUE(pieces) << c.what;
    ASSERT_EQ(static_cast<size_t>(CFArrayGetCount(pieces)), c.lengths.size()) << c.what;
    std::u16string joined;
    for (CFIndex i = 0; i < CFArrayGetCount(pieces); ++i) {
      std::u16string p = Units(static_cast<CFStringRef>(CFArrayGetValueAtIndex(pieces, i)));
      EXPECT_EQ(p.size(), c.lengths[static_cast<size_t>(i)]) << c.what << " piece " << i;
      if (!p.empty()) {
        // D800 to DBFF are the first halves of pairs; a piece ending in one has been cut through a
        // pair.
        EXPECT_FALSE(p.back() >= 0xD800 && p.back() <= 0xDBFF) << c.what;
      }
      joined += p;
    }
    EXPECT_EQ(joined, c.text) << c.what;
  }
}

}  // namespace
