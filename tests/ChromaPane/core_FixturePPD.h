// The printer's fixture PPD (tests/data/ZPX540-1.ppd) opened with libcups for one test,
// with the defaults marked as the print dialog marks them or with nothing marked, and
// closed with the object.  libcups hands every PPD's texts over in UTF-8 and reports the
// language encoding "UTF-8"; the edits below stand in for PPDs that say otherwise.
#pragma once

#include <string>
#include <vector>

struct ppd_file_s;

class FixturePPD {
 public:
  explicit FixturePPD(bool markDefaults = true);
  ~FixturePPD();
  FixturePPD(const FixturePPD&) = delete;
  FixturePPD& operator=(const FixturePPD&) = delete;

  ppd_file_s* get() const { return ppd_; }
  const char* LanguageEncoding() const;
  // Replaces the language-encoding value (none for nullptr) until the PPD is closed.
  void SetLanguageEncoding(const char* name);
  // Writes the bytes as the text of the option's choice at the index.
  void SetChoiceText(const char* option, int index, const char* bytes);
  void SetDefaultChoice(const char* option, const char* choice);
  void Mark(const char* option, const char* choice);
  // "option=choice" for every option with a marked choice, in the PPD's order, and the
  // marked flags of every choice: the whole of the PPD's marks.
  std::vector<std::string> Marks() const;

 private:
  ppd_file_s* ppd_ = nullptr;
  char* savedEncoding_ = nullptr;
  bool replaced_ = false;
  std::string encoding_;
};
