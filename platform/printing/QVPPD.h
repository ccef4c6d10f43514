// The calls into the CUPS PPD interface that both panes make on the queue's PPD: finding
// options and choices, marking with every other mark of the PPD kept, and the conflict
// probe.  The interface is deprecated but still the one reader of a queue's PPD, so its
// deprecation warnings are silenced in this helper alone, and nothing here touches a
// field that libcups keeps private.
#pragma once

#include <cups/ppd.h>

#include <optional>
#include <string>
#include <vector>

ppd_option_t* QVPPDFindOption(ppd_file_t* ppd, const char* keyword);
ppd_choice_t* QVPPDFindChoice(ppd_option_t* option, const char* choice);
ppd_choice_t* QVPPDFindMarkedChoice(ppd_file_t* ppd, const char* keyword);
bool QVPPDIsMarked(ppd_file_t* ppd, const char* option, const char* choice);

// The marked choice of every option of a PPD (groups and subgroups), taken at
// construction.  libcups couples some options (marking PageRegion unmarks PageSize,
// InputSlot and ManualFeed unmark each other), so a single mark can change others and
// only the marks of the whole PPD can be put back.
class QVPPDMarks {
 public:
  explicit QVPPDMarks(ppd_file_t* ppd);
  // Marks every option's saved choice again; an option that had none and has one now is
  // unmarked through its coupled option.  True when the PPD's marks are the saved ones.
  bool Restore() const;
  bool Unchanged() const;

 private:
  struct Mark {
    ppd_option_t* option;
    std::optional<std::string> choice;  // none: nothing marked (a choice may be named "")
  };
  ppd_file_t* ppd_;
  std::vector<Mark> marks_;
};

// Marks the choice as the print dialog does; the number of conflicts libcups counts then.
int QVPPDMarkChoice(ppd_file_t* ppd, const char* option, const char* choice);

// Would the option be in conflict with the PPD's other marks if this choice were marked?
// For the marked choice: the option's conflict flag as it stands.  The PPD's marks are the
// same afterwards.
bool QVPPDChoiceWouldConflict(ppd_file_t* ppd, const char* option, const char* choice);
