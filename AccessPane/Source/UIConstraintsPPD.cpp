#include "UIConstraintsPPD.h"

#include <cups/ppd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "PDECoreContext.h"
#include "PDEPaperSize.h"
#include "PPDUIOption.h"
#include "QVDebug.h"
#include "QVPPD.h"

namespace {

// UIConstraintsPPDDisableRelatedControl goes by the count of 1 in the next line and does not look
// for the -1.
const SInt32 si32RelatedWaitMode[] = {450, -1};
const RelatedControlList stRelatedWaitMode = {1, si32RelatedWaitMode};

// Must equal the size of the text arrays in UIConstraintsValuePair, because CacheText takes them
// by reference to an array of exactly this size.
constexpr size_t kCacheTextSize = 42;

// Null for bytes that are not UTF-8; the constraint loop then passes over the ticket and uses the
// PPD's current choice.
CFRef<CFStringRef> Utf8String(const char* text) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
}

// The whole text as UTF-8; empty when it has none.
std::string Utf8Of(CFStringRef text) {
  if (!text || CFGetTypeID(text) != CFStringGetTypeID()) return std::string();
  const CFIndex length = CFStringGetLength(text);
  // Room for the longest encoding, three bytes for each UTF-16 unit: ten units get 31 bytes with
  // the extra one. The resize below trims the string to the bytes written.
  std::string out(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1, '\0');
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(out.data()), static_cast<CFIndex>(out.size()), &used);
  out.resize(static_cast<size_t>(used));
  return out;
}

// A text through a buffer of kCacheTextSize bytes: what does not fit is the empty text.
void CacheText(CFStringRef text, char (&buffer)[kCacheTextSize], CFRef<CFStringRef>* copy) {
  if (!text || !CFStringGetCString(text, buffer, kCacheTextSize, kCFStringEncodingUTF8)) buffer[0] = '\0';
  copy->reset(CFStringCreateWithCString(kCFAllocatorDefault, buffer, kCFStringEncodingUTF8));
}

const UIConstraintsValuePair* FindCached(const UIConstraintsValuePair* cache, SInt32 count, const char* keyword) {
  // The newest pair comes first and wins. A pair whose value did not fit is still found, with an
  // empty value.
  for (SInt32 i = 0; cache && i < count; ++i)
    if (std::strcmp(cache[i].keywordText, keyword) == 0) return &cache[i];
  return nullptr;
}

// The new pair goes first; the older ones move back one place.  False when there is no
// room for it.
bool Remember(UIConstraintsValuePair** cache, SInt32* count, CFStringRef keyword, CFStringRef value) {
  std::unique_ptr<UIConstraintsValuePair[]> grown(new (std::nothrow) UIConstraintsValuePair[static_cast<size_t>(*count) + 1]());
  if (!grown) return false;
  if (*cache && *count > 0) std::move(*cache, *cache + *count, grown.get() + 1);
  CacheText(keyword, grown[0].keywordText, &grown[0].keyword);
  CacheText(value, grown[0].valueText, &grown[0].value);
  delete[] *cache;
  *cache = grown.release();
  ++*count;
  return true;
}

// The option records a pass sets up, by keyword.  A record depends only on the PPD and
// its marks, and within a pass the marks change only where the pass writes a choice, so
// a record is set up once per keyword until then instead of once per constraint.  The
// keywords of its choices are compared with the constraints' choices, so each is had
// in UTF-8 once, with the record.
class OptionMemo {
 public:
  struct Entry {
    std::string keyword;
    bool ok = false;
    ScopedPPDUIOption option;
    std::vector<std::string> choiceKeys;  // UTF-8, by choice index
  };
  // The record set up for the keyword, or none when the set-up answers no.
  Entry* Get(ppd_file_t* ppd, const char* keyword) {
    for (auto& entry : entries_)
      if (entry->keyword == keyword) return entry->ok ? entry.get() : nullptr;
    auto entry = std::make_unique<Entry>();
    entry->keyword = keyword;
    entry->ok = SetupPPDUIOption(entry->option.get(), ppd, keyword);
    if (entry->ok)
      for (SInt32 i = 0; entry->option->choices && i < entry->option->numChoices; ++i)
        entry->choiceKeys.push_back(Utf8Of(entry->option->choices[i].key));
    entries_.push_back(std::move(entry));
    return entries_.back()->ok ? entries_.back().get() : nullptr;
  }
  // The PPD's marks changed.
  void Forget() {
    entries_.clear();
    ++generation_;
  }
  // Changes whenever the records are forgotten.
  unsigned Generation() const { return generation_; }

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
  unsigned generation_ = 0;
};

