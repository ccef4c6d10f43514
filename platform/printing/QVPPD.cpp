#include "QVPPD.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <strings.h>

#include <cstring>

namespace {

// The names libcups keeps for custom values and renames in a PPD's own choices.
bool IsCustomName(const char* name) {
  return strcasecmp(name, "Custom") == 0 || strncasecmp(name, "Custom.", 7) == 0;
}

// The option's choice for a keyword as the PPD writes it: libcups' renamed choice first,
// so that "Custom" finds the PPD's own choice and not the one libcups adds for a custom
// value; otherwise the keyword stands as given.
std::string LibcupsName(const ppd_option_t* option, const char* keyword) {
  if (option && IsCustomName(keyword)) {
    std::string renamed = std::string("_") + keyword;
    for (int i = 0; i < option->num_choices; ++i)
      if (renamed == option->choices[i].choice) return renamed;
  }
  return keyword;
}

template <typename Visit>
void EachOption(ppd_group_t* groups, int count, Visit&& visit) {
  for (int g = 0; groups && g < count; ++g) {
    for (int i = 0; groups[g].options && i < groups[g].num_options; ++i) visit(&groups[g].options[i]);
    EachOption(groups[g].subgroups, groups[g].num_subgroups, visit);
  }
}

}  // namespace

const char* QVPPDKeyword(const char* libcupsChoice) {
  if (libcupsChoice && libcupsChoice[0] == '_' && IsCustomName(libcupsChoice + 1)) return libcupsChoice + 1;
  return libcupsChoice;
}

ppd_option_t* QVPPDFindOption(ppd_file_t* ppd, const char* keyword) {
  return ppd && keyword ? ppdFindOption(ppd, keyword) : nullptr;
}

ppd_choice_t* QVPPDFindChoice(ppd_option_t* option, const char* choice) {
  return option && choice ? ppdFindChoice(option, LibcupsName(option, choice).c_str()) : nullptr;
}

ppd_choice_t* QVPPDFindMarkedChoice(ppd_file_t* ppd, const char* keyword) {
  return ppd && keyword ? ppdFindMarkedChoice(ppd, keyword) : nullptr;
}

bool QVPPDIsMarked(ppd_file_t* ppd, const char* option, const char* choice) {
  if (!ppd || !option || !choice) return false;
  std::string name = LibcupsName(QVPPDFindOption(ppd, option), choice);
  return ppdIsMarked(ppd, option, name.c_str()) != 0;
}

int QVPPDMarkChoice(ppd_file_t* ppd, const char* option, const char* choice) {
  if (!ppd || !option || !choice) return 0;
  std::string name = LibcupsName(QVPPDFindOption(ppd, option), choice);
  return ppdMarkOption(ppd, option, name.c_str());
}

int QVPPDMarkFoundChoice(ppd_file_t* ppd, const ppd_choice_t* choice) {
  if (!ppd || !choice || !choice->option) return 0;
  return ppdMarkOption(ppd, choice->option->keyword, choice->choice);
}

QVPPDMarks::State QVPPDMarks::Take(ppd_file_t* ppd) {
  State s;
  if (!ppd) return s;
  for (int i = 0; ppd->marked && i < cupsArrayCount(ppd->marked); ++i)
    s.marked.push_back(static_cast<ppd_choice_t*>(cupsArrayIndex(ppd->marked, i)));
  EachOption(ppd->groups, ppd->num_groups, [&](ppd_option_t* o) {
    s.conflicted.push_back(o->conflicted);
    for (int i = 0; o->choices && i < o->num_choices; ++i) s.choiceFlags.push_back(o->choices[i].marked);
  });
  for (int i = 0; ppd->sizes && i < ppd->num_sizes; ++i) s.sizeFlags.push_back(static_cast<char>(ppd->sizes[i].marked));
  return s;
}

QVPPDMarks::QVPPDMarks(ppd_file_t* ppd) : ppd_(ppd), saved_(Take(ppd)) {}

bool QVPPDMarks::Unchanged() const { return Take(ppd_) == saved_; }

bool QVPPDMarks::Restore() const {
  if (!ppd_) return true;
  if (ppd_->marked) {
    // The array holds the choices without owning them.  Added back in the saved order,
    // several choices of one PickMany option keep their order too: an added choice goes
    // after those of the same option.
    cupsArrayClear(ppd_->marked);
    for (ppd_choice_t* c : saved_.marked) cupsArrayAdd(ppd_->marked, c);
  }
  size_t option = 0, choice = 0;
  EachOption(ppd_->groups, ppd_->num_groups, [&](ppd_option_t* o) {
    if (option < saved_.conflicted.size()) o->conflicted = saved_.conflicted[option++];
    for (int i = 0; o->choices && i < o->num_choices && choice < saved_.choiceFlags.size(); ++i)
      o->choices[i].marked = saved_.choiceFlags[choice++];
  });
  for (int i = 0; ppd_->sizes && i < ppd_->num_sizes && static_cast<size_t>(i) < saved_.sizeFlags.size(); ++i)
    ppd_->sizes[i].marked = saved_.sizeFlags[i];
  return Unchanged();
}

bool QVPPDChoiceWouldConflict(ppd_file_t* ppd, const char* option, const char* choice) {
  if (!ppd || !option || !choice) return false;
  // The caller may be walking the options; every lookup below moves that walk's place.
  // (A full save stack refuses the save, and then nothing must be taken off it.)
  const bool walkSaved = cupsArraySave(ppd->options) != 0;
  bool conflicted = false;
  ppd_option_t* o = ppdFindOption(ppd, option);
  ppd_choice_t* c = QVPPDFindChoice(o, choice);
  // A name libcups would read as a custom value would also change the option's custom
  // parameters, which no mark records; a PPD's own choice never has such a name.
  if (c && c->choice[0] != '{' && strncasecmp(c->choice, "Custom.", 7) != 0) {
    // Marking recomputes every option's conflict flag from the marks; afterwards the
    // marks and flags are put back as they were, not re-marked, because re-marking
    // cannot take off a mark that the probe added or that a coupled option took away.
    QVPPDMarks saved(ppd);
    ppdMarkOption(ppd, o->keyword, c->choice);
    conflicted = o->conflicted != 0;
    saved.Restore();
  }
  if (walkSaved) cupsArrayRestore(ppd->options);
  return conflicted;
}
