#include "PDECorePPD.h"

#include "QVPPD.h"

namespace {

CFRef<CFStringRef> Utf8OrEmpty(const char* text) {
  CFRef<CFStringRef> s(CFStringCreateWithCString(kCFAllocatorDefault, text ? text : "", kCFStringEncodingUTF8));
  return s ? s : CFRef<CFStringRef>::Retain(CFSTR(""));
}

}  // namespace

// A failed lookup leaves both outputs untouched. On success choiceTexts[i] matches choices[i],
// because a text that cannot be converted still takes its place as an empty string.
bool QVPPDOptionTexts(ppd_file_t* ppd, const char* keyword, CFRef<CFStringRef>* optionText,
                      std::vector<CFRef<CFStringRef>>* choiceTexts) {
  if (!ppd || !keyword) return false;
  ppd_option_t* option = QVPPDFindOption(ppd, keyword);
  if (!option) return false;
  if (optionText) *optionText = Utf8OrEmpty(option->text);
  if (choiceTexts) {
    choiceTexts->clear();
    for (int i = 0; i < option->num_choices; ++i) choiceTexts->push_back(Utf8OrEmpty(option->choices[i].text));
  }
  return true;
}

// Every constraint of a pass marks twice, so the option and its choice are looked up
// once here rather than once for the test and again for the mark.
void QVPPDMarkUnlessMarked(ppd_file_t* ppd, const char* option, const char* choice) {
  if (!ppd || !option || !choice) return;
  ppd_choice_t* c = QVPPDFindChoice(QVPPDFindOption(ppd, option), choice);
  if (!c) {
    QVPPDMarkChoice(ppd, option, choice);
  } else if (!c->marked) {
    QVPPDMarkFoundChoice(ppd, c);
  }
}