// Texts of one pass, each converted once: what the pass knows of each option1 keyword,
// and the strings the model dictionary hands out in UTF-8, known by identity (each is
// held, so that no other string can take its address within the pass).
class PassTexts {
 public:
  struct Option1 {
    std::string keyword;
    CFRef<CFStringRef> string;  // the keyword, for the model dictionary
    OptionMemo::Entry* option = nullptr;
    unsigned generation = ~0u;  // of the memo when `option` was had
    // The value cache is consulted once per keyword: within a pass only this keyword's
    // own lookup adds a pair for it, and the first pair for a keyword stays first.
    bool cacheChecked = false;
    bool cached = false;
    std::string value;  // the cached value's text
  };
  Option1& Option(const char* keyword) {
    for (auto& o : options_)
      if (o->keyword == keyword) return *o;
    options_.push_back(std::make_unique<Option1>());
    options_.back()->keyword = keyword;
    options_.back()->string = Utf8String(keyword);
    return *options_.back();
  }
  // The model dictionary's string under a control's key.  Within a pass only the pass
  // itself writes the model dictionary (ModelChanged), so a control's string is looked
  // up once until then.
  CFStringRef Stored(PDECoreSession* session, PDEControlData* control, CFStringRef key) {
    for (auto& [at, value] : stored_)
      if (at == control) return value.get();
    CFStringRef value = nullptr;
    if (PDECustomGetJobTicketPPDDict(session, key, &value) != noErr) value = nullptr;
    stored_.emplace_back(control, CFRef<CFStringRef>::Retain(value));
    return value;
  }
  void ModelChanged() { stored_.clear(); }
  const std::string& Utf8(CFStringRef string) {
    for (auto& [held, text] : strings_)
      if (held.get() == string) return text;
    strings_.emplace_back(CFRef<CFStringRef>::Retain(string), Utf8Of(string));
    return strings_.back().second;
  }

 private:
  std::vector<std::unique_ptr<Option1>> options_;
  std::vector<std::pair<PDEControlData*, CFRef<CFStringRef>>> stored_;
  std::vector<std::pair<CFRef<CFStringRef>, std::string>> strings_;
};

// Whether writing the control's selected choice would mark it in the PPD (it is not
// marked yet), which changes the PPD's marks.  Yes whenever that cannot be told.
bool WriteWouldMark(const PDEControlData* control, ppd_file_t* ppd) {
  _PPDUIOption* option = PDEControlDataPPDInfo(control);
  // Yes is the cautious answer: it costs a repeated set-up, while a wrong no would leave records
  // in the memo that no longer match the marks.
  if (!option || !ppd) return true;
  // 40 bytes and the terminating null, the size CUPS gives to names in a PPD.
  char key[41], choice[41];
  CFStringRef choiceKey = PPDUIOptionIndexToKey(option, PDEControlDataGetIntValue(control, true));
  if (!choiceKey || !CFStringGetCString(PDEControlDataKey(control), key, sizeof key, kCFStringEncodingUTF8) ||
      !CFStringGetCString(choiceKey, choice, sizeof choice, kCFStringEncodingUTF8) || !key[0] || !choice[0])
    return false;
  return !QVPPDIsMarked(ppd, key, choice);
}

void DisableSingle(PDEControlData* control, const std::string* controlKey, ppd_file_t* ppd,
                   const ppd_const_t* constraint, PDECoreSession* session, OptionMemo& memo, PassTexts& texts);

// These kinds offer a list of choices, so one choice can be forbidden by itself; DisableSingle
// disables other kinds as a whole.
bool IsChoiceKind(UInt32 kind) {
  return kind == kPDEControlKindCheckBox || kind == kPDEControlKindPopup || kind == kPDEControlKindRadioGroup;
}

}  // namespace

