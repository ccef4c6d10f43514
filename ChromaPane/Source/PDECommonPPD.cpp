// The pane's side of the queue's PPD: choice lists, conflict flags, menus from the
// choices and the PPD's text encodings.  The calls into the CUPS PPD interface go through
// the printing layer's PPD helper.
#include "QVPPD.h"

#include <cstring>

#include "NSMenu.h"
#include "NSStringEncoding.h"
#include "PDECommon.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// A text of the PPD's bytes; the empty text when the bytes are not of the encoding, so
// that every choice keeps its place in the list.
CFRef<CFStringRef> Decode(const char* bytes, CFStringEncoding encoding) {
  if (bytes) {
    CFRef<CFStringRef> s(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                                 static_cast<CFIndex>(std::strlen(bytes)), encoding, false));
    // Bytes that don't fit the encoding make the call return null, and control falls through to
    // the empty text below.
    if (s) return s;
  }
  // The result must never be null: the texts go into arrays whose callbacks retain each value, and
  // a null among them would crash.
  return CFRef<CFStringRef>::Retain(CFSTR(""));
}

// Foundation and Core Foundation number the same encoding differently (UTF-8 is 4 in one,
// 0x08000100 in the other), so each row carries both constants and one can't stand in for the
// other.
struct EncodingName {
  const char* name;
  NSStringEncoding foundation;
  CFStringEncoding core;
};

// Compared exactly: "utf8" and every other name fall back to Mac Roman.
constexpr EncodingName kEncodings[] = {
    {"ISOLatin1", NSISOLatin1StringEncoding, kCFStringEncodingISOLatin1},
    {"WindowsANSI", NSWindowsCP1252StringEncoding, kCFStringEncodingWindowsLatin1},
    {"JIS83-RKSJ", NSShiftJISStringEncoding, kCFStringEncodingShiftJIS},
    {"UTF-8", NSUTF8StringEncoding, kCFStringEncodingUTF8},
    {"UTF8", NSUTF8StringEncoding, kCFStringEncodingUTF8},
};

// Null covers a missing PPD, a PPD that names no encoding and a name outside the table; both
// callers turn it into Mac Roman.
const EncodingName* EncodingOf(ppd_file_t* ppd) {
  if (!ppd || !ppd->lang_encoding) return nullptr;
  for (const EncodingName& e : kEncodings)
    if (std::strcmp(ppd->lang_encoding, e.name) == 0) return &e;
  return nullptr;
}

}  // namespace

NSStringEncoding Common::commonGetEncodingFromPPD(ppd_file_s* ppd) {
  const EncodingName* e = EncodingOf(ppd);
  return e ? e->foundation : NSMacOSRomanStringEncoding;
}

CFStringEncoding Common::commonGetCFStringEncodingFromPPD(ppd_file_s* ppd) {
  const EncodingName* e = EncodingOf(ppd);
  return e ? e->core : kCFStringEncodingMacRoman;
}

Boolean Common::commonIsPPDChoiceConflicted_option_choice(ppd_file_s* ppd, const char* option, const char* choice) {
  return QVPPDChoiceWouldConflict(ppd, option, choice);
}

OSStatus Common::commonGetUIListFromPPD_key_array_count(ppd_file_s* ppd, const char* key, CFMutableArrayRef array,
                                                        SInt16* count) {
  if (!ppd || !key || !array) return 0;
  CFStringEncoding encoding = commonGetCFStringEncodingFromPPD(ppd);
  ppd_option_t* o = QVPPDFindOption(ppd, key);
  if (!o || o->num_choices <= 0 || !o->choices) return 0;
  for (int i = 0; i < o->num_choices; ++i) {
    ppd_choice_t* c = &o->choices[i];
    const char* keyword = QVPPDKeyword(c->choice);
    bool conflicted = commonIsPPDChoiceConflicted_option_choice(ppd, key, keyword);
    CFRef<CFStringRef> texts[kPPDChoiceRecordCount] = {
        Decode(o->keyword, encoding), Decode(QVPPDKeyword(o->defchoice), encoding), Decode(keyword, encoding),
        Decode(c->text, encoding),
        CFRef<CFStringRef>::Retain(conflicted ? kPPDChoiceConflictTrue : kPPDChoiceConflictFalse)};
    const void* values[kPPDChoiceRecordCount];
    for (CFIndex k = 0; k < kPPDChoiceRecordCount; ++k) values[k] = texts[k].get();
    CFRef<CFArrayRef> record(CFArrayCreate(kCFAllocatorDefault, values, kPPDChoiceRecordCount, &kCFTypeArrayCallBacks));
    if (!record) continue;
    CFArrayAppendValue(array, record.get());
    if (count) ++*count;
  }
  return 0;
}

// The caller's array is replaced only once a new list exists, so the error returns leave it
// untouched. An option without choices still succeeds, with an empty list.
OSStatus Common::commonGetPPDArrayForUIOption_key_array(ppd_file_s* ppd, const char* key,
                                                        CFRef<CFMutableArrayRef>* array) {
  if (!ppd || !key || !QVPPDFindOption(ppd, key)) return -30888;
  if (!array) return paramErr;
  CFRef<CFMutableArrayRef> list(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  if (!list) return -30870;
  *array = list;
  // The count is dropped, as the array knows its own length.
  SInt16 count = 0;
  commonGetUIListFromPPD_key_array_count(ppd, key, list.get(), &count);
  return 0;
}

void Common::commonReBuildMenuFromPPD_table(ppd_file_s* ppd, ColorControlRow* row) {
  if (!ppd || !row || !ColorRowHasKeyword(*row)) return;
  ppd_option_t* o = QVPPDFindOption(ppd, row->keyword);
  auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
  if (!o || !popUp || !popUp->menu()) return;
  NSMenu* menu = popUp->menu();
  popUp->removeAllItems();
  CFStringEncoding titles = CFStringConvertNSStringEncodingToEncoding(commonGetEncodingFromPPD(ppd));
  for (int i = 0; i < o->num_choices; ++i) {
    ppd_choice_t* c = &o->choices[i];
    CFRef<CFStringRef> title = Decode(c->text, titles);
    // Through the menu, so that equal titles still give one item each.
    menu->addItemWithTitle_action_keyEquivalent(title.get(), std::string(), CFSTR(""));
    CFRef<CFStringRef> keyword = Decode(QVPPDKeyword(c->choice), kCFStringEncodingASCII);
    if (NSMenuItem* item = popUp->itemAtIndex(i)) item->setRepresentedObject(keyword.get());
  }
}

// The table ends at the first row without a control. Rebuilding empties the pop-ups, so profile
// items have to be added after this call, or they are lost.
void Common::commonBuildPDEItem_ppdfile(ColorControlRow* table, ppd_file_s* ppd) {
  for (CFIndex i = 0; table && table[i].control; ++i) {
    commonSetControlTitleFromLocalizeString(&table[i]);
    if (table[i].type == kColorRowPopUp) commonReBuildMenuFromPPD_table(ppd, &table[i]);
  }
}
