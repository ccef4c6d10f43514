// The security pane's reading of the CUPS PPD record; its calls into the PPD interface go
// through the printing layer's PPD helper.
#include "PPDUIOption.h"

#include "QVPPD.h"
#include <syslog.h>

#include <cmath>
#include <cstring>
#include <new>

#include "QVCFUtilities.h"
#include "QVSys.h"

namespace {

// Choice lookups and the "PageSize" test of a record ignore case; a missing text
// (one that did not decode) matches nothing.
bool SameTextIgnoringCase(CFStringRef a, CFStringRef b) { return CFStringEqualTo(a, b, false); }

// Gates both the attaching of sizes and the paper search, so a record of another option is not
// read as a list of media.
bool IsPageSizeRecord(const _PPDUIOption* option) {
  return option && SameTextIgnoringCase(option->keyword, CFSTR("PageSize"));
}

// Common gate of both Setup functions and CreatePPDUIOption. A returned option has 1 to 32767
// choices, which is what makes the later casts to SInt16 lossless and index 0 a usable fallback.
ppd_option_t* FindOptionWithChoices(ppd_file_t* ppd, const char* keyword) {
  if (!ppd || !keyword) return nullptr;
  ppd_option_t* option = QVPPDFindOption(ppd, keyword);
  // The record's counts are 16-bit; an option that does not fit cannot be held.
  if (!option || option->num_choices <= 0 || option->num_choices > INT16_MAX) return nullptr;
  return option;
}

// Copies at most size - 1 bytes and terminates.
void CopyBounded(char* dst, size_t size, const char* src) {
  // The size must be at least 1, because 0 would wrap around to a huge bound. With a size of 42, a
  // text of 50 bytes keeps its first 41. The cut counts bytes, so it can fall inside a multi-byte
  // character.
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// A choice stands for the marked one when the marked keyword begins with the choice's
// keyword; of several such choices the caller keeps the last.
bool MarkedBeginsWith(const ppd_choice_t* marked, const char* choice) {
  // Only the choice's own length is compared: a marked "A4Small" accepts both "A4" and "A4Small",
  // while a marked "A4" rejects "A4Small". Without a marked choice the answer is false throughout,
  // so the caller's current index stays at -1 until its fallback.
  return marked && strncmp(marked->choice, choice, strlen(choice)) == 0;
}

}  // namespace

// ---- encodings ----

void GetCFStringEncodingFromPPD(ppd_file_t* ppd, CFStringEncoding* encoding) {
  if (!encoding) return;
  // Stands for a null PPD, for a PPD without an encoding name and for a name that none of the
  // tests below knows. The names are compared exactly, case included.
  CFStringEncoding result = kCFStringEncodingMacRoman;
  const char* name = ppd ? ppd->lang_encoding : nullptr;
  if (name) {
    if (strcmp(name, "ISOLatin1") == 0) {
      result = kCFStringEncodingISOLatin1;
    } else if (strcmp(name, "WindowsANSI") == 0) {
      result = kCFStringEncodingWindowsLatin1;
    } else if (strcmp(name, "JIS83-RKSJ") == 0) {
      // This pane reads Japanese PPD texts as Mac Japanese, not as Shift-JIS.
      result = kCFStringEncodingMacJapanese;
    } else if (strcmp(name, "UTF-8") == 0 || strcmp(name, "UTF8") == 0) {
      result = kCFStringEncodingUTF8;
    }
  }
  *encoding = result;
}

// ---- full records ----

Boolean SetupPPDUIOption(_PPDUIOption* record, ppd_file_t* ppd, const char* keyword) {
  if (!record) return false;
  ppd_option_t* option = FindOptionWithChoices(ppd, keyword);
  if (!option) return false;
  const int count = option->num_choices;
  record->choices.reset(new (std::nothrow) _PPDUIChoice[count]());
  if (!record->choices) return false;
  _PPDUIChoice* choices = record->choices.get();

  CFStringEncoding encoding;
  GetCFStringEncodingFromPPD(ppd, &encoding);
  record->keyword.reset(CFStringCreateWithCString(kCFAllocatorDefault, option->keyword, kCFStringEncodingUTF8));
  record->alias.reset(CFStringCreateWithCString(kCFAllocatorDefault, option->text, encoding));
  record->numChoices = static_cast<SInt16>(count);
  record->defIndex = -1;
  record->curIndex = -1;

  const ppd_choice_t* marked = QVPPDFindMarkedChoice(ppd, option->keyword);
  for (int i = 0; i < count; ++i) {
    const ppd_choice_t& c = option->choices[i];
    _PPDUIChoice& choice = choices[i];
    choice.owner = record;
    choice.key.reset(CFStringCreateWithCString(kCFAllocatorDefault, QVPPDKeyword(c.choice), kCFStringEncodingUTF8));
    choice.alias.reset(CFStringCreateWithCString(kCFAllocatorDefault, c.text, encoding));
    choice.pageSize.reset();
    if (strcmp(c.choice, option->defchoice) == 0) record->defIndex = static_cast<SInt16>(i);
    if (MarkedBeginsWith(marked, c.choice)) record->curIndex = static_cast<SInt16>(i);
  }
  if (record->defIndex == -1) record->defIndex = 0;

  // Without a marked choice the record is still complete, but for the three media
  // options the caller is told that no choice was selected in the PPD.
  Boolean answer = true;
  if (record->curIndex == -1) {
    record->curIndex = record->defIndex;
    if (strcmp(option->keyword, "InputSlot") == 0 || strcmp(option->keyword, "PageSize") == 0 ||
        strcmp(option->keyword, "PageRegion") == 0)
      answer = false;
  }
  if (strcmp(option->keyword, "PageSize") == 0) SetupPPDPageSize(record, ppd);
  return answer;
}

void ClearPPDUIOption(_PPDUIOption* record) {
  if (!record) return;
  record->keyword.reset();
  record->alias.reset();
  record->choices.reset();
}

Boolean SetupPPDPageSize(_PPDUIOption* record, ppd_file_t* ppd) {
  if (!IsPageSizeRecord(record) || !ppd) return false;
  // Sizes and choices are paired by position; when libcups has added sizes of its own
  // (the custom size) the pairing would be wrong, so nothing is attached.
  if (ppd->num_sizes != record->numChoices) return false;
  if (!record->choices) return true;
  for (int i = 0; i < ppd->num_sizes; ++i) {
    _PPDUIChoice& choice = record->choices[i];
    if (!choice.pageSize) choice.pageSize.reset(new (std::nothrow) _PPDUIPageSize());
    if (!choice.pageSize) continue;
    const ppd_size_t& size = ppd->sizes[i];
    *choice.pageSize = _PPDUIPageSize{size.width, size.length, size.top, size.left, size.bottom, size.right};
  }
  return true;
}

// Gives a record only when SetupPPDUIOption answers true. A "PageSize", "PageRegion" or
// "InputSlot" option with no marked choice therefore yields null, although its record had been
// filled.
_PPDUIOption* CreatePPDUIOption(ppd_file_t* ppd, const char* keyword) {
  _PPDUIOption* record = nullptr;
  // The option is checked first so that nothing is allocated for an unknown one. The record starts
  // zeroed, so DeletePPDUIOption can take it even if the setup stopped early.
  if (FindOptionWithChoices(ppd, keyword)) record = new (std::nothrow) _PPDUIOption();
  if (record && !SetupPPDUIOption(record, ppd, keyword)) {
    DeletePPDUIOption(record);
    record = nullptr;
  }
  // One message serves every failure: no PPD, no such option, no memory or no marked medium.
  if (!record) QVSysLog(LOG_ERR, "keyword:%s is NULL", keyword ? keyword : "");
  return record;
}

_PPDUIOption* CreatePPDUIOptionWithCFKey(ppd_file_t* ppd, CFStringRef keyword) {
  // Room for 40 bytes and the terminator. A keyword of 41 bytes does not fit, so the conversion
  // fails and null is returned without a log entry.
  char buffer[41];
  if (!keyword || !CFStringGetCString(keyword, buffer, sizeof buffer, kCFStringEncodingUTF8)) return nullptr;
  return CreatePPDUIOption(ppd, buffer);
}

// Only for records allocated with new; an embedded record goes to ClearPPDUIOption instead.
void DeletePPDUIOption(_PPDUIOption* record) {
  if (!record) return;
  ClearPPDUIOption(record);
  delete record;
}

// ---- compact records ----

Boolean SetupPPDUIOptionTiny(_PPDUIOptionTiny* record, ppd_file_t* ppd, const char* keyword) {
  if (!record) return false;
  ppd_option_t* option = FindOptionWithChoices(ppd, keyword);
  if (!option) return false;
  const int count = option->num_choices;
  record->choices.reset(new (std::nothrow) _PPDUIChoiceTiny[count]());
  if (!record->choices) return false;
  _PPDUIChoiceTiny* choices = record->choices.get();
  if (option->keyword[0] == '\0' || option->text[0] == '\0') {
    record->choices.reset();
    return false;
  }
  CopyBounded(record->keyword, sizeof record->keyword, option->keyword);
  CopyBounded(record->alias, sizeof record->alias, option->text);
  record->numChoices = static_cast<SInt16>(count);
  record->defIndex = -1;
  record->curIndex = -1;

  const ppd_choice_t* marked = QVPPDFindMarkedChoice(ppd, option->keyword);
  for (int i = 0; i < count; ++i) {
    const ppd_choice_t& c = option->choices[i];
    _PPDUIChoiceTiny& choice = choices[i];
    choice.owner = record;
    CopyBounded(choice.key, sizeof choice.key, QVPPDKeyword(c.choice));
    CopyBounded(choice.alias, sizeof choice.alias, c.text);
    if (strcmp(c.choice, option->defchoice) == 0) record->defIndex = static_cast<SInt16>(i);
    if (MarkedBeginsWith(marked, c.choice)) record->curIndex = static_cast<SInt16>(i);
  }
  if (record->defIndex == -1) record->defIndex = 0;
  if (record->curIndex == -1) record->curIndex = record->defIndex;
  return true;
}

void ClearPPDUIOptionTiny(_PPDUIOptionTiny* record) {
  if (!record) return;
  record->choices.reset();
}

// ---- lookups ----

CFStringRef PPDUIOptionGetSelfKey(const _PPDUIOption* option) { return option ? option->keyword.get() : nullptr; }

CFStringRef PPDUIOptionGetSelfAlias(const _PPDUIOption* option) { return option ? option->alias.get() : nullptr; }

SInt16 PPDUIOptionGetItemCount(const _PPDUIOption* option) { return option ? option->numChoices : 0; }

SInt16 PPDUIOptionGetDefaultIndex(const _PPDUIOption* option) { return option ? option->defIndex : 0; }

// The one bounds check behind the lookups. The -1 of a failed LastMatch ends here as null, which
// lets the callers chain the two. The index is taken as 32 bits so that 65536 is refused instead
// of being cut to 0.
static const _PPDUIChoice* ChoiceAt(const _PPDUIOption* option, SInt32 index) {
  if (!option || !option->choices || index < 0 || index >= option->numChoices) return nullptr;
  return &option->choices[index];
}

CFStringRef PPDUIOptionGetDefaultKey(const _PPDUIOption* option) {
  const _PPDUIChoice* choice = option ? ChoiceAt(option, option->defIndex) : nullptr;
  return choice ? choice->key.get() : nullptr;
}

CFStringRef PPDUIOptionGetDefaultAlias(const _PPDUIOption* option) {
  const _PPDUIChoice* choice = option ? ChoiceAt(option, option->defIndex) : nullptr;
  return choice ? choice->alias.get() : nullptr;
}

// The last choice whose key (or alias) equals the text, ignoring case.
static SInt32 LastMatch(const _PPDUIOption* option, CFStringRef text, CFRef<CFStringRef> _PPDUIChoice::*field) {
  if (!option || !option->choices || !text) return -1;
  for (SInt32 i = option->numChoices - 1; i >= 0; --i)
    if (SameTextIgnoringCase(option->choices[i].*field, text)) return i;
  return -1;
}

SInt32 PPDUIOptionKeyToIndex(const _PPDUIOption* option, CFStringRef key) {
  return LastMatch(option, key, &_PPDUIChoice::key);
}

CFStringRef PPDUIOptionKeyToAlias(const _PPDUIOption* option, CFStringRef key) {
  const _PPDUIChoice* choice = ChoiceAt(option, LastMatch(option, key, &_PPDUIChoice::key));
  return choice ? choice->alias.get() : nullptr;
}

CFStringRef PPDUIOptionIndexToKey(const _PPDUIOption* option, SInt32 index) {
  const _PPDUIChoice* choice = ChoiceAt(option, index);
  return choice ? choice->key.get() : nullptr;
}

CFStringRef PPDUIOptionIndexToAlias(const _PPDUIOption* option, SInt32 index) {
  const _PPDUIChoice* choice = ChoiceAt(option, index);
  return choice ? choice->alias.get() : nullptr;
}

CFStringRef PPDUIOptionAliasToKey(const _PPDUIOption* option, CFStringRef alias) {
  const _PPDUIChoice* choice = ChoiceAt(option, LastMatch(option, alias, &_PPDUIChoice::alias));
  return choice ? choice->key.get() : nullptr;
}

Boolean PPDPaperSizeFindAdjustedPMRect(const _PPDUIOption* option, PMRect rect, SInt32 /*orientation*/,
                                       CFStringRef* key) {
  if (!IsPageSizeRecord(option) || !option->choices) return false;
  // The PPD's sizes are single precision; the document's paper is compared at the same
  // precision, so 595.0 x 842.0 meets 595 x 842 but 595.28 x 841.89 meets nothing.
  const float width = static_cast<float>(std::fabs(rect.right - rect.left));
  // The absolute difference lets a rectangle with swapped edges match too. Width and height are
  // not exchanged, so 842 x 595 does not meet a choice of 595 x 842.
  const float height = static_cast<float>(std::fabs(rect.bottom - rect.top));
  for (SInt32 i = 0; i < option->numChoices; ++i) {
    const _PPDUIChoice& choice = option->choices[i];
    if (!choice.pageSize) continue;
    if (choice.pageSize->width == static_cast<double>(width) && choice.pageSize->length == static_cast<double>(height)) {
      if (key) *key = choice.key;
      return true;
    }
  }
  return false;
}

// ---- whole-PPD extracts ----

CFArrayRef CreatePPDConstraintsArray(ppd_file_t* ppd) {
  // Null means no constraints as well as no PPD, so callers need not expect an empty array.
  if (!ppd || ppd->num_consts <= 0 || !ppd->consts) return nullptr;
  CFRef<CFMutableArrayRef> array(CFArrayCreateMutable(kCFAllocatorDefault, ppd->num_consts, &kCFTypeArrayCallBacks));
  if (!array) return nullptr;
  for (int i = 0; i < ppd->num_consts; ++i) {
    const ppd_const_t& constraint = ppd->consts[i];
    CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(kCFAllocatorDefault, 4, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks));
    // A constraint whose dictionary cannot be made is left out, so the array can be shorter than
    // num_consts and positions need not agree with the PPD's.
    if (!dict) continue;
    const struct {
      CFStringRef key;
      const char* field;
    } fields[] = {{CFSTR("option1"), constraint.option1},
                  {CFSTR("choice1"), constraint.choice1},
                  {CFSTR("option2"), constraint.option2},
                  {CFSTR("choice2"), constraint.choice2}};
    for (const auto& f : fields) {
      // A field that is not plain ASCII cannot be converted and its key is then absent, so readers
      // must allow for a dictionary with fewer than four entries.
      CFRef<CFStringRef> value(CFStringCreateWithCString(kCFAllocatorDefault, f.field, kCFStringEncodingASCII));
      if (value) CFDictionarySetValue(dict, f.key, value);
    }
    CFArrayAppendValue(array, dict.get());
  }
  // Hands the only reference held here to the caller.
  return array.release();
}