// The empty keyword ends the table for the selection of constraints, while the related-control
// lookup takes a row count. Only the first row has a related list: when control 400 is disabled,
// control 450 follows.
const PPDKeyTableEntry SetupPPDKeyTableSecurity[4] = {
    {"PrintModeZPX540", 400, &stRelatedWaitMode},
    {"QVAuthenticationZPX540", 401, nullptr},
    {"QVSectionManagementZPX540", 402, nullptr},
    {"", 0, nullptr},
};

OSStatus UIConstraintsPPDInitializeArgument(ppd_file_t* ppd, _UIConstraintsList* list) {
  QVDebug* tracer = QVDebug::Start(list, CFSTR("UIConstraintsPPDInitializeArgument"));
  if (!ppd || !list) {
    _ErrorLog(tracer, CFSTR("Invalid Parameter"));
    _LogEnd(tracer);
    return paramErr;
  }
  if (ppd->num_consts > 0 && ppd->consts) {
    const size_t n = static_cast<size_t>(ppd->num_consts);
    std::unique_ptr<ppd_const_t[], PPDConstraintsDelete> copy(new (std::nothrow) ppd_const_t[n]());
    if (copy) {
      std::copy(ppd->consts, ppd->consts + n, copy.get());
      list->ppdConstT = std::move(copy);  // a second set-up replaces the first copy
      list->iNumOfUIConstraints = ppd->num_consts;
      _DebugLog(tracer, CFSTR("iNumOfUIConstraints = %d"), list->iNumOfUIConstraints);
    }
  }
  _LogEnd(tracer);
  return noErr;
}

const ppd_const_t* CreateUIConstrainstPPDListForEveryUserPaneArgument(const PPDKeyTableEntry* table, SInt32* count,
                                                                    _UIConstraintsList* list) {
  QVDebug* tracer = QVDebug::Start(list, CFSTR("CreateUIConstrainstPPDListForEveryUserPaneArgument"));
  if (!list) {
    _ErrorLog(tracer, CFSTR("Invalid Parameter"));
    _LogEnd(tracer);
    return nullptr;
  }
  // One flag byte per constraint that can take part.
  static_assert(kUIConstraintsSelectableMax == 8192, "the selection's flag array");
  std::vector<UInt8> selected(kUIConstraintsSelectableMax, 0);
  // Constraints from index 8192 on take no part. Without a copied list the number is 0, and the
  // caller still gets an array, though an empty one.
  const SInt32 considered = list->ppdConstT ? std::min<SInt32>(list->iNumOfUIConstraints, kUIConstraintsSelectableMax) : 0;
  SInt32 n = 0;
  for (SInt32 i = 0; i < considered; ++i) {
    const ppd_const_t& k = list->ppdConstT[i];
    // The break counts a constraint once even if both its options are in the table, as with
    // authentication against section management. A null table selects nothing.
    for (const PPDKeyTableEntry* row = table; row && row->keyword[0] != '\0'; ++row) {
      if (std::strcmp(k.option1, row->keyword) == 0 || std::strcmp(k.option2, row->keyword) == 0) {
        selected[static_cast<size_t>(i)] = 1;
        ++n;
        break;
      }
    }
  }
  if (count) *count = n;
  _DebugLog(tracer, CFSTR("iCstLocalCounts = %d"), n);

  auto* node = new (std::nothrow) _UIConstraintsListLocalCtrl{};
  // One zeroed element more than needed, so the array ends with an empty constraint even when n is
  // 0, and a null result is left to mean failure.
  ppd_const_t* array = node ? new (std::nothrow) ppd_const_t[static_cast<size_t>(n) + 1]() : nullptr;
  if (!node || !array) {
    // The array is allocated only after the node, so at most the node exists here.
    delete node;
    if (count) *count = 0;
    _LogEnd(tracer);
    return nullptr;
  }
  // Same range and flags as the counting loop, so exactly n elements are filled, in the PPD's
  // order.
  for (SInt32 i = 0, at = 0; i < considered; ++i)
    if (selected[static_cast<size_t>(i)]) array[at++] = list->ppdConstT[i];
  node->pSelf = node;
  // The node owns the array. The pointer returned to the caller is borrowed and ends with
  // ReleaseUIConstrainstPPDListForEveryUserPaneArgument.
  node->pCstArray = array;
  _UIConstraintsListLocalCtrl* last = list->pTopOfLocalCtrl;
  // Finds the tail. Counting starts at 1 because last already stands on the first node.
  for (SInt32 k = 1; last && last->pNext && k < list->iNumOfLocalAlloc; ++k) last = last->pNext;
  node->pPrev = last;
  if (last)
    last->pNext = node;
  else
    list->pTopOfLocalCtrl = node;
  // Must rise with each linked node, since the release walks no further than this count.
  ++list->iNumOfLocalAlloc;
  _LogEnd(tracer);
  return array;
}

