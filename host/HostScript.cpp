/*
 * Turns script text into a list of HostStep records. QVParseHostScript cuts the text into lines,
 * Words splits each line, kForms supplies the step's kind and its allowed number of arguments, and
 * Points checks the paper sizes. Steps collect in a local list and reach the caller only when the
 * whole text has parsed.
 */
#include "HostScript.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One row of the step table. The word counts leave out the step's own name, and usage is what the
// error message shows when the count is wrong.
struct StepForm {
  const char* name;
  HostStep::Kind kind;
  size_t minWords;
  size_t maxWords;
  const char* usage;
};

const StepForm kForms[] = {
    {"show", HostStep::kShow, 1, 1, "show NAME"},
    {"choose", HostStep::kChoose, 2, 2, "choose CONTROL ITEM"},
    {"toggle", HostStep::kToggle, 1, 1, "toggle CONTROL"},
    {"type", HostStep::kType, 2, 2, "type CONTROL TEXT"},
    {"press", HostStep::kPress, 1, 1, "press CONTROL"},
    {"select-row", HostStep::kSelectRow, 2, 2, "select-row TABLE ROW"},
    {"toggle-cell", HostStep::kToggleCell, 3, 3, "toggle-cell TABLE ROW COLUMN"},
    {"alert", HostStep::kAlert, 1, 1, "alert BUTTON"},
    {"open", HostStep::kOpen, 1, 1, "open PATH"},
    {"open-cancel", HostStep::kOpenCancel, 0, 0, "open-cancel"},
    {"ppd", HostStep::kPPD, 2, 2, "ppd OPTION CHOICE"},
    {"paper", HostStep::kPaper, 3, 4, "paper NAME WIDTH HEIGHT [ORIENTATION]"},
    {"scale-to-paper", HostStep::kScaleToPaper, 3, 3, "scale-to-paper NAME WIDTH HEIGHT"},
    {"print", HostStep::kPrint, 0, 0, "print"},
    {"cancel", HostStep::kCancel, 0, 0, "cancel"},
};

// The position plus one is the orientation stored in the step, so the order matters: "landscape"
// is at 1 and becomes 2.
const char* const kOrientations[] = {"portrait", "landscape", "reverse-portrait", "reverse-landscape"};

// Splits one line into words; false with the reason for an open quote or a bad escape.
bool Words(const std::string& line, std::vector<std::string>* words, std::string* why) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Only tested where a word would begin, so in a#b the # is part of the word.
    if (c == '#') break;
    std::string w;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // The bounds test comes first: a backslash may be the last character of the line.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            *why = "a backslash in quotes must come before \" or \\";
            return false;
          }
          // The escaped character is taken here and appended below without being tested as a
          // closing quote.
          d = line[i++];
        }
        w += d;
      }
      if (!closed) {
        *why = "a quote is never closed";
        return false;
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        *why = "a closing quote must end its word";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          *why = "a quote inside a word";
          return false;
        }
        w += line[i++];
      }
    }
    // An empty pair of quotes also arrives here and gives an empty word, so type CONTROL "" has
    // its two arguments.
    words->push_back(w);
  }
  return true;
}

bool Points(const std::string& word, double* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  // The whole word must be a number: "595pt" stops at the p and is refused, as are "inf", an
  // overflowing "1e999", zero and negatives.
  if (!end || *end || !std::isfinite(v) || v <= 0) return false;
  *out = v;
  return true;
}

}  // namespace

bool QVParseHostScript(const std::string& text, const std::string& name, std::vector<HostStep>* steps,
                       std::string* error) {
  std::vector<HostStep> parsed;
  // Editors that save "UTF-8 with signature" put one in front of the first step's name.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int lineNo = 0;
  // Uses <= so that empty text, or text ending in a newline, still passes through once more with
  // an empty line, which yields no words.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    std::string where = name + ":" + std::to_string(lineNo);
    auto fail = [&](const std::string& why) {
      if (error) *error = where + ": " + why;
      return false;
    };

    std::vector<std::string> words;
    std::string why;
    if (!Words(line, &words, &why)) return fail(why);
    if (words.empty()) continue;

    const StepForm* form = nullptr;
    for (const StepForm& f : kForms)
      if (words[0] == f.name) form = &f;
    if (!form) return fail("unknown step \"" + words[0] + "\"");
    size_t n = words.size() - 1;
    // With the count checked here, the code below may index the arguments: both paper steps have
    // at least three.
    if (n < form->minWords || n > form->maxWords) return fail(std::string("the step is written ") + form->usage);

    HostStep step;
    step.kind = form->kind;
    step.args.assign(words.begin() + 1, words.end());
    step.origin = where;
    step.text = line;
    while (!step.text.empty() && (step.text.back() == '\r' || step.text.back() == ' ')) step.text.pop_back();
    if (form->kind == HostStep::kPaper || form->kind == HostStep::kScaleToPaper) {
      if (!Points(step.args[1], &step.width) || !Points(step.args[2], &step.height))
        return fail("the width and height are positive numbers of points");
      if (step.args.size() == 4) {
        // Zero marks "not found" while the names are compared; it replaces the default of 1, which
        // would hide a misspelt word.
        step.orientation = 0;
        for (int k = 0; k < 4; ++k)
          if (step.args[3] == kOrientations[k]) step.orientation = k + 1;
        if (!step.orientation)
          return fail("the orientation is portrait, landscape, reverse-portrait or reverse-landscape");
      }
    }
    parsed.push_back(std::move(step));
    if (end == text.size()) break;
  }
  // Appended, not assigned, so steps the caller already holds stay in front.
  steps->insert(steps->end(), parsed.begin(), parsed.end());
  return true;
}
