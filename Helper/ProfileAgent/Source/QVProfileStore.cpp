#include "QVProfileStore.h"

#include <charconv>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "QVPropertyListDocument.h"

// The six column names serve twice: as the key of a column dictionary and as the prefix of the
// cell keys inside it. Changing one makes existing files fail the shape check, because that column
// is no longer found.
const char cIndexOnDeviceKey[32] = "IndexOnDevice";
const char cInMenuKey[32] = "InMenu";
const char cProfileClassKey[32] = "ProfileClass";
const char cFileNameKey[32] = "FileName";
const char cProfileNameKey[32] = "ProfileName";
const char cLocationKey[32] = "Location";
const char cPlistVersionKey[32] = "PlistVersion";

// The position is the table number, so the order must stay as it is.
static const char* const kTableNames[3] = {"RGB", "SIM", "DST"};

// Callers also use this as the range check for a table number: null means there is no such table.
const char* QVTableName(int tableNumber) {
  return tableNumber >= 0 && tableNumber <= 2 ? kTableNames[tableNumber] : nullptr;
}

namespace {

// Cell keys are "%s%04d"; built once, since every read and write of a file visits
// all 9,000 of them.
struct CellKeys {
  // The same keys in two forms: CF strings for the writer and the parsed tree, string views for
  // lookups in a checked document.
  CFStringRef key[6][kQVTableSlots];
  char text[6][kQVTableSlots][kQVTextField];
  std::string_view view[6][kQVTableSlots];  // the texts, measured once
  CellKeys() {
    const char* columns[6] = {cIndexOnDeviceKey, cInMenuKey, cProfileClassKey,
                              cFileNameKey, cProfileNameKey, cLocationKey};
    for (int c = 0; c < 6; ++c)
      for (int i = 0; i < kQVTableSlots; ++i) {
        // Column IndexOnDevice at slot 7 gives "IndexOnDevice0007". The zero padding gives every
        // slot below 10000 the same key length.
        snprintf(text[c][i], sizeof text[c][i], "%s%04d", columns[c], i);
        key[c][i] = QVCFConstantString(text[c][i]);
        view[c][i] = text[c][i];
      }
  }
};
// These numbers index the key arrays and the col arrays, and are also the bit positions in a
// snapshot's present mask, so every list in column order must follow them.
enum { kColIndex, kColInMenu, kColClass, kColFileName, kColProfileName, kColLocation };

// The static is built on the first call, and the language makes that safe when several threads
// arrive together. It is handed out by reference because its views point into its own text array.
const CellKeys& Keys() {
  static const CellKeys keys;
  return keys;
}

CFStringRef Key(const char* text) { return QVCFConstantString(text); }

// The dictionary retains the number through its value callbacks, so the local reference can go at
// the end of the call.
void SetInt(CFMutableDictionaryRef d, CFStringRef key, int32_t v) {
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
  CFDictionarySetValue(d, key, n);
}

// A text field as a string cell; a text that is not UTF-8, or that the property-list
// writer cannot carry, gets no cell, so that one such name never stops the whole file.
void SetText(CFMutableDictionaryRef d, CFStringRef key, const char field[kQVTextField]) {
  // The length is bounded because a field may fill all its bytes and have no terminator.
  size_t len = strnlen(field, kQVTextField);
  CFRef<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(field),
                                               static_cast<CFIndex>(len), kCFStringEncodingUTF8, false));
  if (s && QVCFPropertyListCanCarry(s)) CFDictionarySetValue(d, key, s);
}

// The callbacks retain keys and values, so callers can release their own references after adding
// them. The new dictionary belongs to the caller.
CFMutableDictionaryRef NewDict() {
  return CFDictionaryCreateMutable(nullptr, kQVTableSlots, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks);
}

// The result is borrowed from d, not retained, so it is good only while d keeps it.
CFDictionaryRef SubDict(CFDictionaryRef d, const char* key) {
  CFTypeRef v = CFDictionaryGetValue(d, Key(key));
  return CFGetTypeID(v) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(v) : nullptr;
}

}  // namespace

