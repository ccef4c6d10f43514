/*
 * Applies the PPD's UI constraints to a pane by disabling the items and controls that the current
 * choices forbid. UIConstraintsPPDInitializeArgument copies the constraints into a shared list,
 * CreateUIConstrainstPPDListForEveryUserPaneArgument selects those that name the pane's keywords,
 * and UpdateUIConstraintsPPDArgument runs one pass over that selection. In a pass the value of
 * option1 is compared with choice1, and on a match DisableSingle acts on the control for option2,
 * which can also move a stored choice and write it to the ticket. A pass only disables, so
 * controls must be enabled again before the next one.
 */
#include "UIConstraintsPPD.h"

#include <cups/ppd.h>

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
void CacheText(CFStringRef text, char (&buffer)[kCacheTextSize], CFStringRef* copy) {
  // CFStringGetCString needs room for the terminating null too, so 41 bytes of text fit and 42 do
  // not. After a failure the buffer's content is not usable, hence the reset.
  if (!text || !CFStringGetCString(text, buffer, kCacheTextSize, kCFStringEncodingUTF8)) buffer[0] = '\0';
  *copy = CFStringCreateWithCString(kCFAllocatorDefault, buffer, kCFStringEncodingUTF8);
}

const UIConstraintsValuePair* FindCached(const UIConstraintsValuePair* cache, SInt32 count, const char* keyword) {
  // The newest pair comes first and wins. A pair whose value did not fit is still found, with an
  // empty value.
  for (SInt32 i = 0; cache && i < count; ++i)
    if (std::strcmp(cache[i].keywordText, keyword) == 0) return &cache[i];
  return nullptr;
}

// The new pair goes first; the older ones move back one place.
void Remember(UIConstraintsValuePair** cache, SInt32* count, CFStringRef keyword, CFStringRef value) {
  // If memory runs out the cache stays as it was and merely lacks this pair; the caller already
  // has the value for its own comparison.
  auto* grown = new (std::nothrow) UIConstraintsValuePair[static_cast<size_t>(*count) + 1]();
  if (!grown) return;
  // The byte copy hands the string references of the old pairs to the new array, so the old array
  // is deleted without releasing them.
  if (*cache && *count > 0) std::memcpy(grown + 1, *cache, sizeof(UIConstraintsValuePair) * static_cast<size_t>(*count));
  CacheText(keyword, grown[0].keywordText, &grown[0].keyword);
  CacheText(value, grown[0].valueText, &grown[0].value);
  delete[] *cache;
  *cache = grown;
  ++*count;
}

// The option records a pass sets up, by keyword.  A record depends only on the PPD and
// its marks, and within a pass the marks change only where the pass writes a choice, so
// a record is set up once per keyword until then instead of once per constraint.
class OptionMemo {
 public:
  // The record set up for the keyword, or none when the set-up answers no.
  _PPDUIOption* Get(ppd_file_t* ppd, const char* keyword) {
    // A failed set-up is remembered as well, so a keyword the PPD cannot serve is not tried again
    // until Forget.
    for (auto& entry : entries_)
      if (entry->keyword == keyword) return entry->ok ? entry->option.get() : nullptr;
    auto entry = std::make_unique<Entry>();
    entry->keyword = keyword;
    entry->ok = SetupPPDUIOption(entry->option.get(), ppd, keyword);
    entries_.push_back(std::move(entry));
    return entries_.back()->ok ? entries_.back()->option.get() : nullptr;
  }
  // The PPD's marks changed.
  void Forget() { entries_.clear(); }