OSStatus UpdateUIConstraintsPPDArgument(const ppd_const_t* list, SInt32 count, const PPDKeyTableEntry* table,
                                        SInt32 rows, CTblRef controls, PDECoreSession* session) {
  UIConstraintsValuePair* cache = nullptr;
  SInt32 cacheCount = 0;
  // Has to run before the loop, which judges the controls by the items the constraints have left
  // enabled.
  UpdateUIConstraintsPPDImplementArgument(list, count, controls, &cache, &cacheCount, session);
  for (SInt16 i = 0; i < PDEControlDataTblGetCount(controls); ++i) {
    PDEControlData* control = PDEControlDataGetByIndex(controls, i);
    if (PDEControlDataKind(control) == kPDEControlKindStaticText) continue;
    // Comes before the related controls, because it may disable this control, and only a disabled
    // control passes its state on.
    vDisableBody(control);
    UIConstraintsPPDDisableRelatedControl(controls, control, table, rows);
  }
  UIConstraintsPPDReleaseValueCache(&cache, &cacheCount);
  return noErr;
}

void UIConstraintsPPDReleaseValueCache(UIConstraintsValuePair** cache, SInt32* cacheCount) {
  if (!cache || !cacheCount) return;
  delete[] *cache;
  *cache = nullptr;
  *cacheCount = 0;
}

OSStatus UpdateUIConstraintsPPDImplementArgument(const ppd_const_t* list, SInt32 count, CTblRef controls,
                                                 UIConstraintsValuePair** cache, SInt32* cacheCount,
                                                 PDECoreSession* session) {
  QVDebug* tracer = QVDebug::Start(session, CFSTR("UpdateUIConstraintsPPDImplementArgument"));
  ppd_file_t* ppd = nullptr;
  GetPPDReference(session, &ppd);
  if (!ppd || !list || count <= 0 || !cache || !cacheCount) {
    FreePPDReference(ppd);
    _LogEnd(tracer);
    return noErr;
  }
  _DebugLog(tracer, CFSTR("iCstCount =%d "), count);

  // The keys of the controls that can be a constraint's target, as bytes, once per pass.
  std::vector<std::pair<PDEControlData*, std::string>> targets;
  for (SInt16 i = 0; i < PDEControlDataTblGetCount(controls); ++i) {
    PDEControlData* control = PDEControlDataGetByIndex(controls, i);
    if (PDEControlDataKind(control) == kPDEControlKindStaticText || !PDEControlDataKey(control)) continue;
    targets.emplace_back(control, Utf8Of(PDEControlDataKey(control)));
  }

  OptionMemo memo;
  PassTexts texts;
  for (SInt32 k = 0; k < count; ++k) {
    const ppd_const_t& constraint = list[k];
    PassTexts::Option1& known = texts.Option(constraint.option1);
    if (known.generation != memo.Generation()) {
      known.option = memo.Get(ppd, constraint.option1);
      known.generation = memo.Generation();
    }
    OptionMemo::Entry* option = known.option;
    if (!option) continue;

    // The value of option1: remembered in this pass, else stored, else the document's
    // paper for "PageSize", else the PPD's current choice.
    bool inForce = false;
    bool found = false;
    if (!known.cacheChecked) {
      known.cacheChecked = true;
      if (const UIConstraintsValuePair* pair = FindCached(*cache, *cacheCount, constraint.option1)) {
        known.cached = true;
        known.value = pair->valueText;
      }
    }
    auto remember = [&](CFStringRef value) {
      if (Remember(cache, cacheCount, known.string.get(), value)) {
        known.cached = true;
        known.value = (*cache)[0].valueText;
      }
    };
    if (known.cached) {
      inForce = known.value == constraint.choice1;
      found = true;
    } else if (CFStringRef option1 = known.string.get()) {
      CFStringRef stored = nullptr;
      if (PDECustomGetJobTicketPPDDict(session, option1, &stored) == noErr && stored) {
        inForce = texts.Utf8(stored) == constraint.choice1;
        found = true;
        remember(stored);
      } else if (std::strcmp(constraint.option1, "PageSize") == 0) {
        Boolean owned = 0;
        CFStringRef paper = GetPaperNameByStandardTicketArgument(&owned, session);
        CFRef<CFStringRef> held(owned ? paper : nullptr);
        if (paper) {
          // This constraint sees the name as it is; later ones see what the cache kept.
          inForce = Utf8Of(paper) == constraint.choice1;
          found = true;
          remember(paper);
        }
      }
    }
    if (!found) {
      const SInt32 current = option->option->curIndex;
      inForce = current >= 0 && static_cast<size_t>(current) < option->choiceKeys.size()
                    ? option->choiceKeys[static_cast<size_t>(current)] == constraint.choice1
                    : constraint.choice1[0] == '\0';
    }

    if (!inForce) continue;
    // Looked up once: a constant string is found by its text, and a pass may meet
    // thousands of constraints in force.
    static const CFStringRef kInForce = CFSTR("Constraints [%s]:[%s] vs [%s]:[%s]");
    _DebugLog(tracer, kInForce, constraint.option1, constraint.choice1, constraint.option2, constraint.choice2);
    for (auto& [control, key] : targets) {
      if (key == constraint.option2) {
        DisableSingle(control, &key, ppd, &constraint, session, memo, texts);
        break;
      }
    }
  }
  FreePPDReference(ppd);
  _LogEnd(tracer);
  return noErr;
}

