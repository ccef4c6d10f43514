#include "PDEProfileWindow.h"

#include <cstring>
#include <string>
#include <vector>

#include "ColorOptionsViews.h"
#include "NSBundle.h"
#include "PDEColorPresetRules.h"
#include "PDECommon.h"
#include "PDECommonText.h"
#include "QVChromaKeyFilter.h"
#include "QVChromaTextField.h"
#include "QVPListClient.h"
#include "QVSys.h"

using Control = ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Cell = IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// Values kept in a record's iLocation. The location menu works with positions instead: profileOK
// turns position 0 into disk and any other into card.
enum : int32_t { kLocationDisk = 4, kLocationCard = 5 };
// A file name of 31 ASCII characters fills a 32-byte record field and leaves its last byte for the
// NUL.
enum { kFileNameMax = 31, kFileNameExtension = 3, kProfileNameMax = 30 };

// The key's text in the pane's bundle; the key itself also without a bundle, so that a
// window loaded on its own still shows words.
CFRef<CFStringRef> Localized(CFStringRef key) {
  CFRef<CFStringRef> text = QVChromaLocalized(key);
  return text ? text : CFRef<CFStringRef>::Retain(key);
}

// A record's text field read as UTF-8 up to its NUL (never past its 32 bytes); none when
// the bytes are not UTF-8.
CFRef<CFStringRef> FieldText(const char (&field)[kQVTextField]) {
  size_t n = strnlen(field, kQVTextField);
  return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(field),
                                                    static_cast<CFIndex>(n), kCFStringEncodingUTF8, false));
}

// For display, a field that is not UTF-8 becomes empty text. profileOK calls FieldText directly
// instead: its null never equals a name, so such a record is not taken for a duplicate.
CFRef<CFStringRef> FieldTextOrEmpty(const char (&field)[kQVTextField]) {
  CFRef<CFStringRef> t = FieldText(field);
  return t ? t : CFRef<CFStringRef>::Retain(CFSTR(""));
}

// The text's UTF-8 bytes, at most 31 of them and never a character cut in two, zero-padded
// to the field's 32 bytes.
void StoreField(char (&field)[kQVTextField], CFStringRef text) {
  // Clearing the whole field first leaves nothing of a longer old name: "ab" stored over "abcdef"
  // gives two letters and 30 zero bytes.
  std::memset(field, 0, sizeof field);
  if (!text) return;
  CFIndex length = CFStringGetLength(text), used = 0;
  // The limit is one less than the field, so the last byte stays zero. With 30 bytes used, a
  // two-byte character no longer fits and is left out whole.
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(field),
                   kQVTextField - 1, &used);
}

// A missing control reads as empty text, so profileOK can measure the result without a null check.
CFRef<CFStringRef> TextOf(NSControl* c) {
  CFRef<CFStringRef> t = c ? c->stringValue() : CFRef<CFStringRef>();
  return t ? t : CFRef<CFStringRef>::Retain(CFSTR(""));
}

// iInMenu holds both a profile's origin and its tick. The pairs 1 and 3, 2 and 4, 5 and 6 differ
// only in the tick, which the second of each pair has, and 0 marks a free slot.
bool InMenus(int32_t state) { return state == 3 || state == 4 || state == 6; }
// States 2 and 4 can get the icon in the table, and their records cannot be deleted.
bool ReportedByPrinter(int32_t state) { return state == 2 || state == 4; }
// Records in states 1 to 4 keep their file name and location when edited; only 5 and 6 can change
// them.
bool PrinterProfile(int32_t state) { return state >= 1 && state <= 4; }
// These two protocols use the separate Pap reader and writer, and only with them are deleted
// records collected.
bool PapOrUsb(SInt16 protocol) { return protocol == 2 || protocol == 3; }

