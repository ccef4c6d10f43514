// The controls to and from the print settings, and the registered profiles that seven
// pop-ups offer after the PPD's choices.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "NSMenu.h"
#include "PDECommon.h"
#include "PDECommonText.h"
#include "QVNibblePath.h"
#include "QVPListClient.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// Values of a record's iLocation. Any other value gives a path without a directory and a title
// without a location.
enum { kLocationDisk = 4, kLocationCard = 5 };

// A range test, so every profile list must keep its number between the RGB and SIM ones.
bool IsProfileRow(const ColorControlRow* row) {
  return row && row->profileList >= kColorProfileListRGB && row->profileList <= kColorProfileListSIM;
}

// Any list other than RGB and DST lands in the SIM table, even one that is no profile list, so
// callers check IsProfileRow first.
int StoreTableOf(const ColorControlRow* row) {
  switch (row->profileList) {
    case kColorProfileListRGB: return kQVTableRGB;
    case kColorProfileListDST: return kQVTableDST;
    default: return kQVTableSIM;
  }
}

// Menu building, storing and finding all count records through this one filter. If they differed,
// a menu position would point at another profile.
bool InMenu(const ProfileRecord& r) { return r.iInMenu == 3 || r.iInMenu == 4 || r.iInMenu == 6; }

// The occupied records: the count as the file gave it, kept inside the table.
int32_t Occupied(const ProfileRecordTable& t) { return t.iNum < 0 ? 0 : t.iNum > kQVTableSlots ? kQVTableSlots : t.iNum; }

// Reads at most kQVTextField - 1 bytes, so a field without a terminating zero can't run into the
// next one.
std::string Field(const char (&field)[kQVTextField]) { return std::string(field, strnlen(field, kQVTextField - 1)); }

std::string PrinterPath(const ProfileRecord& r) {
  switch (r.iLocation) {
    case kLocationDisk: return "/ata1a/data/USfiles/Profiles/" + Field(r.FileName);
    case kLocationCard: return "/ataCf1a/data/USfiles/Profiles/" + Field(r.FileName);
    default: return Field(r.FileName);
  }
}

// The row's table, read afresh (the file may have changed since the menus were built);
// a failed read leaves it empty.
std::unique_ptr<ProfileRecordTable> ReadTable(const ColorControlRow* row) {
  auto table = std::make_unique<ProfileRecordTable>();
  std::memset(table.get(), 0, sizeof *table);
  // Cleared again so that nothing from a failed read counts; iNum is then 0 and the loops find no
  // records.
  if (QVPListReadProfile_Dict(table.get(), StoreTableOf(row)) != 0) std::memset(table.get(), 0, sizeof *table);
  return table;
}

// With the keyword "ABC" and the suffix "Custom" the key is "ABCCustom". The flag and the file
// name thus sit beside the option's own entry.
CFRef<CFStringRef> DerivedKey(const ColorControlRow* row, const char* suffix) {
  return QVChromaAscii((std::string(row->keyword) + suffix).c_str());
}

CFIndex ChoiceCount(const ColorControlRow* row) { return row->choices ? CFArrayGetCount(row->choices.get()) : 0; }

// The caller must have checked that the row has choices and that the index is below ChoiceCount,
// as the array does not tolerate an index out of range.
CFStringRef RecordField(const ColorControlRow* row, CFIndex index, CFIndex field) {
  return PPDChoiceRecordGet(CFArrayGetValueAtIndex(row->choices.get(), index), field);
}

// A null key or value would crash the dictionary's retain callback; here it leaves the old entry
// in place.
void SetText(CFMutableDictionaryRef dict, CFStringRef key, CFStringRef value) {
  if (key && value) CFDictionarySetValue(dict, key, value);
}

// "%s(%s)%s": file name, profile name, location; at most 255 bytes, cut on a character
// boundary so that the title stays UTF-8.
CFRef<CFStringRef> ProfileTitle(const ProfileRecord& r, CFStringRef disk, CFStringRef card) {
  char location[128] = "";
  CFStringRef where = r.iLocation == kLocationDisk ? disk : r.iLocation == kLocationCard ? card : nullptr;
  if (where && !CFStringGetCString(where, location, sizeof location, kCFStringEncodingUTF8)) location[0] = '\0';
  std::string title = Field(r.FileName) + "(" + Field(r.ProfileName) + ")" + location;
  if (title.size() > 255) {
    // title[cut] is the first byte to be dropped. If a three-byte character fills bytes 254 to
    // 256, byte 255 is a continuation byte, so cut moves back to 254 and the whole character goes.
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  CFRef<CFStringRef> text(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(title.data()),
                                                  static_cast<CFIndex>(title.size()), kCFStringEncodingUTF8, false));
  // A name that isn't valid UTF-8 still yields a title, so its item is added and later positions
  // stay in step.
  return text ? text : CFRef<CFStringRef>::Retain(CFSTR(""));
}

}  // namespace