void UIConstraintsPPDDisableSingleControlOrItemArgument(PDEControlData* control, ppd_file_t* ppd,
                                                        const ppd_const_t* constraint, PDECoreSession* session) {
  OptionMemo memo;
  PassTexts texts;
  DisableSingle(control, nullptr, ppd, constraint, session, memo, texts);
}

namespace {

// controlKey: the control's key in UTF-8 when the caller has it.
void DisableSingle(PDEControlData* control, const std::string* controlKey, ppd_file_t* ppd,
                   const ppd_const_t* constraint, PDECoreSession* session, OptionMemo& memo, PassTexts& texts) {
  if (!control || !constraint) return;
  const UInt32 kind = PDEControlDataKind(control);
  if (kind == kPDEControlKindIcon) return;
  if (!IsChoiceKind(kind)) {
    PDEControlDataSetEnabled(control, false);
    return;
  }
  if (constraint->choice2[0] == '\0') {
    _DebugLog(nullptr, CFSTR("No choice2 (CST ALL)"));
    PDEControlDataSetEnabled(control, false);
    return;
  }
  // The option's set-up takes the key as UTF-8 of at most 40 bytes.
  char key[41];
  OptionMemo::Entry* option = nullptr;
  SInt32 index = -1;
  CFStringRef keyString = PDEControlDataKey(control);
  if (controlKey ? controlKey->size() < sizeof key
                 : keyString && CFStringGetCString(keyString, key, sizeof key, kCFStringEncodingUTF8))
    option = memo.Get(ppd, controlKey ? controlKey->c_str() : key);
  if (option) {
    for (size_t i = 0; i < option->choiceKeys.size(); ++i) {
      if (option->choiceKeys[i] == constraint->choice2) {
        index = static_cast<SInt32>(i);
        break;
      }
    }
  }
  if (index >= 0) {
    PDEControlDataItemSetEnabled(control, index + 1, false);
    CFStringRef stored = texts.Stored(session, control, keyString);
    if (stored && texts.Utf8(stored) == constraint->choice2) {
      // The control shows the forbidden choice: it moves to an allowed one.
      if (kind == kPDEControlKindCheckBox) {
        PDEControlDataSetIntValue(control, index == 0 ? 1 : 0, true);
      } else {
        const SInt32 items = PDEControlDataItemGetCount(control);
        SInt32 item = 1;
        while (item <= items && !PDEControlDataItemIsEnabled(control, item)) ++item;
        if (item <= items) {
          PDEControlDataSetIntValue(control, item, false);
        } else {
          PDEControlDataSetIntValue(control, 1, false);
          PDEControlDataSetEnabled(control, false);
        }
      }
      const bool marks = WriteWouldMark(control, ppd);
      PDECustomSetJobTicketWithArgument(control, session);
      texts.ModelChanged();
      if (marks) memo.Forget();
    }
  }
  if (kind == kPDEControlKindCheckBox) PDEControlDataSetEnabled(control, false);
}

}  // namespace

