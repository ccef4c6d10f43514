// What the conflict probe is measured against: the PPD opened afresh, the same marks
// replayed with libcups' own calls, the probed choice marked, the option's conflict flag
// read.  Nothing is put back, so nothing of the helper under test takes part.
#pragma once

#include <cups/ppd.h>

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

}  // namespace ppdref
