/*
 * Builds a throwaway PPD on disk, lets libcups parse it, and then edits the parsed structure in
 * memory. The edits to the encoding and a choice count are remembered so that the destructor can
 * undo them before ppdClose.
 */
#include "ppdui_TestPPD.h"

#include <cups/ppd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

TestPPD::TestPPD(const std::string& body) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/ppdui-XXXXXX";
  // mkdtemp fills in the X's in place, so dirTemplate names the real folder from here on.
  if (!mkdtemp(dirTemplate.data())) throw std::runtime_error("mkdtemp");
  const std::string path = dirTemplate + "/test.ppd";
  const std::string text = "*PPD-Adobe: \"4.3\"\n" + body;
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ppd_ = ppdOpenFile(path.c_str());
  }
  // Cleanup comes before the throw because the destructor doesn't run when a constructor throws.
  unlink(path.c_str());
  rmdir(dirTemplate.c_str());
  if (!ppd_) throw std::runtime_error("ppdOpenFile");
}

TestPPD::~TestPPD() {
  // lang_encoding may point into encoding_, which std::string owns, so libcups must get its own
  // pointer back before it frees the structure.
  if (encodingReplaced_) ppd_->lang_encoding = savedEncoding_;
  if (countedOption_) static_cast<ppd_option_t*>(countedOption_)->num_choices = savedCount_;
  ppdClose(ppd_);
}

bool TestPPD::Mark(const char* option, const char* choice) {
  ppdMarkOption(ppd_, option, choice);
  ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, option);
  return marked && std::strcmp(marked->choice, choice) == 0;
}

void TestPPD::SetLanguageEncoding(const char* name) {
  // Only the first call saves the pointer; a later one would save our own buffer.
  if (!encodingReplaced_) {
    savedEncoding_ = ppd_->lang_encoding;
    encodingReplaced_ = true;
  }
  if (name) {
    encoding_ = name;
    ppd_->lang_encoding = encoding_.data();
  } else {
    ppd_->lang_encoding = nullptr;
  }
}

void TestPPD::SetOptionText(const char* option, const char* text) {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  if (!o) throw std::runtime_error("no such option");
  std::snprintf(o->text, sizeof o->text, "%s", text);
}

void TestPPD::SetChoiceText(const char* option, int index, const char* text) {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  if (!o || index < 0 || index >= o->num_choices) throw std::runtime_error("no such choice");
  std::snprintf(o->choices[index].text, sizeof o->choices[index].text, "%s", text);
}

// Only the number changes, not the choices array, so entries past the saved count have no storage.
void TestPPD::SetChoiceCount(const char* option, int count) {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  if (!o || countedOption_) throw std::runtime_error("no such option");
  countedOption_ = o;
  savedCount_ = o->num_choices;
  o->num_choices = count;
}

int TestPPD::SizeCount() const { return ppd_->num_sizes; }

int TestPPD::ChoiceCount(const char* option) const {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  return o ? o->num_choices : -1;
}