// The last component of a chosen path, or none (a path of slashes only, or not UTF-8).
CFRef<CFStringRef> LastPathComponent(const std::string& path) {
  // Trailing slashes are skipped first. For "/a/b.icc//" end is the last "c" and start the "b",
  // which gives "b.icc"; a path without a slash is taken whole.
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return CFRef<CFStringRef>();
  size_t start = path.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string name = path.substr(start, end + 1 - start);
  return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(name.data()),
                                                    static_cast<CFIndex>(name.size()), kCFStringEncodingUTF8, false));
}

// A name the file-name field may take from an open panel: every character passes the
// file-name filter and at most one is a dot.
bool BrowsedNameFits(CFStringRef name) {
  // The length is counted in UTF-16 units, and an empty name is refused like one over 31.
  CFIndex n = CFStringGetLength(name);
  if (n == 0 || n > kFileNameMax) return false;
  std::vector<UniChar> units(static_cast<size_t>(n));
  CFStringGetCharacters(name, CFRangeMake(0, n), units.data());
  int dots = 0;
  for (CFIndex i = 0; i < n;) {
    CFIndex next = i;
    UInt32 c = qvchroma::UCFindComposedCharAtIndex(units.data(), n, i, &next);
    // A lookup that does not move forward refuses the name, which also keeps the loop from running
    // for ever.
    if (next == i || !qvchroma::FilterEditTextInputKey(qvchroma::kKeyFilterFileName, c)) return false;
    // One dot is accepted and the second ends the check, so "a.b.c" is refused.
    if (c == '.' && ++dots > 1) return false;
    i = next;
  }
  return true;
}

const QVConnections<Control>& Connections() {
  // Built once and never freed. Outlets and actions are found by these exact strings, so changing
  // one cuts off the control that uses it.
  static const auto* t = &(new QVConnections<Control>)
                              ->outlet("_profileManagementWindow", &Control::_profileManagementWindow)
                              .outlet("onAdvancedView", &Control::onAdvancedView)
                              .outlet("_addButton", &Control::_addButton)
                              .outlet("_browse", &Control::_browse)
                              .outlet("_deleteButton", &Control::_deleteButton)
                              .outlet("_editButton", &Control::_editButton)
                              .outlet("_editGroupBox", &Control::_editGroupBox)
                              .outlet("_fileNameEdit", &Control::_fileNameEdit)
                              .outlet("_fileNameText", &Control::_fileNameText)
                              .outlet("_localCancel", &Control::_localCancel)
                              .outlet("_localOK", &Control::_localOK)
                              .outlet("_locationMenu", &Control::_locationMenu)
                              .outlet("_locationText", &Control::_locationText)
                              .outlet("_profileNameEdit", &Control::_profileNameEdit)
                              .outlet("_profileNameText", &Control::_profileNameText)
                              .outlet("_profileTableView", &Control::_profileTableView)
                              .outlet("_profileMenu", &Control::_profileMenu)
                              .action("showProfileManagementWindow:", &Control::showProfileManagementWindow)
                              .action("profileWindowOK:", &Control::profileWindowOK)
                              .action("profileWindowCancel:", &Control::profileWindowCancel)
                              .action("profileMenu:", &Control::profileMenu)
                              .action("addButton:", &Control::addButton)
                              .action("deleteButton:", &Control::deleteButton)
                              .action("editButton:", &Control::editButton)
                              .action("browseButton:", &Control::browseButton)
                              .action("profileOK:", &Control::profileOK)
                              .action("profileCancel:", &Control::profileCancel);
  return *t;
}

}  // namespace

// ---- the icon cell ----

void Cell::setObjectValue(const NSObjectValue& value) {
  // One data cell draws all rows of its column, so the picture has to be set anew with each value,
  // or a row would draw the one before it.
  NSCell::setObjectValue(value);
  setImage(value.image());
}

