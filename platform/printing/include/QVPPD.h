// The calls into the CUPS PPD interface that both panes make on the queue's PPD: finding
// options and choices, marking with every other mark of the PPD kept, and the conflict
// probe.  The interface is deprecated but still the one reader of a queue's PPD, so its
// deprecation warnings are silenced in this helper alone.  To put marks back, the helper
// writes the PPD record's marked array (through the public array calls) and the choices',
// sizes' and options' flags: libcups has no call that unmarks, the panes get the PPD
// record without its file, so no fresh copy can be opened, and the deprecated record no
// longer changes shape.
//
// Choice keywords: libcups renames a choice written "Custom" or "Custom.<x>" (any case)
// to "_Custom..." when it opens a PPD, so that the name stays free for the custom value
// of an option.  Everything the panes record, show, store or compare is the keyword as
// the PPD file writes it: QVPPDKeyword turns libcups' name back, and every call here that
// takes a choice keyword accepts the PPD's own form (libcups' form too).
#pragma once

#include <cups/ppd.h>

#include <string>
#include <vector>

// The keyword as the PPD writes it, for a choice name as libcups holds it (a choice's
// `choice`, an option's `defchoice`); a pointer into the same text.
const char* QVPPDKeyword(const char* libcupsChoice);

ppd_option_t* QVPPDFindOption(ppd_file_t* ppd, const char* keyword);
ppd_choice_t* QVPPDFindChoice(ppd_option_t* option, const char* choice);
ppd_choice_t* QVPPDFindMarkedChoice(ppd_file_t* ppd, const char* keyword);
bool QVPPDIsMarked(ppd_file_t* ppd, const char* option, const char* choice);

// Every mark of a PPD, taken at construction: the marked choices in libcups' own order
// (a PickMany option may hold several), every choice's and page size's marked flag and
// every option's conflict flag.  libcups couples some options (marking PageRegion
// unmarks PageSize, InputSlot and ManualFeed True unmark each other) and has no call to
// unmark, so re-marking cannot always bring marks back; the state itself is put back.
class QVPPDMarks {
 public:
  explicit QVPPDMarks(ppd_file_t* ppd);
  // Puts every saved mark and flag back exactly; true when the PPD then holds them.
  bool Restore() const;
  bool Unchanged() const;

 private:
  struct State {
    std::vector<ppd_choice_t*> marked;  // the marked array, in its order
    std::vector<char> choiceFlags;      // every choice of every option, in group order
    std::vector<char> conflicted;       // every option, in group order
    std::vector<char> sizeFlags;        // every page size
    bool operator==(const State&) const = default;
  };
  static State Take(ppd_file_t* ppd);

  ppd_file_t* ppd_;
  State saved_;
};

// Marks the choice as the print dialog does; the number of conflicts libcups counts then.
int QVPPDMarkChoice(ppd_file_t* ppd, const char* option, const char* choice);
// The same for a choice already found (of an option of this PPD), without looking it up again.
int QVPPDMarkFoundChoice(ppd_file_t* ppd, const ppd_choice_t* choice);

// Would the option be in conflict with the PPD's other marks if this choice were marked?
// The answer is the option's conflict flag after libcups marks the choice on the PPD as
// it stands (for a choice already marked too, since marking can change other options'
// marks); every mark and flag of the PPD is the same afterwards, and so is the place of
// a walk over its options (ppdFirstOption/ppdNextOption).  A choice the option does not
// have is never in conflict.
bool QVPPDChoiceWouldConflict(ppd_file_t* ppd, const char* option, const char* choice);