// The returned holder maps the table's name to its class dictionary and belongs to the caller. So
// does each dictionary handed out through a non-null output, which therefore needs its own
// release; for a null output the reference is dropped here, and the dictionary lives on inside its
// parent.
CFMutableDictionaryRef CreatePropsDictionary(int tableNumber, const ProfileRecordTable* table,
                                             CFMutableDictionaryRef* classDict, CFMutableDictionaryRef* indexOnDevice,
                                             CFMutableDictionaryRef* inMenu, CFMutableDictionaryRef* profileClass,
                                             CFMutableDictionaryRef* location, CFMutableDictionaryRef* fileName,
                                             CFMutableDictionaryRef* profileName) {
  const CellKeys& k = Keys();
  CFMutableDictionaryRef cls = NewDict();
  CFMutableDictionaryRef cols[6];
  for (auto& c : cols) c = NewDict();
  // All slots are written, whatever iNum says, so unused records go into the file as well.
  for (int i = 0; i < kQVTableSlots; ++i) {
    const ProfileRecord& r = table->litem[i];
    SetInt(cols[kColIndex], k.key[kColIndex][i], r.iIndexOnDevice);
    SetInt(cols[kColInMenu], k.key[kColInMenu][i], r.iInMenu);
    SetInt(cols[kColClass], k.key[kColClass][i], r.iProfileClass);
    SetInt(cols[kColLocation], k.key[kColLocation][i], r.iLocation);
    SetText(cols[kColFileName], k.key[kColFileName][i], r.FileName);
    SetText(cols[kColProfileName], k.key[kColProfileName][i], r.ProfileName);
  }
  SetInt(cls, Key("iNum"), table->iNum);
  CFDictionarySetValue(cls, Key(cIndexOnDeviceKey), cols[kColIndex]);
  CFDictionarySetValue(cls, Key(cInMenuKey), cols[kColInMenu]);
  CFDictionarySetValue(cls, Key(cProfileClassKey), cols[kColClass]);
  CFDictionarySetValue(cls, Key(cLocationKey), cols[kColLocation]);
  CFDictionarySetValue(cls, Key(cFileNameKey), cols[kColFileName]);
  CFDictionarySetValue(cls, Key(cProfileNameKey), cols[kColProfileName]);

  CFMutableDictionaryRef holder = NewDict();
  // For a number outside 0 to 2 the holder stays empty, while the class dictionary is still built
  // and handed out.
  if (const char* name = QVTableName(tableNumber)) CFDictionarySetValue(holder, Key(name), cls);

  // The outputs are listed here in column-number order, which differs from the parameter order,
  // where location comes before the two names. Both arrays must be changed together.
  CFMutableDictionaryRef* outs[6] = {indexOnDevice, inMenu, profileClass, fileName, profileName, location};
  int order[6] = {kColIndex, kColInMenu, kColClass, kColFileName, kColProfileName, kColLocation};
  for (int i = 0; i < 6; ++i) {
    if (outs[i]) *outs[i] = cols[order[i]];
    else CFRelease(cols[order[i]]);
  }
  if (classDict) *classDict = cls;
  else CFRelease(cls);
  return holder;
}

// A missing key or a value that is no number leaves *out as it was, so whatever the caller put
// there beforehand acts as the default.
void ReadDictionaryIntEntry(CFDictionaryRef dict, const char* key, int32_t* out) {
  CFTypeRef v = CFDictionaryGetValue(dict, Key(key));
  if (!v || !out) return;
  if (CFGetTypeID(v) != CFNumberGetTypeID()) return;
  int32_t n = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
  *out = n;
}