void Cell::drawInteriorWithFrame_inView(NSRect frame, NSView* view) {
  const std::shared_ptr<NSImage>& picture = image();
  if (!picture) return;
  picture->setSize(NSMakeSize(16.0, 16.0));
  // The image is placed by its lower-left corner. In a flipped view y grows downwards, so the
  // corner lies 16 points further on: a frame at y 40 gives 56 there and 40 in an unflipped view.
  CGFloat y = frame.origin.y + (view && view->isFlipped() ? 16.0 : 0.0);
  picture->compositeToPoint_operation(NSMakePoint(frame.origin.x + 3.0, y), NSCompositingOperationSourceOver);
}

// ---- the controller ----

Control::ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65() = default;

Control::~ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65() = default;

void Control::setPMPrint_session(PMPrintSettings settings, PMPrintSession printSession) {
  setting = settings;
  session = printSession;
}

// The rows are borrowed, not copied, and must stay alive while the window can be used:
// profileWindowOK runs the preset rules on them.
void Control::setConstTable(ColorControlRow* table) { constTable = table; }

// Any number other than the SIM and DST constants gives the RGB list; deleted() below follows the
// same rule.
const ProfileRecordTable& Control::list(int table) const {
  return table == kQVTableSIM ? plistSIMDict : table == kQVTableDST ? plistDSTDict : plistRGBDict;
}

const ProfileRecordTable& Control::deleted(int table) const {
  return table == kQVTableSIM ? plistSIMDDelete : table == kQVTableDST ? plistDSTDelete : plistRGBDelete;
}

// A view of the known base class is called directly, and a selector not listed here is then
// ignored, since the by-name path is not reached. With no advanced view both casts give null and
// nothing happens.
void Control::TellAdvancedView(std::string_view selector) {
  if (auto* view = dynamic_cast<ColorOptionsViewBase*>(onAdvancedView)) {
    if (selector == "setControlValueToTicket")
      view->setControlValueToTicket();
    else if (selector == "createPDEItemForPPDKey")
      view->createPDEItemForPPDKey();
    else if (selector == "getControlValueFromTicket")
      view->getControlValueFromTicket();
    return;
  }
  // Another view in its place answers the same messages by name.
  auto* other = dynamic_cast<NSObjectProtocol*>(onAdvancedView);
  if (other && other->respondsToSelector(selector)) other->performSelector(selector, nullptr);
}

void QVRegisterProfileWindowClasses() {
  QVRegisterClass("ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65", QVBundleMake<Control>);
  QVRegisterClass("IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65", QVBundleMake<Cell>);
  QVRegisterClass("QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65",
                  QVBundleMake<QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65>);
}

// The null check lets callers pass outlets that the nib left unconnected.
void Control::SetEnabled(NSControl* control, bool enabled) {
  if (control) control->setEnabled(enabled);
}

// The fields' texts as the window sets them are also the texts a rejected change puts
// back, so that a later over-long paste restores what the user sees.
void Control::SetFileName(CFStringRef fileName) {
  if (!_fileNameEdit) return;
  _fileNameEdit->setStringValue(fileName);
  _fileNameEdit->setOldString(fileName);
}

void Control::SetFields(CFStringRef fileName, CFStringRef profileName) {
  SetFileName(fileName);
  if (_profileNameEdit) {
    _profileNameEdit->setStringValue(profileName);
    _profileNameEdit->setOldString(profileName);
  }
}

// True, false, false is the state with no row selected: there is nothing to edit or delete.
void Control::vHandlingButtonSetDisable_edit_delete(bool add, bool edit, bool remove) {
  SetEnabled(_addButton, add);
  SetEnabled(_editButton, edit);
  SetEnabled(_deleteButton, remove);
}

// Going through SetFields also clears the texts that a rejected change would put back, so an old
// name cannot return.
void Control::vProfileSettingsClearEditText() {
  SetFields(CFSTR(""), CFSTR(""));
  if (_locationMenu) _locationMenu->selectItemAtIndex(0);
}