 private:
  struct Entry {
    std::string keyword;
    bool ok = false;
    ScopedPPDUIOption option;
  };
  // Each entry has its own allocation, so growth of the vector moves only pointers and the records
  // given out by Get stay where they are. Forget ends their life.
  std::vector<std::unique_ptr<Entry>> entries_;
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

void DisableSingle(PDEControlData* control, ppd_file_t* ppd, const ppd_const_t* constraint, PDECoreSession* session,
                   OptionMemo& memo);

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
  // A PPD without constraints leaves the list unchanged, and the result is still noErr.
  if (ppd->num_consts > 0 && ppd->consts) {
    const size_t n = static_cast<size_t>(ppd->num_consts);
    // A plain byte copy is enough because ppd_const_t holds its names in arrays, not through
    // pointers. The list can therefore outlive the PPD.
    void* copy = std::calloc(1, n * sizeof(ppd_const_t) + 1);
    // The previous copy is freed only once the new one exists; when the allocation fails, the old
    // copy and its count stay in use together.
    if (copy) {
      std::memcpy(copy, ppd->consts, n * sizeof(ppd_const_t));
      std::free(list->ppdConstT);  // a second set-up replaces the first copy
      list->ppdConstT = static_cast<ppd_const_t*>(copy);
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
  // Either reference may be null if its string could not be created. The reset at the end makes a
  // second call do nothing.
  for (SInt32 i = 0; *cache && i < *cacheCount; ++i) {
    if ((*cache)[i].keyword) CFRelease((*cache)[i].keyword);
    if ((*cache)[i].value) CFRelease((*cache)[i].value);
  }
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
    // The reference obtained above is given back on this early exit too, not just at the end of
    // the pass.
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
  for (SInt32 k = 0; k < count; ++k) {
    const ppd_const_t& constraint = list[k];
    // Without a record for option1 there is no current choice to fall back on, so the constraint
    // is dropped before any lookup.
    _PPDUIOption* option = memo.Get(ppd, constraint.option1);
    if (!option) continue;

    // The value of option1: remembered in this pass, else stored, else the document's
    // paper for "PageSize", else the PPD's current choice.
    std::string value;
    // A flag of its own, because a remembered or stored value can be the empty text, and that must
    // not be taken for a missing one.
    bool found = false;
    if (const UIConstraintsValuePair* pair = FindCached(*cache, *cacheCount, constraint.option1)) {
      value = pair->valueText;
      found = true;
    } else if (CFRef<CFStringRef> option1 = Utf8String(constraint.option1)) {
      CFStringRef stored = nullptr;
      if (PDECustomGetJobTicketPPDDict(session, option1.get(), &stored) == noErr && stored) {
        value = Utf8Of(stored);
        found = true;
        Remember(cache, cacheCount, option1.get(), stored);
      } else if (std::strcmp(constraint.option1, "PageSize") == 0) {
        // Tells whether the paper name has to be released here. Remember makes its own strings, so
        // the release can follow it.
        Boolean owned = 0;
        CFStringRef paper = GetPaperNameByStandardTicketArgument(&owned, session);
        if (paper) {
          // This constraint sees the name as it is; later ones see what the cache kept.
          value = Utf8Of(paper);
          found = true;
          Remember(cache, cacheCount, option1.get(), paper);
          if (owned) CFRelease(paper);
        }
      }
    }
    // This value is not put in the cache: after memo.Forget the record is set up anew, and its
    // current index may differ.
    if (!found) value = Utf8Of(PPDUIOptionIndexToKey(option, option->curIndex));

    // A constraint works in one direction, from option1 to option2; the opposite effect needs an
    // entry of its own in the list.
    if (value != constraint.choice1) continue;
    _DebugLog(tracer, CFSTR("Constraints [%s]:[%s] vs [%s]:[%s]"), constraint.option1, constraint.choice1,
              constraint.option2, constraint.choice2);
    for (auto& [control, key] : targets) {
      if (key == constraint.option2) {
        DisableSingle(control, ppd, &constraint, session, memo);
        // Only the first control with that key is handled.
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
  // A single call is not part of a pass, so it starts with an empty memo.
  OptionMemo memo;
  DisableSingle(control, ppd, constraint, session, memo);
}

namespace {

void DisableSingle(PDEControlData* control, ppd_file_t* ppd, const ppd_const_t* constraint, PDECoreSession* session,
                   OptionMemo& memo) {
  if (!control || !constraint) return;
  const UInt32 kind = PDEControlDataKind(control);
  if (kind == kPDEControlKindIcon) return;
  // There is no item to single out, so the whole control is disabled whatever choice2 says.
  if (!IsChoiceKind(kind)) {
    PDEControlDataSetEnabled(control, false);
    return;
  }
  // An empty choice2 forbids the option as such, not one of its choices.
  if (constraint->choice2[0] == '\0') {
    _DebugLog(nullptr, CFSTR("No choice2 (CST ALL)"));
    PDEControlDataSetEnabled(control, false);
    return;
  }
  char key[41];
  _PPDUIOption* option = nullptr;
  SInt32 index = -1;
  CFStringRef controlKey = PDEControlDataKey(control);
  // A key longer than 40 bytes, or one without a record, leaves index at -1, and no single item is
  // disabled.
  if (controlKey && CFStringGetCString(controlKey, key, sizeof key, kCFStringEncodingUTF8))
    option = memo.Get(ppd, key);
  if (option) {
    for (SInt32 i = 0; option->choices && i < option->numChoices; ++i) {
      if (Utf8Of(option->choices[i].key) == constraint->choice2) {
        index = i;
        break;
      }
    }
  }
  if (index >= 0) {
    // The index counts PPD choices from 0 and items count from 1, so choice 2 is item 3. This
    // holds only while the items stand in the order of the PPD's choices.
    PDEControlDataItemSetEnabled(control, index + 1, false);
    CFStringRef stored = nullptr;
    // The ticket decides, not the control: a choice is moved only when the stored text is the
    // forbidden one.
    if (PDECustomGetJobTicketPPDDict(session, controlKey, &stored) == noErr && Utf8Of(stored) == constraint->choice2) {
      // The control shows the forbidden choice: it moves to an allowed one.
      if (kind == kPDEControlKindCheckBox) {
        // With choice 0 forbidden the box takes value 1, and with choice 1 forbidden it takes 0.
        PDEControlDataSetIntValue(control, index == 0 ? 1 : 0, true);
      } else {
        const SInt32 items = PDEControlDataItemGetCount(control);
        // The forbidden item was disabled above, so the search cannot return it. If items 1 and 2
        // of three are disabled, item 3 is taken.
        SInt32 item = 1;
        while (item <= items && !PDEControlDataItemIsEnabled(control, item)) ++item;
        if (item <= items) {
          PDEControlDataSetIntValue(control, item, false);
        } else {
          // No item is allowed any more: the value goes to item 1 and the control as a whole is
          // disabled.
          PDEControlDataSetIntValue(control, 1, false);
          PDEControlDataSetEnabled(control, false);
        }
      }
      // Asked before the write, because the write may mark the choice and the answer would then be
      // no.
      const bool marks = WriteWouldMark(control, ppd);
      PDECustomSetJobTicketWithArgument(control, session);
      // Ends the life of the records, including the one option points to, so option must not be
      // used after this.
      if (marks) memo.Forget();
    }
  }
  // Applies whichever choice is forbidden, and even when it was not found: with one of two states
  // ruled out there is nothing left to switch.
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
  // Matches the calloc in the set-up; free accepts null, so a second call or one without a set-up
  // does no harm. Selections hold their own copies and are released separately.
  std::free(list->ppdConstT);
  list->ppdConstT = nullptr;
  list->iNumOfUIConstraints = 0;
  return noErr;
}
