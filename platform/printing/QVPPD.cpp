#include "QVPPD.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cstring>

ppd_option_t* QVPPDFindOption(ppd_file_t* ppd, const char* keyword) {
  return ppd && keyword ? ppdFindOption(ppd, keyword) : nullptr;
}

ppd_choice_t* QVPPDFindChoice(ppd_option_t* option, const char* choice) {
  return option && choice ? ppdFindChoice(option, choice) : nullptr;
}

ppd_choice_t* QVPPDFindMarkedChoice(ppd_file_t* ppd, const char* keyword) {
  return ppd && keyword ? ppdFindMarkedChoice(ppd, keyword) : nullptr;
}

bool QVPPDIsMarked(ppd_file_t* ppd, const char* option, const char* choice) {
  return ppd && option && choice && ppdIsMarked(ppd, option, choice) != 0;
}

int QVPPDMarkChoice(ppd_file_t* ppd, const char* option, const char* choice) {
  return ppd && option && choice ? ppdMarkOption(ppd, option, choice) : 0;
}

namespace {

template <typename Visit>
void EachOption(ppd_group_t* groups, int count, Visit&& visit) {
  for (int g = 0; groups && g < count; ++g) {
    for (int i = 0; groups[g].options && i < groups[g].num_options; ++i) visit(&groups[g].options[i]);
    EachOption(groups[g].subgroups, groups[g].num_subgroups, visit);
  }
}

std::optional<std::string> MarkedChoice(ppd_file_t* ppd, const ppd_option_t* option) {
  const ppd_choice_t* c = ppdFindMarkedChoice(ppd, option->keyword);
  return c ? std::optional<std::string>(c->choice) : std::nullopt;
}

// The options whose marking takes a mark off this one.
std::vector<const char*> Unmarkers(const char* keyword) {
  if (std::strcmp(keyword, "PageSize") == 0) return {"PageRegion"};
  if (std::strcmp(keyword, "PageRegion") == 0) return {"PageSize"};
  if (std::strcmp(keyword, "InputSlot") == 0) return {"ManualFeed"};
  if (std::strcmp(keyword, "ManualFeed") == 0) return {"InputSlot"};
  return {};
}

bool Paired(const ppd_file_t* ppd, const char* a, const char* b) {
  for (int i = 0; ppd->consts && i < ppd->num_consts; ++i) {
    const ppd_const_t& c = ppd->consts[i];
    if ((std::strcmp(c.option1, a) == 0 && std::strcmp(c.option2, b) == 0) ||
        (std::strcmp(c.option1, b) == 0 && std::strcmp(c.option2, a) == 0))
      return true;
  }
  return false;
}

}  // namespace

QVPPDMarks::QVPPDMarks(ppd_file_t* ppd) : ppd_(ppd) {
  if (!ppd_) return;
  EachOption(ppd_->groups, ppd_->num_groups, [&](ppd_option_t* o) { marks_.push_back({o, MarkedChoice(ppd_, o)}); });
}

bool QVPPDMarks::Unchanged() const {
  for (const Mark& m : marks_)
    if (MarkedChoice(ppd_, m.option) != m.choice) return false;
  return true;
}

bool QVPPDMarks::Restore() const {
  // Each round re-marks what differs; a coupled pair settles within two rounds, since a
  // mark can only take the mark off its partner.
  for (int round = 0; round < 3 && !Unchanged(); ++round) {
    for (const Mark& m : marks_) {
      if (MarkedChoice(ppd_, m.option) == m.choice) continue;
      if (m.choice) {
        ppdMarkOption(ppd_, m.option->keyword, m.choice->c_str());
        continue;
      }
      // libcups has no public unmark: marking a coupled option again with its own saved
      // choice takes this one's mark off.
      for (const char* other : Unmarkers(m.option->keyword)) {
        std::optional<std::string> saved;
        for (const Mark& n : marks_)
          if (std::strcmp(n.option->keyword, other) == 0) saved = n.choice;
        if (saved) ppdMarkOption(ppd_, other, saved->c_str());
      }
    }
  }
  return Unchanged();
}

bool QVPPDChoiceWouldConflict(ppd_file_t* ppd, const char* option, const char* choice) {
  ppd_option_t* o = QVPPDFindOption(ppd, option);
  if (!o || !choice) return false;
  if (ppdIsMarked(ppd, option, choice)) return o->conflicted != 0;
  // Marking recomputes every option's conflict flag, and the marks can be put back
  // through the public calls when the option had a mark, or a coupled option has one
  // whose marking takes the probed mark off again.  Never for a PickMany option: libcups
  // adds the probed mark beside the option's others, and no public call takes one off.
  bool restorable = ppdFindMarkedChoice(ppd, option) != nullptr;
  for (const char* other : Unmarkers(option)) restorable = restorable || ppdFindMarkedChoice(ppd, other);
  restorable = restorable && o->ui != PPD_UI_PICKMANY;
  if (restorable) {
    QVPPDMarks saved(ppd);
    ppdMarkOption(ppd, option, choice);
    bool conflicted = o->conflicted != 0;
    if (saved.Restore()) return conflicted;
  }
  // An option without any mark would keep the probed one, so libcups is asked what would
  // conflict instead.  It names every option of an active constraint but the probed one,
  // those of conflicts that were there before too, and takes PageRegion for PageSize: a
  // conflict of the probed choice shows as an option that is not in conflict now and
  // that a constraint of the PPD pairs with the probed option.
  ppdConflicts(ppd);
  cups_option_t* named = nullptr;
  int n = cupsGetConflicts(ppd, option, choice, &named);
  bool conflicted = false;
  for (int i = 0; i < n && !conflicted; ++i) {
    ppd_option_t* other = ppdFindOption(ppd, named[i].name);
    conflicted = other && !other->conflicted && Paired(ppd, option, named[i].name);
  }
  cupsFreeOptions(n, named);
  return conflicted;
}