// This list and the one in vProfileSettingsAllEnablePart must name the same nine controls, or one
// of them would keep its state from the previous mode.
void Control::vProfileSettingsAllDisablePart() {
  for (NSControl* c : std::initializer_list<NSControl*>{_fileNameText, _profileNameText, _locationText, _fileNameEdit,
                                                        _profileNameEdit, _locationMenu, _browse, _localCancel,
                                                        _localOK})
    SetEnabled(c, false);
}

void Control::vProfileSettingsAllEnablePart() {
  for (NSControl* c : std::initializer_list<NSControl*>{_fileNameText, _profileNameText, _locationText, _fileNameEdit,
                                                        _profileNameEdit, _locationMenu, _browse, _localCancel,
                                                        _localOK})
    SetEnabled(c, true);
}

// The menu position chooses the list: 0 RGB, 1 SIM, 2 DST. Without a menu or a selection the
// result is null, which callers have to check.
ProfileRecordTable* Control::currentProfileDict() {
  if (!_profileMenu) return nullptr;
  switch (_profileMenu->indexOfSelectedItem()) {
    case 0:
      return &plistRGBDict;
    case 1:
      return &plistSIMDict;
    case 2:
      return &plistDSTDict;
    default:
      return nullptr;
  }
}

// Finds the partner of the current list by address, so a deleted record goes to the table of the
// list it came from.
ProfileRecordTable* Control::DeleteTableOfCurrent() {
  ProfileRecordTable* current = currentProfileDict();
  if (current == &plistRGBDict) return &plistRGBDelete;
  if (current == &plistSIMDict) return &plistSIMDDelete;
  if (current == &plistDSTDict) return &plistDSTDelete;
  return nullptr;
}

// The record is copied, so the caller may overwrite or shift its slot afterwards. Nothing is added
// when the table is full or its count is out of range.
void Control::AppendDeleted(ProfileRecordTable* deletedTable, const ProfileRecord& record) {
  if (!deletedTable || deletedTable->iNum < 0 || deletedTable->iNum > kQVTableSlots - 1) return;
  deletedTable->litem[deletedTable->iNum] = record;
  ++deletedTable->iNum;
}

// True for states 1 to 4. A profile added in this window starts in state 6 and only moves between
// 5 and 6, so it gives false and can be edited in full.
bool Control::isCustomProfile() {
  ProfileRecordTable* current = currentProfileDict();
  NSInteger row = _profileTableView ? _profileTableView->selectedRow() : -1;
  if (!current || row < 0 || row >= current->iNum || row >= kQVTableSlots) return false;
  return PrinterProfile(current->litem[row].iInMenu);
}

void Control::Reload() {
  if (_profileTableView) _profileTableView->reloadData();
}

void Control::BackToIdle() {
  // The mode is reset first because the table's selection callbacks read it: while it says adding
  // or editing, selectionShouldChangeInTableView answers no, which could block the deselection at
  // the end.
  buttonIdentify = kIdle;
  vProfileSettingsClearEditText();
  SetEnabled(_profileMenu, true);
  vHandlingButtonSetDisable_edit_delete(true, false, false);
  vProfileSettingsAllDisablePart();
  Reload();
  if (_profileTableView) _profileTableView->deselectAll(nullptr);
}

