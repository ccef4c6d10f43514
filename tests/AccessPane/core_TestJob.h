// A print job as the print dialog hands it to the security pane: a print session whose
// data carries the test's PPD, a current printer, print settings and a page format on a
// paper, all reached through a callback object that counts how often it was asked.
#pragma once

#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "PDECoreRecords.h"
#include "PDEPlugIn.h"

typedef struct ppd_file_s ppd_file_t;

std::string Text(CFTypeRef s);
CFRef<CFStringRef> Str(const char* utf8);

class TestCallback : public PDEPluginCallback {
 public:
  ppd_file_s* ppdFile() override { return ppd; }
  PMPrintSettings printSettings() override {
    ++settingsAsked;
    return settings;
  }
  PMPrintSession printSession() override {
    ++sessionAsked;
    return session;
  }
  PMPageFormat pageFormat() override { return format; }
  ppd_file_s* ppd = nullptr;
  PMPrintSession session = nullptr;
  PMPrintSettings settings = nullptr;
  PMPageFormat format = nullptr;
  int sessionAsked = 0;
  int settingsAsked = 0;
};

class TestJob {
 public:
  // printer: the current printer's identifier (none: no current printer).
  explicit TestJob(ppd_file_t* ppd, const char* printer = "Queue_1");
  ~TestJob();
  TestJob(const TestJob&) = delete;
  TestJob& operator=(const TestJob&) = delete;

  // A new page format on a paper of that name and size (none: a page format without
  // paper), in the orientation.
  void SetPaper(const char* name, double width, double height, PMOrientation orientation = kPMPortrait);
  // The session's PPD data removed: no PPD handle for the pane.
  void DropPPD();
  CFTypeRef Top(CFStringRef key) const;
  void SetTop(CFStringRef key, CFTypeRef value);
  // The model dictionary's entry, read straight from the print settings.
  CFTypeRef Model(CFStringRef key) const;
  void SetModel(CFStringRef key, CFTypeRef value);

  TestCallback callback;
  PDECoreSession session{};
};

// The keyword of the option's marked choice, "" when none is marked.
std::string MarkedChoice(ppd_file_t* ppd, const char* option);
// Puts the choice among the marked ones as it stands, without what marking it would
// change elsewhere (libcups unmarks related options when a choice is marked).
void ForceMarked(ppd_file_t* ppd, const char* option, const char* choice);

// System-log lines while the object lives.
class TestLog {
 public:
  TestLog();
  ~TestLog();
  static std::vector<std::string>& Lines();
};