// Rows without a profile list are passed over quietly, so the synchronising loop can call this for
// any row without adding stray keys.
SInt32 Common::commonSetTicketAddedProfileFlag_dict_flag(const ColorControlRow* row, CFMutableDictionaryRef dict,
                                                        CFStringRef flag) {
  if (!IsProfileRow(row) || !dict) return 0;
  CFRef<CFStringRef> key = DerivedKey(row, "Custom");
  SetText(dict, key.get(), flag);
  return 0;
}

// The value is borrowed from the dictionary and may be of any type, so the caller checks for a
// string before comparing.
CFTypeRef Common::commonGetTicketAddedProfileFlag_dict(const ColorControlRow* row, CFDictionaryRef dict) {
  if (!IsProfileRow(row) || !dict) return nullptr;
  CFRef<CFStringRef> key = DerivedKey(row, "Custom");
  return key ? CFDictionaryGetValue(dict, key.get()) : nullptr;
}

// The position counts from 1 and only over records that appear in the menu. If the first and third
// records are in the menu and the second is not, position 2 selects the third.
SInt32 Common::commonSetTicketAddedProfile_dict_select(const ColorControlRow* row, CFMutableDictionaryRef dict,
                                                      SInt16 position) {
  if (!dict || !IsProfileRow(row)) return -1;
  std::unique_ptr<ProfileRecordTable> table = ReadTable(row);
  std::string path;
  for (int32_t i = 0, number = 0; i < Occupied(*table); ++i) {
    if (!InMenu(table->litem[i])) continue;
    if (++number == position) {
      path = PrinterPath(table->litem[i]);
      break;
    }
  }
  CFRef<CFStringRef> pathText = QVChromaUtf8(path.c_str());
  CFRef<CFStringRef> filenameKey = DerivedKey(row, "CustomFilename");
  // The plain path is only tested here, never stored; the entry written below is its
  // nibble-encoded form. Returning at this point leaves the dictionary unchanged.
  if (!pathText || !filenameKey) return 0;
  // The PPD has no choice that stands for a profile, so the option's own entry gets the first
  // choice and the two Custom entries carry the real selection.
  if (ChoiceCount(row) > 0) SetText(dict, RecordField(row, 0, kPPDChoiceOptionKeyword), RecordField(row, 0, kPPDChoiceKeyword));
  CFRef<CFStringRef> encoded = QVChromaAscii(QVNibbleEncode(path).c_str());
  SetText(dict, filenameKey.get(), encoded.get());
  commonSetTicketAddedProfileFlag_dict_flag(row, dict, CFSTR("True"));
  return 0;
}

// The reverse of storing a selection: gives the 1-based menu position of the stored path, 0 when
// no record matches and -1 for unusable arguments.
SInt16 Common::commonGetTicketAddedProfile_dict(const ColorControlRow* row, CFDictionaryRef dict) {
  if (!dict || !IsProfileRow(row)) return -1;
  std::unique_ptr<ProfileRecordTable> table = ReadTable(row);
  CFRef<CFStringRef> filenameKey = DerivedKey(row, "CustomFilename");
  if (!filenameKey) return 0;
  std::string wanted;
  if (!QVNibbleDecodeStoredPath(CFDictionaryGetValue(dict, filenameKey.get()), &wanted)) return 0;
  SInt16 number = 0;
  for (int32_t i = 0; i < Occupied(*table); ++i) {
    const ProfileRecord& r = table->litem[i];
    if (!InMenu(r)) continue;
    // Counted before the location test, because a record that can't match still takes up a place
    // in the menu.
    ++number;
    if ((r.iLocation == kLocationDisk || r.iLocation == kLocationCard) && PrinterPath(r) == wanted) return number;
  }
  return 0;
}