void Control::initWithProfileControl() {
  buttonIdentify = kIdle;
  // The advanced view's present choices are put in the ticket now, so that profileWindowOK can
  // read them back after the menus are rebuilt.
  TellAdvancedView("setControlValueToTicket");
  // Must be known before the lists are read below, since it picks the reader.
  protocolType = Common::commoniGetProtocol(session);
  if (_locationMenu) {
    _locationMenu->removeAllItems();
    // Disk has to be item 0: the code that selects or reads position 0 takes it as kLocationDisk.
    _locationMenu->addItemWithTitle(Localized(CFSTR("Disk")).get());
  }
  if (_profileTableView) {
    _profileTableView->setFont(NSFont::userFontOfSize(9.0));
    if (NSTableColumn* c = _profileTableView->tableColumnWithIdentifier(kQVColumnInMenu)) {
      // A switch cell shows the 1 or 0 from the data source as a tick box, and the empty title
      // leaves the box alone in the column.
      auto box = std::make_unique<NSButtonCell>();
      box->setButtonType(NSButtonTypeSwitch);
      box->setTitle(CFSTR(""));
      c->setDataCell(std::move(box));
    }
    if (NSTableColumn* c = _profileTableView->tableColumnWithIdentifier(kQVColumnIcon))
      c->setDataCell(std::make_unique<Cell>());
    for (CFStringRef id : {kQVColumnFileName, kQVColumnProfileName, kQVColumnLocation})
      if (NSTableColumn* c = _profileTableView->tableColumnWithIdentifier(id))
        c->dataCell()->setFont(NSFont::systemFontOfSize(12.0));
  }
  // If the picture cannot be loaded, the icon column just stays empty.
  icon_ = NSImage::imageWithContentsOfFile(QVRootPath(kQVProfileIconPath));
  SetEnabled(_profileMenu, true);
  if (_profileMenu) _profileMenu->selectItemAtIndex(0);

  vProfileSettingsClearEditText();
  if (_fileNameEdit) {
    _fileNameEdit->setMaxLength_extension(kFileNameMax, kFileNameExtension);
    _fileNameEdit->setInputKey(qvchroma::kKeyFilterFileName);
    // The field is given the OK button to operate, which is why addButton can start with the
    // button disabled. The profile-name field gets no such control, and profileOK accepts an empty
    // profile name.
    _fileNameEdit->setOperateControl(_localOK);
  }
  if (_profileNameEdit) {
    _profileNameEdit->setMaxLength_extension(kProfileNameMax, 0);
    _profileNameEdit->setInputKey(qvchroma::kKeyFilterPrintableAscii);
  }
  vHandlingButtonSetDisable_edit_delete(true, false, false);
  vProfileSettingsAllDisablePart();

  // All six tables are cleared at each opening, so edits and deletions left by a cancelled session
  // do not come back.
  ProfileRecordTable* lists[] = {&plistRGBDict, &plistSIMDict, &plistDSTDict};
  for (ProfileRecordTable* t : lists) std::memset(t, 0, sizeof *t);
  for (ProfileRecordTable* t : {&plistRGBDelete, &plistSIMDDelete, &plistDSTDelete}) std::memset(t, 0, sizeof *t);
  // The index is both the place in lists and the list number given to the reader, in the same
  // order as the menu. The count check after each read matters because later code indexes litem up
  // to iNum.
  for (int i = 0; i < 3; ++i) {
    int status = PapOrUsb(protocolType) ? QVPListReadProfile_Dict_Pap(lists[i], i) : QVPListReadProfile_Dict(lists[i], i);
    // A list that cannot be read shows empty.
    if (status != 0 || lists[i]->iNum < 0 || lists[i]->iNum > kQVTableSlots) std::memset(lists[i], 0, sizeof *lists[i]);
  }
  Reload();
  if (_profileTableView) _profileTableView->deselectAll(nullptr);
}

void Control::showProfileManagementWindow(NSObject*) {
  initWithProfileControl();
  if (!_profileManagementWindow) return;
  _profileManagementWindow->setTitle(Localized(CFSTR("ProfileTitle")).get());
  // Blocks here until profileWindowOK or profileWindowCancel calls stopModal.
  NSApplication::sharedApplication()->runModalForWindow(_profileManagementWindow);
  _profileManagementWindow->center();
}

// ---- the table ----

NSInteger Control::numberOfRowsInTableView(NSTableView*) {
  ProfileRecordTable* current = currentProfileDict();
  return current ? current->iNum : 0;
}

