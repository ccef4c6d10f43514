// What the conflict probe is measured against: the PPD opened afresh, the same marks
// replayed with libcups' own calls, the probed choice marked, the option's conflict flag
// read.  Nothing is put back, so nothing of the helper under test takes part.
#pragma once

#include <cups/ppd.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace ppdref {

struct Mark {
  std::string option, choice;  // libcups' names
};

// The marks a PPD is brought to: the defaults or none, then these in order.
struct MarkState {
  std::string name;
  bool defaults = true;
  std::vector<Mark> marks;
};

class Opened {
 public:
  Opened(const std::string& path, const MarkState& state) : ppd_(ppdOpenFile(path.c_str())) {
    if (!ppd_) return;
    if (state.defaults) ppdMarkDefaults(ppd_);
    for (const Mark& m : state.marks) ppdMarkOption(ppd_, m.option.c_str(), m.choice.c_str());
  }
  ~Opened() {
    if (ppd_) ppdClose(ppd_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ppd_file_t* get() const { return ppd_; }

 private:
  ppd_file_t* ppd_;
};

inline bool MarkedAnswer(const std::string& path, const MarkState& state, const char* option, const char* choice) {
  Opened fresh(path, state);
  if (!fresh.get()) return false;
  ppdMarkOption(fresh.get(), option, choice);
  ppd_option_t* o = ppdFindOption(fresh.get(), option);
  return o && o->conflicted;
}

template <typename Visit>
void EachOption(ppd_group_t* groups, int count, Visit&& visit) {
  for (int g = 0; groups && g < count; ++g) {
    for (int i = 0; groups[g].options && i < groups[g].num_options; ++i) visit(&groups[g].options[i]);
    EachOption(groups[g].subgroups, groups[g].num_subgroups, visit);
  }
}

inline std::vector<ppd_option_t*> Options(ppd_file_t* ppd) {
  std::vector<ppd_option_t*> out;
  EachOption(ppd->groups, ppd->num_groups, [&](ppd_option_t* o) { out.push_back(o); });
  return out;
}

// Every mark libcups keeps, as text: the marked array in its order (a PickMany option
// may be there more than once), every choice's and page size's flag, every option's
// conflict flag.
inline std::string Marks(ppd_file_t* ppd) {
  std::string out = "marked:";
  for (int i = 0; i < cupsArrayCount(ppd->marked); ++i) {
    auto* c = static_cast<ppd_choice_t*>(cupsArrayIndex(ppd->marked, i));
    out += " " + std::string(c->option->keyword) + "=" + c->choice;
  }
  for (ppd_option_t* o : Options(ppd)) {
    std::string flags;
    for (int i = 0; i < o->num_choices; ++i)
      if (o->choices[i].marked) flags += " " + std::string(o->choices[i].choice);
    if (!flags.empty() || o->conflicted) out += "\n" + std::string(o->keyword) + ":" + flags + (o->conflicted ? " (conflicted)" : "");
  }
  out += "\nsizes:";
  for (int i = 0; i < ppd->num_sizes; ++i)
    if (ppd->sizes[i].marked) out += " " + std::string(ppd->sizes[i].name);
  return out;
}

inline ppd_option_t* FindIn(ppd_file_t* ppd, const char* keyword) {
  for (ppd_option_t* o : Options(ppd))
    if (strcasecmp(o->keyword, keyword) == 0) return o;
  return nullptr;
}

inline bool HasChoice(const ppd_option_t* o, const char* choice) {
  for (int i = 0; i < o->num_choices; ++i)
    if (strcasecmp(o->choices[i].choice, choice) == 0) return true;
  return false;
}

// The mark states a real PPD is probed in, worked out with libcups alone: the defaults;
// nothing marked; ManualFeed on and off again (InputSlot is left unmarked); several
// choices of a PickMany option; the first constraint in force that marking both of its
// choices after the defaults brings, and the same two marks alone.  A PPD libcups cannot open gives none.
inline std::vector<MarkState> StatesOf(const std::string& path) {
  std::vector<MarkState> states = {{"defaults", true, {}}, {"nothing marked", false, {}}};
  Opened scratch(path, states[0]);
  ppd_file_t* ppd = scratch.get();
  if (!ppd) return {};
  if (ppd_option_t* feed = FindIn(ppd, "ManualFeed"); feed && HasChoice(feed, "True") && HasChoice(feed, "False"))
    states.push_back({"manual feed on, then off", true, {{feed->keyword, "True"}, {feed->keyword, "False"}}});
  for (ppd_option_t* o : Options(ppd)) {
    if (o->ui != PPD_UI_PICKMANY || o->num_choices < 2) continue;
    MarkState many{"PickMany option with several marked", true, {}};
    for (int i = 0; i < o->num_choices && many.marks.size() < 3; ++i)
      if (!o->choices[i].marked) many.marks.push_back({o->keyword, o->choices[i].choice});
    states.push_back(many);
    break;
  }
  for (int i = 0; i < ppd->num_consts; ++i) {
    const ppd_const_t& c = ppd->consts[i];
    if (!c.choice1[0] || !c.choice2[0]) continue;
    MarkState conflict{"conflict in force", true, {{c.option1, c.choice1}, {c.option2, c.choice2}}};
    Opened marked(path, conflict);
    if (marked.get() && ppdConflicts(marked.get()) > 0) {
      states.push_back(conflict);
      conflict.name = "conflict in force, nothing else marked";
      conflict.defaults = false;
      states.push_back(conflict);
      break;
    }
  }
  return states;
}

// Every choice of every option in one state, probed from inside libcups' walk over the
// options: one line "path<TAB>state<TAB>option<TAB>choice<TAB>0|1" each, by the answer
// given.  False when the walk lost its place (an option came twice, or some never): the
// options it missed are probed after it.
template <typename Answer>
bool ProbeEveryChoice(const std::string& path, const MarkState& state, ppd_file_t* ppd, Answer&& answer) {
  std::vector<ppd_option_t*> visited;
  auto probe = [&](ppd_option_t* o) {
    visited.push_back(o);
    for (int i = 0; i < o->num_choices; ++i) {
      const std::string option = o->keyword, choice = o->choices[i].choice;
      std::printf("%s\t%s\t%s\t%s\t%d\n", path.c_str(), state.name.c_str(), option.c_str(), choice.c_str(),
                  answer(option.c_str(), choice.c_str()) ? 1 : 0);
    }
  };
  bool held = true;
  for (ppd_option_t* o = ppdFirstOption(ppd); o; o = ppdNextOption(ppd)) {
    if (std::find(visited.begin(), visited.end(), o) != visited.end()) {
      held = false;
      break;
    }
    probe(o);
  }
  const std::vector<ppd_option_t*> all = Options(ppd);
  held = held && visited.size() == all.size();
  for (ppd_option_t* o : all)
    if (std::find(visited.begin(), visited.end(), o) == visited.end()) probe(o);
  return held;
}

}  // namespace ppdref
