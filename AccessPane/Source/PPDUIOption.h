// The security pane's own reading of the queue's PPD: one option at a time turned into
// a record of strings, choices, default and current choice (and, for "PageSize", the
// size of every choice), lookups between choice keywords, texts and indexes, a compact
// byte-text form of the record, the PPD's language encoding, its UI constraints and
// its installable options.
//
// The PPD handle is lent by the print dialog: nothing here frees it or marks a choice
// in it.  A record that a Create function makes is the caller's, to be given to
// DeletePPDUIOption; a record embedded elsewhere starts all zero, is filled by
// SetupPPDUIOption and emptied by ClearPPDUIOption.  Strings that the lookups return
// are borrowed from the record.
#pragma once

#include <memory>

#include <memory>

#include "CoreFoundation.h"
#include "PDECoreRecords.h"

typedef struct ppd_file_s ppd_file_t;

// Size of one "PageSize" choice in points, widened from the PPD's single precision:
// the medium, then the imageable area.
struct _PPDUIPageSize {
  double width;
  double length;
  double top;
  double left;
  double bottom;
  double right;
};

struct _PPDUIOption;

struct _PPDUIChoice {
  CFRef<CFStringRef> key;    // choice keyword (UTF-8)
  CFRef<CFStringRef> alias;  // choice text in the PPD's encoding
  void* reserved;            // always none
  std::unique_ptr<_PPDUIPageSize> pageSize;  // "PageSize" choices only
  _PPDUIOption* owner;       // the record holding the choice, not owned
};

struct _PPDUIOption {
  CFRef<CFStringRef> keyword;  // option keyword (UTF-8)
  CFRef<CFStringRef> alias;    // option text in the PPD's encoding
  UInt8 conflicted;     // never set or read
  SInt16 defIndex;      // 0-based default choice
  SInt16 curIndex;      // 0-based current choice
  SInt16 numChoices;
  std::unique_ptr<_PPDUIChoice[]> choices;  // numChoices records in PPD order
};

// Compact form: bytes as the PPD holds them, not decoded.
enum { kPPDUITinyKeySize = 42, kPPDUITinyAliasSize = 124 };

struct _PPDUIOptionTiny;

struct _PPDUIChoiceTiny {
  char key[kPPDUITinyKeySize];
  char alias[kPPDUITinyAliasSize];
  _PPDUIOptionTiny* owner;
};

struct _PPDUIOptionTiny {
  char keyword[kPPDUITinyKeySize];
  char alias[kPPDUITinyAliasSize];
  SInt16 defIndex;
  SInt16 curIndex;
  SInt16 numChoices;
  std::unique_ptr<_PPDUIChoiceTiny[]> choices;
};

// ---- the PPD handle ----
// The queue's PPD from the print session's data under "kPMPPDReference".  The result is
// the print system's status; *ppd (when given) receives the handle or none.  A status of
// 0 can come with no handle, so callers test both.
OSStatus GetPPDReference(PDECoreSession* session, ppd_file_t** ppd);
// The handle belongs to the print system; there is nothing to release.
void FreePPDReference(ppd_file_t* ppd);
// The text encoding of the PPD's language encoding; Mac Roman for anything unknown or
// for no PPD.
void GetCFStringEncodingFromPPD(ppd_file_t* ppd, CFStringEncoding* encoding);

// ---- full records ----
Boolean SetupPPDUIOption(_PPDUIOption* option, ppd_file_t* ppd, const char* keyword);
void ClearPPDUIOption(_PPDUIOption* option);
Boolean SetupPPDPageSize(_PPDUIOption* option, ppd_file_t* ppd);
_PPDUIOption* CreatePPDUIOption(ppd_file_t* ppd, const char* keyword);
_PPDUIOption* CreatePPDUIOptionWithCFKey(ppd_file_t* ppd, CFStringRef keyword);
void DeletePPDUIOption(_PPDUIOption* option);

// ---- compact records ----
Boolean SetupPPDUIOptionTiny(_PPDUIOptionTiny* option, ppd_file_t* ppd, const char* keyword);
void ClearPPDUIOptionTiny(_PPDUIOptionTiny* option);

// ---- lookups (a missing record gives none, 0 or -1) ----
CFStringRef PPDUIOptionGetSelfKey(const _PPDUIOption* option);
CFStringRef PPDUIOptionGetSelfAlias(const _PPDUIOption* option);
SInt16 PPDUIOptionGetItemCount(const _PPDUIOption* option);
SInt16 PPDUIOptionGetDefaultIndex(const _PPDUIOption* option);
CFStringRef PPDUIOptionGetDefaultKey(const _PPDUIOption* option);
CFStringRef PPDUIOptionGetDefaultAlias(const _PPDUIOption* option);
// Matching by text ignores case; when several choices match, the last one wins.
SInt32 PPDUIOptionKeyToIndex(const _PPDUIOption* option, CFStringRef key);
CFStringRef PPDUIOptionKeyToAlias(const _PPDUIOption* option, CFStringRef key);
CFStringRef PPDUIOptionIndexToKey(const _PPDUIOption* option, SInt32 index);
CFStringRef PPDUIOptionIndexToAlias(const _PPDUIOption* option, SInt32 index);
CFStringRef PPDUIOptionAliasToKey(const _PPDUIOption* option, CFStringRef alias);

// The first "PageSize" choice whose medium is exactly the rectangle's width and height
// (each rounded to single precision).  The orientation is not consulted.  On a match
// *key (when given) receives the choice keyword, borrowed from the record.
Boolean PPDPaperSizeFindAdjustedPMRect(const _PPDUIOption* option, PMRect rect, SInt32 orientation, CFStringRef* key);

// ---- whole-PPD extracts (new objects, released by the caller) ----
// One dictionary per UI constraint with "option1", "choice1", "option2", "choice2".
CFArrayRef CreatePPDConstraintsArray(ppd_file_t* ppd);
// Option keyword -> keyword of its marked (else default) choice, for the options of
// the group "InstallableOptions".
CFDictionaryRef CreatePPDInstallableOptionDict(ppd_file_t* ppd);
// The text of the first choice whose keyword matches, ignoring case.
CFStringRef PDECustomGetPPDAliasItem(CFStringRef optionKey, CFStringRef choiceKey, ppd_file_t* ppd);
// The option's default-choice keyword as the PPD states it.
CFStringRef PDECustomGetPPDDefaultItem(ppd_file_t* ppd, CFStringRef optionKey);
CFStringRef PDECustomGetPPDDefaultItemByCStringKey(ppd_file_t* ppd, const char* optionKey);

// ---- C++ ownership ----
struct PPDUIOptionDeleter {
  void operator()(_PPDUIOption* option) const { DeletePPDUIOption(option); }
};
// A record made by CreatePPDUIOption / CreatePPDUIOptionWithCFKey.
using PPDUIOptionPtr = std::unique_ptr<_PPDUIOption, PPDUIOptionDeleter>;

// A short-lived record held by value and cleared on every path out of its scope.
class ScopedPPDUIOption {
 public:
  ScopedPPDUIOption() noexcept : option_{} {}
  ~ScopedPPDUIOption() { ClearPPDUIOption(&option_); }
  ScopedPPDUIOption(const ScopedPPDUIOption&) = delete;
  ScopedPPDUIOption& operator=(const ScopedPPDUIOption&) = delete;

  _PPDUIOption* get() noexcept { return &option_; }
  _PPDUIOption* operator->() noexcept { return &option_; }

 private:
  _PPDUIOption option_;
};
