// The steps of a scripted print-dialog session, one a line:
//
//   show NAME                  switch to the panel of that name (or kind)
//   choose CONTROL ITEM        select the item titled ITEM (pop-up, tab view, radio group)
//   toggle CONTROL             click a check box
//   type CONTROL TEXT          replace a text field's text, as if typed
//   press CONTROL              click a push button
//   select-row TABLE ROW       click a table's row: its index from 0, or a text it shows
//   toggle-cell TABLE ROW COLUMN
//                              click the check box of the column (identifier) in the row
//   alert BUTTON               the next alert is answered with that button
//   open PATH                  the next open panel chooses PATH
//   open-cancel                the next open panel is cancelled
//   ppd OPTION CHOICE          another pane changes a PPD option
//   paper NAME WIDTH HEIGHT [portrait|landscape|reverse-portrait|reverse-landscape]
//                              page setup: the document's paper, in points
//   scale-to-paper NAME WIDTH HEIGHT
//                              the job is scaled to this destination paper
//   print                      the user clicks Print
//   cancel                     the user clicks Cancel
//
// Words are separated by blanks; a word with blanks goes in double quotes, inside which
// \" stands for a quote and \\ for a backslash; "#" outside quotes starts a comment.
// A UTF-8 byte-order mark at the start of the text is skipped.
#pragma once

#include <string>
#include <vector>

struct HostStep {
  enum Kind {
    kShow,
    kChoose,
    kToggle,
    kType,
    kPress,
    kSelectRow,
    kToggleCell,
    kAlert,
    kOpen,
    kOpenCancel,
    kPPD,
    kPaper,
    kScaleToPaper,
    kPrint,
    kCancel,
  };
  Kind kind;
  std::vector<std::string> args;  // the words after the step's name
  double width = 0;               // paper and scale-to-paper
  double height = 0;
  int orientation = 1;  // paper: 1 portrait, 2 landscape, 3 reverse portrait, 4 reverse landscape
  std::string origin;   // "script.txt:3" or "--step 1", for messages
  std::string text;     // the line as written
};

// Parses a whole script.  false, with a message naming the line, for an unknown step,
// a wrong number of words, a bad number or an open quote; no step is taken then.
bool QVParseHostScript(const std::string& text, const std::string& name, std::vector<HostStep>* steps,
                       std::string* error);
