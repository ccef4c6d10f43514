/*
 * Opens a fixture PPD through libcups and lets a test change it in memory, so that odd encodings,
 * texts and defaults need no file of their own. Changes are written straight into the libcups
 * structure, which the destructor closes after undoing the one pointer replacement.
 */
#include "core_FixturePPD.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstring>

FixturePPD::FixturePPD(bool markDefaults) {
  ppd_ = ppdOpenFile(QV_TEST_DATA_DIR "/ZPX540-1.ppd");
  if (!ppd_) {
    ADD_FAILURE() << "cannot open the fixture PPD";
    return;
  }
  if (markDefaults) ppdMarkDefaults(ppd_);
}

FixturePPD::~FixturePPD() {
  if (!ppd_) return;
  // libcups frees the value it made itself.
  if (replaced_) ppd_->lang_encoding = savedEncoding_;
  ppdClose(ppd_);
}

const char* FixturePPD::LanguageEncoding() const { return ppd_ ? ppd_->lang_encoding : nullptr; }

void FixturePPD::SetLanguageEncoding(const char* name) {
  // Only the first call saves the pointer; a second one would otherwise save our own buffer and
  // lose the value libcups has to free.
  if (!replaced_) {
    savedEncoding_ = ppd_->lang_encoding;
    replaced_ = true;
  }
  if (name) {
    encoding_ = name;
    ppd_->lang_encoding = encoding_.data();
  } else {
    ppd_->lang_encoding = nullptr;
  }
}

void FixturePPD::SetChoiceText(const char* option, int index, const char* bytes) {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  ASSERT_NE(o, nullptr) << option;
  ASSERT_LT(index, o->num_choices);
  // Strictly less leaves room for the terminating zero that strcpy writes.
  ASSERT_LT(std::strlen(bytes), sizeof o->choices[index].text);
  std::strcpy(o->choices[index].text, bytes);
}

void FixturePPD::SetDefaultChoice(const char* option, const char* choice) {
  ppd_option_t* o = ppdFindOption(ppd_, option);
  ASSERT_NE(o, nullptr) << option;
  ASSERT_LT(std::strlen(choice), sizeof o->defchoice);
  std::strcpy(o->defchoice, choice);
}

void FixturePPD::Mark(const char* option, const char* choice) {
  // ppdMarkOption ignores an unknown choice without a word, so the choice is looked up first.
  ASSERT_NE(ppdFindChoice(ppdFindOption(ppd_, option), choice), nullptr) << option << " " << choice;
  ppdMarkOption(ppd_, option, choice);
}

std::vector<std::string> FixturePPD::Marks() const {
  std::vector<std::string> marks;
  for (int g = 0; g < ppd_->num_groups; ++g) {
    ppd_group_t* group = &ppd_->groups[g];
    for (int i = 0; i < group->num_options; ++i) {
      ppd_option_t* o = &group->options[i];
      // An option marked A yields both key=A and key flag A, one entry from the libcups lookup and
      // one from the flag itself, so a disagreement between them shows in the list.
      if (ppd_choice_t* c = ppdFindMarkedChoice(ppd_, o->keyword)) marks.push_back(std::string(o->keyword) + "=" + c->choice);
      for (int k = 0; k < o->num_choices; ++k)
        if (o->choices[k].marked) marks.push_back(std::string(o->keyword) + " flag " + o->choices[k].choice);
    }
  }
  return marks;
}