NSObjectValue Control::tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn* column, NSInteger row) {
  ProfileRecordTable* current = currentProfileDict();
  if (!current || !column || row < 0 || row >= current->iNum) return NSObjectValue(CFSTR(""));
  const ProfileRecord& r = current->litem[row];
  CFRef<CFStringRef> id = column->identifier();
  if (QVChromaSame(id.get(), kQVColumnInMenu)) return NSObjectValue::Integer(InMenus(r.iInMenu) ? 1 : 0);
  if (QVChromaSame(id.get(), kQVColumnIcon)) {
    if ((protocolType == 0 || protocolType == 1) && ReportedByPrinter(r.iInMenu) && icon_) return NSObjectValue(icon_);
    return NSObjectValue();
  }
  if (QVChromaSame(id.get(), kQVColumnFileName)) return NSObjectValue(FieldTextOrEmpty(r.FileName).get());
  if (QVChromaSame(id.get(), kQVColumnProfileName)) return NSObjectValue(FieldTextOrEmpty(r.ProfileName).get());
  if (QVChromaSame(id.get(), kQVColumnLocation)) {
    if (r.iLocation == kLocationCard) return NSObjectValue(Localized(CFSTR("Card")).get());
    if (r.iLocation == kLocationDisk) return NSObjectValue(Localized(CFSTR("Disk")).get());
  }
  return NSObjectValue(CFSTR(""));
}

void Control::tableView_setObjectValue_forTableColumn_row(NSTableView*, const NSObjectValue&, NSTableColumn* column,
                                                          NSInteger row) {
  ProfileRecordTable* current = currentProfileDict();
  if (!current || !column || row < 0 || row >= current->iNum) return;
  CFRef<CFStringRef> id = column->identifier();
  if (!QVChromaSame(id.get(), kQVColumnInMenu)) return;
  int32_t& state = current->litem[row].iInMenu;
  switch (state) {
    case 1: state = 3; break;
    case 3: state = 1; break;
    case 2: state = 4; break;
    case 4: state = 2; break;
    case 5: state = 6; break;
    case 6: state = 5; break;
    default: break;  // a free slot stays free
  }
}

// Acts only when no row is left selected; a new selection has already been handled in
// tableView_shouldSelectRow. While adding or editing, the three buttons stay disabled.
void Control::tableViewSelectionDidChange(NSNotification*) {
  if (_profileTableView && _profileTableView->selectedRow() >= 0) return;
  if (buttonIdentify == kIdle) vHandlingButtonSetDisable_edit_delete(true, false, false);
  vProfileSettingsClearEditText();
}

// Holding the selection during an edit ensures that the row profileOK reads is the one editButton
// started from.
bool Control::selectionShouldChangeInTableView(NSTableView*) {
  return buttonIdentify != kAdding && buttonIdentify != kEditing;
}

// Also fills the edit fields from the row about to be selected. Delete is offered for states 1, 3,
// 5 and 6 but not for 2 and 4, which the printer reports.
bool Control::tableView_shouldSelectRow(NSTableView*, NSInteger row) {
  ProfileRecordTable* current = currentProfileDict();
  if (!current || row < 0 || row >= current->iNum) return true;
  const ProfileRecord& r = current->litem[row];
  if (buttonIdentify == kIdle) vHandlingButtonSetDisable_edit_delete(true, true, !ReportedByPrinter(r.iInMenu));
  SetFields(FieldTextOrEmpty(r.FileName).get(), FieldTextOrEmpty(r.ProfileName).get());
  if (r.iLocation == kLocationDisk && _locationMenu) _locationMenu->selectItemAtIndex(0);
  return true;
}

// ---- the actions ----