// Writes each control's state into the model dictionary, then copies that dictionary to the top
// level of the settings.
OSStatus Common::commonSyncTicketFromPane_session_table(PMPrintSettings settings, PMPrintSession session,
                                                       ColorControlRow* table) {
  CFMutableDictionaryRef dict = commonGetModelDictionary_session(settings, session);
  if (!dict) return 0;
  for (CFIndex i = 0; table && table[i].control; ++i) {
    ColorControlRow* row = &table[i];
    if (!ColorRowHasKeyword(*row) || !row->choices) continue;
    SInt32 v = commonGetControlValueFromPPDWithSInt32(row);
    // A negative value means there is no usable selection, so the row's earlier entries stay.
    if (v < 0) continue;
    CFIndex n = ChoiceCount(row);
    if (v < n) {
      SetText(dict, RecordField(row, v, kPPDChoiceOptionKeyword), RecordField(row, v, kPPDChoiceKeyword));
      commonSetTicketAddedProfileFlag_dict_flag(row, dict, CFSTR("False"));
    } else {
      // Profile items follow the n PPD choices. With 5 choices, item 5 is profile position 1 and
      // item 7 is position 3.
      commonSetTicketAddedProfile_dict_select(row, dict, static_cast<SInt16>(v - n + 1));
      commonSetTicketAddedProfileFlag_dict_flag(row, dict, CFSTR("True"));
    }
  }
  return commonCFDictionaryMapToTicket_copyDict(settings, dict);
}

OSStatus Common::commonSyncPaneFromTicket_session_table(PMPrintSettings settings, PMPrintSession session,
                                                       ColorControlRow* table) {
  CFMutableDictionaryRef dict = commonGetModelDictionary_session(settings, session);
  if (!dict) return 0;
  for (CFIndex i = 0; table && table[i].control; ++i) {
    ColorControlRow* row = &table[i];
    if (!ColorRowHasKeyword(*row) || !row->choices) continue;
    bool hasValue = false;
    SInt32 value = -1;
    CFTypeRef flag = commonGetTicketAddedProfileFlag_dict(row, dict);
    if (IsProfileRow(row) && flag && CFGetTypeID(flag) == CFStringGetTypeID() &&
        QVChromaSame(static_cast<CFStringRef>(flag), CFSTR("True"))) {
      SInt16 p = commonGetTicketAddedProfile_dict(row, dict);
      // The inverse of the position sum used when storing: with 5 choices, position 1 gives item
      // 5. A profile that is no longer found falls back to the PPD's default.
      value = p < 1 ? commonGetDefualtValueFromPPDWithSInt32(row) : static_cast<SInt32>(ChoiceCount(row)) + p - 1;
      hasValue = true;
    } else {
      CFRef<CFStringRef> keyword = QVChromaUtf8(row->keyword);
      CFTypeRef stored = keyword ? CFDictionaryGetValue(dict, keyword.get()) : nullptr;
      // A missing entry selects the default, while an entry that isn't a string leaves the control
      // as it is.
      if (!stored) {
        value = commonGetDefualtValueFromPPDWithSInt32(row);
        hasValue = true;
      } else if (CFGetTypeID(stored) == CFStringGetTypeID()) {
        value = commonGetTicketValueWithSInt32_option_choice(row, keyword.get(), stored);
        hasValue = true;
      }
    }
    if (hasValue && value != -1) commonSetControlValueWithSInt32_value(row, value);
  }
  // This direction writes to the settings too: the dictionary's entries are copied to the top
  // level even though only controls were set.
  return commonCFDictionaryMapToTicket_copyDict(settings, dict);
}

// Appends to the menus without clearing them, so it belongs after the PPD rebuild and once per
// rebuild; a second call would list every profile twice. A failed read adds nothing and returns
// its status.
SInt32 Common::commonAddMenuFromProfilePlist(ColorControlRow* table) {
  auto tables = std::make_unique<ProfileRecordTable[]>(3);
  std::memset(tables.get(), 0, 3 * sizeof(ProfileRecordTable));
  // The store's order is RGB, SIM, DST; indexing by the kQVTable constants lets StoreTableOf pick
  // the right table below.
  int status = QVPListReadProfile_All(&tables[kQVTableRGB], &tables[kQVTableSIM], &tables[kQVTableDST]);
  if (status != 0) return status;
  CFRef<CFStringRef> disk = QVChromaLocalized(CFSTR("Disk"));
  CFRef<CFStringRef> card = QVChromaLocalized(CFSTR("Card"));
  for (CFIndex i = 0; table && table[i].control; ++i) {
    ColorControlRow* row = &table[i];
    auto* popUp = dynamic_cast<NSPopUpButton*>(row->control);
    if (!IsProfileRow(row) || row->type != kColorRowPopUp || !popUp) continue;
    const ProfileRecordTable& t = tables[StoreTableOf(row)];
    for (int32_t k = 0; k < Occupied(t); ++k) {
      if (!InMenu(t.litem[k])) continue;
      CFRef<CFStringRef> title = ProfileTitle(t.litem[k], disk.get(), card.get());
      // Through the menu, so that a title equal to another item's still adds an item.
      popUp->menu()->addItemWithTitle_action_keyEquivalent(title.get(), std::string(), CFSTR(""));
    }
  }
  return 0;
}
