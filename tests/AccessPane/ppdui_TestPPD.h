// A small PPD of a test's own: written into a fresh temporary folder, opened with
// libcups, and closed with the object.  The in-memory edits cover what libcups will
// not leave as a file states it (it rewrites the language encoding to "UTF-8" and
// fills an empty option text from the keyword).
#pragma once

#include <string>

typedef struct ppd_file_s ppd_file_t;

class TestPPD {
 public:
  // body: the PPD's lines after the "*PPD-Adobe" line.
  explicit TestPPD(const std::string& body);
  ~TestPPD();
  TestPPD(const TestPPD&) = delete;
  TestPPD& operator=(const TestPPD&) = delete;

  ppd_file_t* get() const { return ppd_; }
  // ppdMarkOption; false when the PPD reports a conflict or nothing was marked.
  bool Mark(const char* option, const char* choice);
  // Replaces the language-encoding value (none for nullptr) until the PPD is closed.
  void SetLanguageEncoding(const char* name);
  void SetOptionText(const char* option, const char* text);
  void SetChoiceText(const char* option, int index, const char* text);
  // Claims another choice count for the option until the PPD is closed (for counts that
  // no test can afford to write out).
  void SetChoiceCount(const char* option, int count);
  int SizeCount() const;
  int ChoiceCount(const char* option) const;

 private:
  ppd_file_t* ppd_ = nullptr;
  char* savedEncoding_ = nullptr;
  bool encodingReplaced_ = false;
  std::string encoding_;
  void* countedOption_ = nullptr;
  int savedCount_ = 0;
};