void Control::profileWindowOK(NSObject*) {
  int written = PapOrUsb(protocolType) ? QVPListWriteProfile_All_Pap(&plistRGBDict, &plistSIMDict, &plistDSTDict,
                                                                     &plistRGBDelete, &plistSIMDDelete, &plistDSTDelete)
                                       : QVPListWriteProfile_All(&plistRGBDict, &plistSIMDict, &plistDSTDict);
  if (written != 0) {
    // Closing as if the list were saved would lose the user's edits without a word (for
    // instance when another user's file stands at one of this user's names in the
    // shared folder): the user is told, and the window stays open with the edits, to be
    // tried again or cancelled.
    NSAlert alert;
    alert.setMessageText(Localized(CFSTR("The profile list could not be saved.")).get());
    alert.setInformativeText(
        Localized(CFSTR("Your changes are still in this window. If this happens again, ask your administrator to "
                        "check the printer's profile folder."))
            .get());
    alert.runModal();
    return;
  }
  // The menus come back from the file as it now is.
  TellAdvancedView("createPDEItemForPPDKey");
  TellAdvancedView("getControlValueFromTicket");
  if (constTable) vColorPresetConstraints(constTable);
  NSApplication::sharedApplication()->stopModal();
  if (_profileManagementWindow) _profileManagementWindow->close();
}

// Writes nothing. The changed tables are left as they are, and the next opening clears and rereads
// them.
void Control::profileWindowCancel(NSObject*) {
  NSApplication::sharedApplication()->stopModal();
  if (_profileManagementWindow) _profileManagementWindow->close();
}

void Control::profileMenu(NSObject*) {
  // The selection is dropped before the reload, because its row number belongs to the list shown
  // before.
  if (_profileTableView) _profileTableView->deselectAll(nullptr);
  vProfileSettingsClearEditText();
  vHandlingButtonSetDisable_edit_delete(true, false, false);
  Reload();
}

void Control::addButton(NSObject*) {
  buttonIdentify = kAdding;
  vProfileSettingsClearEditText();
  // The menu is locked because profileOK stores into whichever list it shows at that moment.
  SetEnabled(_profileMenu, false);
  vHandlingButtonSetDisable_edit_delete(false, false, false);
  vProfileSettingsAllEnablePart();
  // Until the file name is acceptable.
  SetEnabled(_localOK, false);
}

void Control::editButton(NSObject*) {
  ProfileRecordTable* current = currentProfileDict();
  NSInteger row = _profileTableView ? _profileTableView->selectedRow() : -1;
  // Without a valid row nothing changes and the window stays idle.
  if (!current || row < 0 || row >= current->iNum) return;
  buttonIdentify = kEditing;
  SetEnabled(_profileMenu, false);
  vHandlingButtonSetDisable_edit_delete(false, false, false);
  if (isCustomProfile()) {
    // The printer knows the profile by its file and place: only its name can change.
    vProfileSettingsAllDisablePart();
    SetEnabled(_profileNameText, true);
    SetEnabled(_profileNameEdit, true);
    SetEnabled(_localCancel, true);
    SetEnabled(_localOK, true);
  } else {
    vProfileSettingsAllEnablePart();
  }
}

void Control::deleteButton(NSObject*) {
  vHandlingButtonSetDisable_edit_delete(true, false, false);
  vProfileSettingsAllDisablePart();
  ProfileRecordTable* current = currentProfileDict();
  NSInteger r = _profileTableView ? _profileTableView->selectedRow() : -1;
  if (current && r >= 0 && r < current->iNum) {
    int32_t n = current->iNum;
    // Copied before the shift below overwrites the slot.
    if (PapOrUsb(protocolType)) AppendDeleted(DeleteTableOfCurrent(), current->litem[r]);
    // Closes the gap so that the records stay together from slot 0. Deleting row 1 of 4 moves rows
    // 2 and 3 to 1 and 2, marks slot 3 free with state 0 and sets the count to 3.
    for (int32_t i = static_cast<int32_t>(r); i + 1 < n; ++i) current->litem[i] = current->litem[i + 1];
    current->litem[n - 1].iInMenu = 0;
    current->iNum = n - 1;
    Reload();
  }
  // The next record may now sit under the same row number, so a remaining selection is removed
  // lest the buttons act on a record the user did not pick.
  if (r >= 0 && _profileTableView && _profileTableView->selectedRow() >= 0) _profileTableView->deselectRow(r);
}

