// The host's script of user steps: words, quotes, comments, and the refusals.
#include <gtest/gtest.h>

#include "HostScript.h"

namespace {

// Each row is parsed as a script of one line, so exactly one step must come out and its origin
// must be s:1. The numbers and the orientation that a paper step also yields are left to the next
// test.
TEST(HostScript, ReadsEveryStepWithItsWords) {
  struct Case {
    const char* line;
    HostStep::Kind kind;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"show \"Color Options\"", HostStep::kShow, {"Color Options"}},
      {"choose QuickColorPopup Custom", HostStep::kChoose, {"QuickColorPopup", "Custom"}},
      {"toggle\tColorAsGrayCheckBox", HostStep::kToggle, {"ColorAsGrayCheckBox"}},
      {"type UserNameEditText \"Yamada \\\"Taro\\\" \\\\ 山田\"", HostStep::kType,
       {"UserNameEditText", "Yamada \"Taro\" \\ 山田"}},
      {"type SecurePasswordEditText \"\"", HostStep::kType, {"SecurePasswordEditText", ""}},
      {"press GoToAdvancedOptionsButton   # opens the advanced view", HostStep::kPress, {"GoToAdvancedOptionsButton"}},
      {"alert OK", HostStep::kAlert, {"OK"}},
      {"open \"/tmp/my profiles/a.icc\"", HostStep::kOpen, {"/tmp/my profiles/a.icc"}},
      {"open-cancel", HostStep::kOpenCancel, {}},
      {"ppd QVEconoMode True", HostStep::kPPD, {"QVEconoMode", "True"}},
      {"paper A4 595 842", HostStep::kPaper, {"A4", "595", "842"}},
      {"scale-to-paper Letter 612 792", HostStep::kScaleToPaper, {"Letter", "612", "792"}},
      {"print", HostStep::kPrint, {}},
      {"cancel\r", HostStep::kCancel, {}},
      {"show a#b", HostStep::kShow, {"a#b"}},
      {"select-row ProfileTable 0", HostStep::kSelectRow, {"ProfileTable", "0"}},
      {"select-row ProfileTable \"my profile.icc\"", HostStep::kSelectRow, {"ProfileTable", "my profile.icc"}},
      {"toggle-cell ProfileTable new.icc inmenu", HostStep::kToggleCell, {"ProfileTable", "new.icc", "inmenu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<HostStep> steps;
    std::string error;
    // These assertions come first because steps[0] is read below them. A failed one leaves the
    // whole test, so the rows after it are not tried.
    ASSERT_TRUE(QVParseHostScript(c.line, "s", &steps, &error)) << error;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, c.kind);
    EXPECT_EQ(steps[0].args, c.args);
    EXPECT_EQ(steps[0].origin, "s:1");
  }
}

TEST(HostScript, PaperSizesAndOrientations) {
  std::vector<HostStep> steps;
  std::string error;
  ASSERT_TRUE(QVParseHostScript("paper Custom 595.28 841.89\n"
                                "paper A4 595 842 reverse-landscape\n"
                                "scale-to-paper A5 420 595\n",
                                "s", &steps, &error))
      << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_DOUBLE_EQ(steps[0].width, 595.28);
  EXPECT_DOUBLE_EQ(steps[0].height, 841.89);
  // A paper line without an orientation word gets 1, and reverse-landscape gives 4.
  EXPECT_EQ(steps[0].orientation, 1);
  EXPECT_EQ(steps[1].orientation, 4);
  EXPECT_DOUBLE_EQ(steps[2].width, 420);
}

TEST(HostScript, KeepsOrderSkipsBlankLinesAndCountsLines) {
  std::vector<HostStep> steps;
  std::string error;
  ASSERT_TRUE(QVParseHostScript("# comment\r\n\r\ntoggle A\r\n   \n  press B\nprint", "f.txt", &steps, &error));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].origin, "f.txt:3");
  EXPECT_EQ(steps[0].text, "toggle A");
  EXPECT_EQ(steps[1].origin, "f.txt:5");
  EXPECT_EQ(steps[2].kind, HostStep::kPrint);
  EXPECT_EQ(steps[2].origin, "f.txt:6");
}

TEST(HostScript, AByteOrderMarkBeforeTheFirstStepIsNoPartOfIt) {
  std::vector<HostStep> steps;
  std::string error;
  // A \x escape takes in as many hex digits as follow it. It ends here because the s of show is
  // none; a step beginning with a letter from a to f, such as choose, would need the literal split
  // after \xBF.
  ASSERT_TRUE(QVParseHostScript("\xEF\xBB\xBFshow Security\nprint\n", "f.txt", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].kind, HostStep::kShow);
  EXPECT_EQ(steps[0].text, "show Security");
  EXPECT_EQ(steps[0].origin, "f.txt:1");
  // Only at the very start: elsewhere it is a character of the line like any other.
  EXPECT_FALSE(QVParseHostScript("print\n\xEF\xBB\xBFprint\n", "f.txt", &steps, &error));
  EXPECT_NE(error.find("f.txt:2: unknown step"), std::string::npos) << error;
}

TEST(HostScript, RefusesMalformedStepsWithTheirLineAndTakesNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A size must be a number to the end of its word, so 595pt fails, and 0, -595 and nan are
  // refused as well. Step names are matched by case: Print is unknown while print is a step.
  const Case cases[] = {
      {"toggle A\nfrobnicate\n", "s:2: unknown step \"frobnicate\""},
      {"toggle\n", "s:1: the step is written toggle CONTROL"},
      {"toggle A B\n", "s:1: the step is written toggle CONTROL"},
      {"print now\n", "s:1: the step is written print"},
      {"choose Popup\n", "the step is written choose CONTROL ITEM"},
      {"paper A4 595\n", "the step is written paper NAME WIDTH HEIGHT [ORIENTATION]"},
      {"paper A4 0 842\n", "the width and height are positive numbers of points"},
      {"paper A4 -595 842\n", "positive numbers"},
      {"paper A4 595pt 842\n", "positive numbers"},
      {"paper A4 nan 842\n", "positive numbers"},
      {"paper A4 595 842 sideways\n", "the orientation is portrait, landscape"},
      {"\n\ntype Field \"open\n", "s:3: a quote is never closed"},
      {"type Field \"a\\nb\"\n", "a backslash in quotes must come before"},
      {"type Field \"a\"b\n", "a closing quote must end its word"},
      {"type Field a\"b\"\n", "a quote inside a word"},
      {"Print\n", "unknown step \"Print\""},
      {"select-row ProfileTable\n", "the step is written select-row TABLE ROW"},
      {"toggle-cell ProfileTable 0\n", "the step is written toggle-cell TABLE ROW COLUMN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<HostStep> steps;
    std::string error;
    EXPECT_FALSE(QVParseHostScript(c.text, "s", &steps, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(steps.empty());
  }
}

}  // namespace