CFDictionaryRef CreatePPDInstallableOptionDict(ppd_file_t* ppd) {
  if (!ppd || !ppd->groups) return nullptr;
  ppd_group_t* group = nullptr;
  for (int i = 0; i < ppd->num_groups && !group; ++i)
    if (strcmp(ppd->groups[i].name, "InstallableOptions") == 0) group = &ppd->groups[i];
  if (!group || group->num_options <= 0 || !group->options) return nullptr;
  CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(kCFAllocatorDefault, group->num_options,
                                                               &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks));
  if (!dict) return nullptr;
  for (int i = 0; i < group->num_options; ++i) {
    const ppd_option_t& option = group->options[i];
    const ppd_choice_t* marked = QVPPDFindMarkedChoice(ppd, option.keyword);
    CFRef<CFStringRef> key(CFStringCreateWithCString(kCFAllocatorDefault, option.keyword, kCFStringEncodingASCII));
    CFRef<CFStringRef> value(CFStringCreateWithCString(
        kCFAllocatorDefault, QVPPDKeyword(marked ? marked->choice : option.defchoice), kCFStringEncodingASCII));
    if (key && value) CFDictionarySetValue(dict, key, value);
  }
  return dict.release();
}

CFStringRef PDECustomGetPPDAliasItem(CFStringRef optionKey, CFStringRef choiceKey, ppd_file_t* ppd) {
  char keyword[42];
  if (!optionKey || !CFStringGetCString(optionKey, keyword, sizeof keyword, kCFStringEncodingUTF8)) return nullptr;
  ScopedPPDUIOption option;
  // Null also results for an unmarked media option, since the setup answers false for it. The
  // scoped record is cleared on each way out from here.
  if (!SetupPPDUIOption(option.get(), ppd, keyword) || !option->choices) return nullptr;
  // Unlike the lookups of a record, the first matching choice is taken here.
  for (SInt32 i = 0; i < option->numChoices; ++i) {
    const _PPDUIChoice& choice = option->choices[i];
    // The text is copied because the record that owns it is cleared on return; the caller releases
    // the copy.
    if (SameTextIgnoringCase(choice.key, choiceKey))
      return choice.alias ? CFStringCreateCopy(kCFAllocatorDefault, choice.alias) : nullptr;
  }
  return nullptr;
}

CFStringRef PDECustomGetPPDDefaultItem(ppd_file_t* ppd, CFStringRef optionKey) {
  char keyword[42];
  if (!optionKey || !CFStringGetCString(optionKey, keyword, sizeof keyword, kCFStringEncodingUTF8)) return nullptr;
  return PDECustomGetPPDDefaultItemByCStringKey(ppd, keyword);
}

CFStringRef PDECustomGetPPDDefaultItemByCStringKey(ppd_file_t* ppd, const char* optionKey) {
  if (!ppd || !optionKey) return nullptr;
  ppd_option_t* option = QVPPDFindOption(ppd, optionKey);
  if (!option) return nullptr;
  return CFStringCreateWithCString(kCFAllocatorDefault, QVPPDKeyword(option->defchoice), kCFStringEncodingASCII);
}