void Control::browseButton(NSObject*) {
  std::unique_ptr<NSOpenPanel> panel = NSOpenPanel::openPanel();
  panel->setCanChooseFiles(true);
  panel->setCanChooseDirectories(false);
  if (panel->runModalForDirectory_file_types(QVRootPath(kQVProfileBrowseFolder), std::string(), nullptr) !=
      NSModalResponseOK)
    return;
  // The old name goes and OK is disabled before the choice is examined, so a refused name leaves
  // an empty field that cannot be confirmed. Cancelling the panel returns earlier and keeps the
  // old text.
  SetFileName(CFSTR(""));
  SetEnabled(_localOK, false);
  std::vector<std::string> chosen = panel->filenames();
  if (chosen.empty()) return;
  // Only the first chosen file counts, and only its name: the folder is dropped.
  CFRef<CFStringRef> name = LastPathComponent(chosen.front());
  if (!name || !BrowsedNameFits(name.get())) return;
  SetFileName(name.get());
  SetEnabled(_localOK, true);
}

void Control::profileOK(NSObject*) {
  ProfileRecordTable* current = currentProfileDict();
  if (!current || current->iNum < 0 || current->iNum > kQVTableSlots) return;
  CFRef<CFStringRef> file = TextOf(_fileNameEdit);
  CFRef<CFStringRef> name = TextOf(_profileNameEdit);
  NSInteger l = _locationMenu ? _locationMenu->indexOfSelectedItem() : 0;
  int32_t location = l != 0 ? kLocationCard : kLocationDisk;
  if (CFStringGetLength(file.get()) == 0 || CFStringGetCharacterAtIndex(file.get(), 0) == '.') return;

  NSInteger selected = _profileTableView ? _profileTableView->selectedRow() : -1;
  for (int32_t i = 0; i < current->iNum; ++i) {
    if (buttonIdentify == kEditing && i == selected) continue;
    const ProfileRecord& r = current->litem[i];
    CFRef<CFStringRef> other = FieldText(r.FileName);
    if (QVChromaSame(other.get(), file.get()) && r.iLocation == location) return;
  }

  ProfileRecord* record = nullptr;
  bool takesFileAndPlace = true;
  if (buttonIdentify == kEditing) {
    if (selected < 0 || selected >= current->iNum) return;
    record = &current->litem[selected];
    if (PapOrUsb(protocolType)) AppendDeleted(DeleteTableOfCurrent(), *record);
    takesFileAndPlace = !PrinterProfile(record->iInMenu);
  } else if (buttonIdentify == kAdding) {
    int32_t slot = 0;
    while (slot < kQVTableSlots && current->litem[slot].iInMenu != 0) ++slot;
    if (slot == kQVTableSlots) return;  // the table is full
    record = &current->litem[slot];
    std::memset(record, 0, sizeof *record);
    record->iIndexOnDevice = slot + 500;
    record->iInMenu = 6;
    record->iProfileClass = 2;
    record->iDriver = 3;
    ++current->iNum;
  } else {
    return;
  }
  if (takesFileAndPlace) {
    StoreField(record->FileName, file.get());
    record->iLocation = location;
  }
  StoreField(record->ProfileName, name.get());
  BackToIdle();
}

// No record needs to be put back, since addButton and editButton change only the mode and the
// controls.
void Control::profileCancel(NSObject*) { BackToIdle(); }

// ---- the window system's questions ----

bool Control::setValueForKey(std::string_view key, NSObject* value) {
  // Unlike the panel, this class has no fallback to a base class here: a key or selector missing
  // from the table simply gives false.
  return Connections().setOutlet(*this, key, value);
}

bool Control::respondsToSelector(std::string_view s) const { return Connections().hasAction(s); }

bool Control::performSelector(std::string_view s, NSObject* sender) { return Connections().perform(*this, s, sender); }
