// A plug-in bundle's nib loads into real controls and the bundle's own view class, and the
// print-dialog host's script acts on them as the user would.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PDEHost.h"

namespace {

// Each test runs one script through a fresh print-dialog host, then examines the exit status and
// the two captured streams. RunScript opens the host on the test PPD, loads the pane bundle,
// parses the script into steps and runs them. Its setup checks are EXPECTs, so a failed one is
// reported but the run still goes on. The tests then search the output for the settings that the
// panel's actions wrote, or the error text for the reason a step was refused.
struct Session {
  int status = -1;
  std::string out, err;
};

Session RunScript(const std::string& script) {
  std::ostringstream out, err;
  Session s;
  {
    // The host is given both streams, so it is destroyed at the end of this block, before their
    // text is copied; whatever it writes on the way out is included.
    PDEHost host(out, err);
    PDEHostOptions options;
    options.ppdPath = QV_TEST_PPD;
    options.printerID = "Queue_1";
    EXPECT_TRUE(host.Open(options)) << err.str();
    EXPECT_TRUE(host.LoadBundle(QV_TEST_PANE_BUNDLE)) << err.str();
    std::vector<HostStep> steps;
    std::string why;
    EXPECT_TRUE(QVParseHostScript(script, "test", &steps, &why)) << why;
    s.status = host.Run(steps);
  }
  s.out = out.str();
  s.err = err.str();
  return s;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PaneFromANib, TheScriptedUserChoosesTogglesAndTypes) {
  Session s = RunScript("choose Mode Photo\ntoggle Econo\ntype Name \"Jo Doe\"\nprint\n");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(Has(s.out, "<key>com.quarvel.test.pane.Mode</key>\n\t<string>Photo</string>")) << s.out;
  EXPECT_TRUE(Has(s.out, "<key>com.quarvel.test.pane.Econo</key>\n\t<string>True</string>")) << s.out;
  EXPECT_TRUE(Has(s.out, "<key>com.quarvel.test.pane.Name</key>\n\t<string>Jo Doe</string>")) << s.out;
  EXPECT_TRUE(Has(s.out, "Job printed.")) << s.out;
}

TEST(PaneFromANib, TheBundlesOwnFieldClassTakesItsSettingFromTheNib) {
  // The typed name has 11 characters and 6 come back, so the nib's limit has replaced the field's
  // default of 255.
  Session s = RunScript("type Name \"Johanna Doe\"\nprint\n");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(Has(s.out, "<key>com.quarvel.test.pane.Name</key>\n\t<string>Johann</string>")) << s.out;
}

TEST(PaneFromANib, StepsNoUserCouldTakeEndTheSession) {
  struct Case {
    const char* script;
    const char* reason;
  } cases[] = {
      {"press Locked\n", "disabled"},
      {"toggle Nowhere\n", "no control is named Nowhere"},
      {"choose Mode Poster\n", "no item Poster"},
      {"type Econo x\n", "no text field"},
  };
  // A refused step ends its run with status 1, so every case needs a session of its own.
  for (const Case& c : cases) {
    Session s = RunScript(c.script);
    EXPECT_EQ(s.status, 1) << c.script;
    EXPECT_TRUE(Has(s.err, c.reason)) << s.err;
    EXPECT_FALSE(Has(s.out, "Job printed.")) << c.script;
  }
}

}  // namespace