void vDisableBody(PDEControlData* control) {
  const UInt32 kind = PDEControlDataKind(control);
  if (kind != kPDEControlKindPopup && kind != kPDEControlKindRadioGroup) return;
  const SInt32 items = PDEControlDataItemGetCount(control);
  SInt32 enabled = 0;
  for (SInt32 item = 1; item <= items; ++item)
    if (PDEControlDataItemIsEnabled(control, item)) ++enabled;
  // One enabled item leaves nothing to choose: a pop-up of three with two forbidden is disabled.
  // With none enabled the control's state is not touched here.
  if (enabled == 1) PDEControlDataSetEnabled(control, false);
}

void UIConstraintsPPDDisableRelatedControl(CTblRef controls, PDEControlData* control, const PPDKeyTableEntry* table,
                                           SInt32 rows) {
  if (!control) {
    _DebugLog(nullptr, CFSTR("control is NULL."));
    return;
  }
  // Related controls follow only into the disabled state; an enabled base control does not enable
  // them.
  if (PDEControlDataIsEnabled(control)) {
    _DebugLog(nullptr, CFSTR("Base control is enable."));
    return;
  }
  for (SInt32 r = 0; table && r < rows; ++r) {
    // The first row with the control's ID decides, and the search ends there whether or not it has
    // related controls.
    if (table[r].controlId != PDEControlDataID(control)) continue;
    const RelatedControlList* related = table[r].pRelated;
    if (!related || !related->ids) {
      _DebugLog(nullptr, CFSTR("no related controls."));
      return;
    }
    const SInt32 n = std::min<SInt32>(related->count, kRelatedControlMax);
    _DebugLog(nullptr, CFSTR("related control table count=%d"), n);
    for (SInt32 i = 0; i < n; ++i) {
      _DebugLog(nullptr, CFSTR("related control cid=%d"), related->ids[i]);
      // An ID that has no control in this table is passed over.
      if (PDEControlData* other = PDEControlDataGetByID(controls, static_cast<UInt32>(related->ids[i])))
        PDEControlDataSetEnabled(other, false);
    }
    return;
  }
}

OSStatus ReleaseUIConstrainstPPDListForEveryUserPaneArgument(_UIConstraintsList* list) {
  // Unlike UIConstraintsPPDFinalize, a null list still gives noErr here.
  if (!list) {
    _ErrorLog(nullptr, CFSTR("Invalid Parameter"));
    return noErr;
  }
  _UIConstraintsListLocalCtrl* node = list->pTopOfLocalCtrl;
  for (SInt32 i = 0; node && i < list->iNumOfLocalAlloc; ++i) {
    // Read before the node is deleted, since the link is part of it.
    _UIConstraintsListLocalCtrl* next = node->pNext;
    delete[] node->pCstArray;
    delete node;
    node = next;
  }
  // Pointer and count are reset together, so new selections can be added to the same list
  // afterwards.
  list->pTopOfLocalCtrl = nullptr;
  list->iNumOfLocalAlloc = 0;
  return noErr;
}

OSStatus UIConstraintsPPDFinalize(_UIConstraintsList* list) {
  if (!list) {
    _ErrorLog(nullptr, CFSTR("Invalid Parameter"));
    return paramErr;
  }
  list->ppdConstT.reset();
  list->iNumOfUIConstraints = 0;
  return noErr;
}