// At most 31 bytes of the UTF-8 form, cut at a character boundary: a name cut
// inside a character would no longer be UTF-8, and the next write of the file
// would drop it.
static void CopyUTF8Field(const UInt8* p, CFIndex n, char field[kQVTextField]) {
  // Clearing the whole field first supplies the terminator and leaves no bytes of an earlier,
  // longer name behind.
  std::memset(field, 0, kQVTextField);
  // The loop steps back while the first byte left out is a continuation byte. For a 40-byte text
  // with a three-byte character at bytes 30 to 32, byte 31 is a continuation, so n drops to 30;
  // byte 30 starts the character, so the loop stops and 30 bytes are copied.
  if (n > kQVTextField - 1) {
    n = kQVTextField - 1;
    while (n > 0 && (p[n] & 0xC0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(field, p, static_cast<size_t>(n));
}

static void CopyTextField(CFStringRef s, char field[kQVTextField]) {
  // Short texts, the usual case, convert on the stack.
  char small[4 * kQVTextField];
  CFRef<CFDataRef> bytes;
  const UInt8* p;
  CFIndex n;
  // The call fails when the text and its terminator do not fit the buffer, and the longer route
  // below then converts the whole string. Either way CopyUTF8Field does the cutting.
  if (CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8)) {
    p = reinterpret_cast<const UInt8*>(small);
    n = static_cast<CFIndex>(strlen(small));
  } else {
    bytes.reset(CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 0));
    // A string that cannot be converted empties the field, unlike a missing cell, which leaves it
    // alone.
    if (!bytes) return CopyUTF8Field(nullptr, 0, field);
    p = CFDataGetBytePtr(bytes);
    n = CFDataGetLength(bytes);
  }
  CopyUTF8Field(p, n, field);
}

void ReadDictionaryStringEntry(CFDictionaryRef dict, const char* key, char field[kQVTextField]) {
  CFTypeRef v = CFDictionaryGetValue(dict, Key(key));
  if (!v || !field || CFGetTypeID(v) != CFStringGetTypeID()) return;
  CopyTextField(static_cast<CFStringRef>(v), field);
}

// Makes iNum agree with the records whose iInMenu is not zero. With iNum 5 and three such records,
// the slots from 3 on are cleared and iNum becomes 3. Clearing goes by position, so the used
// records have to be packed at the front. When the counts already agree, nothing is touched.
void QVPlistCheckWithInMenu_Dict(ProfileRecordTable* table) {
  int n = 0;
  for (const ProfileRecord& r : table->litem)
    if (r.iInMenu != 0) ++n;
  if (n == table->iNum) return;
  std::memset(&table->litem[n], 0, sizeof(ProfileRecord) * static_cast<size_t>(kQVTableSlots - n));
  table->iNum = n;
}

// Serves both as a lookup and, with null outputs, as a pure shape check. The dictionaries given
// are borrowed from classDict. On -1 the outputs before the first unusable column have already
// been set, and the count has not been read.
int QVPListMappingGetSubDict(CFDictionaryRef classDict, CFDictionaryRef* indexOnDevice, CFDictionaryRef* inMenu,
                             CFDictionaryRef* profileClass, CFDictionaryRef* location, CFDictionaryRef* fileName,
                             CFDictionaryRef* profileName, int32_t* count) {
  const char* keys[6] = {cIndexOnDeviceKey, cInMenuKey, cProfileClassKey, cLocationKey, cFileNameKey, cProfileNameKey};
  CFDictionaryRef* outs[6] = {indexOnDevice, inMenu, profileClass, location, fileName, profileName};
  for (int i = 0; i < 6; ++i) {
    CFDictionaryRef d = SubDict(classDict, keys[i]);
    if (!d) return -1;
    if (outs[i]) *outs[i] = d;
  }
  ReadDictionaryIntEntry(classDict, "iNum", count);
  return 0;
}

namespace {

// The cells of one class dictionary of the parsed tree.
struct TreeCells {
  CFDictionaryRef cls;
  CFDictionaryRef col[6];
  // The lookup's result is not looked at here, so a class dictionary must have passed
  // QVPListMappingGetSubDict before it is wrapped; both tree readers below do that first.
  explicit TreeCells(CFDictionaryRef c) : cls(c) {
    QVPListMappingGetSubDict(c, &col[kColIndex], &col[kColInMenu], &col[kColClass], &col[kColLocation],
                             &col[kColFileName], &col[kColProfileName], nullptr);
  }
  void Int(int c, int slot, int32_t* out) const {
    CFTypeRef v = CFDictionaryGetValue(col[c], Keys().key[c][slot]);
    if (v && CFGetTypeID(v) == CFNumberGetTypeID()) {
      int32_t n = 0;
      CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
      *out = n;
    }
  }
  void Text(int c, int slot, char* field) const {
    CFTypeRef v = CFDictionaryGetValue(col[c], Keys().key[c][slot]);
    if (v && CFGetTypeID(v) == CFStringGetTypeID()) CopyTextField(static_cast<CFStringRef>(v), field);
  }
  void Count(int32_t* out) const { ReadDictionaryIntEntry(cls, "iNum", out); }
};

// In column-number order, because DocumentCells fills col by the same index.
const char* const kColumnKeys[6] = {cIndexOnDeviceKey, cInMenuKey,      cProfileClassKey,
                                    cFileNameKey,      cProfileNameKey, cLocationKey};

// The same cells read from a checked document: numbers and strings as the tree
// would hold them, anything else ignored.
struct DocumentCells {
  QVPListValue cls;
  QVPListValue col[6];
  explicit DocumentCells(const QVPListValue& c) : cls(c) {
    for (int i = 0; i < 6; ++i) col[i] = c.Get(kColumnKeys[i]);
  }
  // The class dictionary and its six columns are all dictionaries.
  bool Complete() const {
    if (!cls.IsDictionary()) return false;
    for (const QVPListValue& c : col)
      if (!c.IsDictionary()) return false;
    return true;
  }
  void Int(int c, int slot, int32_t* out) const { col[c].Get(Keys().view[c][slot]).GetSInt32(out); }
  // Goes through the same cutting as the tree's strings, so a long name gives the same field from
  // either source.
  void Text(int c, int slot, char* field) const {
    std::string_view t;
    if (col[c].Get(Keys().view[c][slot]).GetString(&t))
      CopyUTF8Field(reinterpret_cast<const UInt8*>(t.data()), static_cast<CFIndex>(t.size()), field);
  }
  void Count(int32_t* out) const { cls.Get("iNum").GetSInt32(out); }
};

// The cells as a snapshot holds them (ProfileFileCells).
struct SnapshotCells {
  const ProfileFileCells::Table& t;
  // Packs the four number columns into indexes 0 to 3; Location is column 5 but is kept at 3, as
  // the two text columns lie between.
  static int IntAt(int c) { return c == kColIndex ? 0 : c == kColInMenu ? 1 : c == kColClass ? 2 : 3; }
  void Int(int c, int slot, int32_t* out) const {
    // A clear bit means the file had no usable cell, and the record then keeps its value, just as
    // with the other two sources. FileName is column 3, so its bit is 8.
    if (t.present[slot] & (1u << c)) *out = t.ints[slot][IntAt(c)];
  }
  void Text(int c, int slot, char* field) const {
    if (t.present[slot] & (1u << c)) std::memcpy(field, t.texts[slot][c == kColFileName ? 0 : 1], kQVTextField);
  }
  void Count(int32_t* out) const {
    if (t.hasCount) *out = t.count;
  }
};

// Reads one class dictionary into a table; a state-2 record is skipped and state 4
// read as 6 when the table is read for editing.
template <class Cells>
void FillTable(const Cells& cells, ProfileRecordTable* t, bool forEditing) {
  // Target falls behind src once a record is skipped, which closes the gaps. Read for editing,
  // states 1, 2, 4 in slots 0 to 2 become records 0 and 1 with states 1 and 6.
  int target = 0;
  for (int src = 0; src < kQVTableSlots; ++src) {
    ProfileRecord& r = t->litem[target];
    if (forEditing) {
      // The state is examined before anything is stored, so a skipped slot leaves the target
      // record untouched for the next one. Starting from the record's own value keeps that value
      // when the cell is missing.
      int32_t state = r.iInMenu;
      cells.Int(kColInMenu, src, &state);
      if (state == 2) continue;
      r.iInMenu = state == 4 ? 6 : state;
    }
    cells.Int(kColIndex, src, &r.iIndexOnDevice);
    if (!forEditing) cells.Int(kColInMenu, src, &r.iInMenu);
    cells.Int(kColClass, src, &r.iProfileClass);
    cells.Text(kColFileName, src, r.FileName);
    cells.Text(kColProfileName, src, r.ProfileName);
    cells.Int(kColLocation, src, &r.iLocation);
    ++target;
  }
  cells.Count(&t->iNum);
  // Has to follow the count: the file's iNum still includes the records skipped above, and this
  // brings it down to those kept.
  QVPlistCheckWithInMenu_Dict(t);
}

}  // namespace

// All three classes are checked before the first table is filled, so a result of -1 leaves every
// table as it was. Cells missing from a complete class leave the caller's values standing, so
// callers wanting empty defaults must clear the tables first.
int QVPListTablesFromRoot(CFTypeRef root, ProfileRecordTable* rgb, ProfileRecordTable* sim, ProfileRecordTable* dst) {
  if (CFGetTypeID(root) != CFDictionaryGetTypeID()) return -1;
  CFDictionaryRef classes[3];
  for (int t = 0; t < 3; ++t) {
    classes[t] = SubDict(static_cast<CFDictionaryRef>(root), kTableNames[t]);
    if (!classes[t] || QVPListMappingGetSubDict(classes[t], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr) != 0)
      return -1;
  }
  ProfileRecordTable* tables[3] = {rgb, sim, dst};
  for (int t = 0; t < 3; ++t) FillTable(TreeCells(classes[t]), tables[t], false);
  return 0;
}

// Only the requested class is checked, so this can succeed on a file whose other classes are
// unusable.
int QVPListTableFromRoot(CFTypeRef root, int tableNumber, ProfileRecordTable* table, bool forEditing) {
  const char* name = QVTableName(tableNumber);
  if (!name || CFGetTypeID(root) != CFDictionaryGetTypeID()) return -1;
  CFDictionaryRef cls = SubDict(static_cast<CFDictionaryRef>(root), name);
  if (!cls || QVPListMappingGetSubDict(cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return -1;
  FillTable(TreeCells(cls), table, forEditing);
  return 0;
}

int QVPListTablesFromDocument(const QVPListValue& root, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                              ProfileRecordTable* dst) {
  if (!root.IsDictionary()) return -1;
  DocumentCells classes[3] = {DocumentCells(root.Get(kTableNames[0])), DocumentCells(root.Get(kTableNames[1])),
                              DocumentCells(root.Get(kTableNames[2]))};
  // As with the tree, no table is written until all three classes have proved complete.
  for (const DocumentCells& c : classes)
    if (!c.Complete()) return -1;
  ProfileRecordTable* tables[3] = {rgb, sim, dst};
  for (int t = 0; t < 3; ++t) FillTable(classes[t], tables[t], false);
  return 0;
}

int QVPListTableFromDocument(const QVPListValue& root, int tableNumber, ProfileRecordTable* table, bool forEditing) {
  const char* name = QVTableName(tableNumber);
  if (!name || !root.IsDictionary()) return -1;
  DocumentCells cls(root.Get(name));
  if (!cls.Complete()) return -1;
  FillTable(cls, table, forEditing);
  return 0;
}

// Damage is recorded rather than reported: the flags rootIsDictionary and complete let the readers
// below return the same -1 that a direct read of the document would.
void QVPListCellsFromDocument(const QVPListValue& root, ProfileFileCells* out) {
  out->rootIsDictionary = root.IsDictionary();
  for (int t = 0; t < 3; ++t) {
    ProfileFileCells::Table& table = out->table[t];
    // The snapshot may be reused from an earlier parse, so old present bits and the old count have
    // to go before new cells are stored.
    std::memset(&table, 0, sizeof table);
    if (!out->rootIsDictionary) continue;
    DocumentCells cells(root.Get(kTableNames[t]));
    table.complete = cells.Complete();
    // An incomplete class does not stop the others, so a single-table read of a sound class still
    // works.
    if (!table.complete) continue;
    // Slot by slot, so that every column is looked up in file order.
    for (int slot = 0; slot < kQVTableSlots; ++slot) {
      for (int c : {kColIndex, kColInMenu, kColClass, kColLocation}) {
        if (!cells.col[c].Get(Keys().view[c][slot]).GetSInt32(&table.ints[slot][SnapshotCells::IntAt(c)])) continue;
        table.present[slot] |= static_cast<uint8_t>(1u << c);
      }
      for (int c : {kColFileName, kColProfileName}) {
        std::string_view text;
        if (!cells.col[c].Get(Keys().view[c][slot]).GetString(&text)) continue;
        // Set only after the lookup succeeded, so that an empty name in the file stays distinct
        // from a missing one. Six columns need six bits, which fit the byte.
        table.present[slot] |= static_cast<uint8_t>(1u << c);
        CopyUTF8Field(reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size()),
                      table.texts[slot][c == kColFileName ? 0 : 1]);
      }
    }
    table.hasCount = cells.cls.Get("iNum").GetSInt32(&table.count);
  }
}

int QVPListTablesFromCells(const ProfileFileCells& cells, ProfileRecordTable* rgb, ProfileRecordTable* sim,
                           ProfileRecordTable* dst) {
  if (!cells.rootIsDictionary) return -1;
  // One incomplete class fails the whole read before any table is touched.
  for (const ProfileFileCells::Table& t : cells.table)
    if (!t.complete) return -1;
  ProfileRecordTable* tables[3] = {rgb, sim, dst};
  for (int t = 0; t < 3; ++t) FillTable(SnapshotCells{cells.table[t]}, tables[t], false);
  return 0;
}

int QVPListTableFromCells(const ProfileFileCells& cells, int tableNumber, ProfileRecordTable* table, bool forEditing) {
  // The number is tested first because it then indexes the table array.
  if (!QVTableName(tableNumber) || !cells.rootIsDictionary || !cells.table[tableNumber].complete) return -1;
  FillTable(SnapshotCells{cells.table[tableNumber]}, table, forEditing);
  return 0;
}

// The caller owns the result. Each class dictionary is taken out of its holder and put straight
// under the root, which retains it; the holder is only a by-product here and goes at the end of
// each pass.
CFMutableDictionaryRef QVPListCreateRootDictionary(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                                   const ProfileRecordTable* dst) {
  CFMutableDictionaryRef root = NewDict();
  const ProfileRecordTable* tables[3] = {rgb, sim, dst};
  for (int t = 0; t < 3; ++t) {
    CFMutableDictionaryRef cls = nullptr;
    CFRef<CFMutableDictionaryRef> holder(
        CreatePropsDictionary(t, tables[t], &cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    CFDictionarySetValue(root, Key(kTableNames[t]), cls);
    CFRelease(cls);
  }
  // The table readers above do not look at this entry.
  SetInt(root, Key(cPlistVersionKey), 1);
  return root;
}

namespace {

// Every line of a profile file but the values of its cells is the same from write to
// write: made once, in the layout CFPropertyListCreateXMLData gives the root
// dictionary (tab indents, entries in the order they were set).
struct FileLayout {
  static constexpr int kOrder[6] = {kColIndex, kColInMenu, kColClass, kColLocation, kColFileName, kColProfileName};
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<dict>\n";
  std::string tableHead[3];  // up to the count's value
  std::string columnHead[6];  // the key of the column and the opening of its dictionary
  std::string columnEmpty[6];
  // A cell's key line and the opening tag of its value, by column and slot.
  std::string cellHead[6][kQVTableSlots];
  FileLayout() {
    for (int t = 0; t < 3; ++t)
      tableHead[t] = std::string("\t<key>") + kTableNames[t] + "</key>\n\t<dict>\n\t\t<key>iNum</key>\n\t\t<integer>";
    for (int c = 0; c < 6; ++c) {
      columnHead[c] = std::string("\t\t<key>") + kColumnKeys[c] + "</key>\n\t\t<dict>\n";
      columnEmpty[c] = std::string("\t\t<key>") + kColumnKeys[c] + "</key>\n\t\t<dict/>\n";
      bool text = c == kColFileName || c == kColProfileName;
      for (int i = 0; i < kQVTableSlots; ++i)
        cellHead[c][i] = std::string("\t\t\t<key>") + Keys().text[c][i] + "</key>\n\t\t\t" +
                         (text ? "<string>" : "<integer>");
    }
  }
};
constexpr std::string_view kIntegerEnd = "</integer>\n", kStringEnd = "</string>\n", kColumnEnd = "\t\t</dict>\n",
                           kTableEnd = "\t</dict>\n",
                           kTail = "\t<key>PlistVersion</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";

const FileLayout& Layout() {
  static const FileLayout layout;
  return layout;
}

// The writer's two passes: one measures, the next writes into the measured buffer.
struct Measure {
  size_t n = 0;
  void Put(std::string_view s) { n += s.size(); }
};
struct Fill {
  UInt8* at;
  void Put(std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
};

template <class Out>
void PutInteger(Out& out, int32_t v) {
  char digits[12];
  auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.Put(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

// A text as character data: the three characters the XML writer escapes, escaped.
template <class Out>
void PutEscaped(Out& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out.Put(s.substr(from, i - from));
    out.Put(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    from = i + 1;
  }
  out.Put(s.substr(from));
}

// Which text fields get a cell (the rule of CreatePropsDictionary), found once per write.
struct Carried {
  bool cell[3][2][kQVTableSlots];
  int cells[3][2];
};

std::string_view FieldText(const char field[kQVTextField]) { return std::string_view(field, strnlen(field, kQVTextField)); }

template <class Out>
void PutFile(Out& out, const ProfileRecordTable* const tables[3], const Carried& carried) {
  const FileLayout& l = Layout();
  out.Put(l.head);
  for (int t = 0; t < 3; ++t) {
    const ProfileRecordTable& table = *tables[t];
    out.Put(l.tableHead[t]);
    PutInteger(out, table.iNum);
    out.Put(kIntegerEnd);
    for (int c : FileLayout::kOrder) {
      bool text = c == kColFileName || c == kColProfileName;
      int which = c == kColFileName ? 0 : 1;
      if (text && carried.cells[t][which] == 0) {
        out.Put(l.columnEmpty[c]);
        continue;
      }
      out.Put(l.columnHead[c]);
      for (int i = 0; i < kQVTableSlots; ++i) {
        const ProfileRecord& r = table.litem[i];
        if (text) {
          if (!carried.cell[t][which][i]) continue;
          out.Put(l.cellHead[c][i]);
          PutEscaped(out, FieldText(which == 0 ? r.FileName : r.ProfileName));
          out.Put(kStringEnd);
        } else {
          out.Put(l.cellHead[c][i]);
          PutInteger(out, c == kColIndex ? r.iIndexOnDevice : c == kColInMenu ? r.iInMenu
                                                            : c == kColClass ? r.iProfileClass
                                                                             : r.iLocation);
          out.Put(kIntegerEnd);
        }
      }
      out.Put(kColumnEnd);
    }
    out.Put(kTableEnd);
  }
  out.Put(kTail);
}

}  // namespace

CFDataRef QVPListCreateFileText(const ProfileRecordTable* rgb, const ProfileRecordTable* sim,
                                const ProfileRecordTable* dst) {
  const ProfileRecordTable* const tables[3] = {rgb, sim, dst};
  auto carried = std::make_unique<Carried>();
  for (int t = 0; t < 3; ++t)
    for (int which = 0; which < 2; ++which) {
      carried->cells[t][which] = 0;
      for (int i = 0; i < kQVTableSlots; ++i) {
        const ProfileRecord& r = tables[t]->litem[i];
        std::string_view text = FieldText(which == 0 ? r.FileName : r.ProfileName);
        bool cell = QVCFPropertyListCanCarryUTF8(text.data(), text.size());
        carried->cell[t][which][i] = cell;
        carried->cells[t][which] += cell;
      }
    }
  Measure size;
  PutFile(size, tables, *carried);
  std::vector<UInt8> bytes(size.n);
  Fill fill{bytes.data()};
  PutFile(fill, tables, *carried);
  return QVCFDataCreateWithBytes(std::move(bytes));
}
