// The profile-management window: a modal window in which the user sees the registered
// colour profiles of the three tables "RGB", "SIM" and "DST", switches them in and out of
// the colour menus, adds, edits and deletes profiles of their own, and finally writes the
// lists back to the profile file through the helper.  The controller is also the data
// source and delegate of the window's table view; the icon cell draws the table's icon
// column.  Controller, window and controls come from the pane's nib.
#pragma once

#include <memory>
#include <string_view>

#include "AppKit.h"
#include "ColorControlRow.h"
#include "QVPrinting.h"
#include "QVProfileStore.h"

class QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65;

// Where the icon of a profile that the printer holds is installed (QUARVEL_ROOT in front),
// and the folder the Browse button's open panel starts in.
#define kQVProfileIconPath "/Library/Printers/QUARVEL/ZPX540-1/Icons/fileExistZPX540-1.icns"
#define kQVProfileBrowseFolder "/Library/Printers/QUARVEL/ZPX540-1/Profiles"

// The table's column identifiers.
#define kQVColumnInMenu CFSTR("inmenu")
#define kQVColumnIcon CFSTR("icon")
#define kQVColumnFileName CFSTR("filename")
#define kQVColumnProfileName CFSTR("profilename")
#define kQVColumnLocation CFSTR("location")

// Makes the window's classes known to the nib loader by name (the controller, the icon
// cell and the restricted text field), for a program that loads the pane's nib without
// its bundle's class list.
void QVRegisterProfileWindowClasses();

class IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65 : public NSCell {
 public:
  // The object value it shows is its image.
  void setObjectValue(const NSObjectValue& value) override;
  // The image at 16 by 16 points, 3 points in from the frame's left edge; nothing
  // without an image.
  void drawInteriorWithFrame_inView(NSRect frame, NSView* view) override;

 private:
  std::shared_ptr<NSImage> mImage;  // not used
};

class ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65 : public NSObject,
                                                            public NSObjectProtocol,
                                                            public NSTableViewDataSource,
                                                            public NSTableViewDelegate {
 public:
  enum Mode : SInt32 { kIdle = 0, kAdding = 1, kEditing = 2 };

  ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65();
  ~ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65() override;

  // Prepares the window for one opening: re-reads the three lists, empties the delete
  // tables and puts every control into its opening state.
  void initWithProfileControl();
  // The advanced view's "Management Profile": prepares, titles and runs the window
  // modally; it is centred once the run has ended.
  void showProfileManagementWindow(NSObject* sender);

  // ---- the table view's data source and delegate ----
  NSInteger numberOfRowsInTableView(NSTableView*) override;
  NSObjectValue tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn* column, NSInteger row) override;
  void tableView_setObjectValue_forTableColumn_row(NSTableView*, const NSObjectValue&, NSTableColumn* column,
                                                   NSInteger row) override;
  void tableViewSelectionDidChange(NSNotification*) override;
  bool selectionShouldChangeInTableView(NSTableView*) override;
  bool tableView_shouldSelectRow(NSTableView*, NSInteger row) override;

  // ---- actions ----
  void profileWindowOK(NSObject* sender);
  void profileWindowCancel(NSObject* sender);
  void profileMenu(NSObject* sender);
  void addButton(NSObject* sender);
  void deleteButton(NSObject* sender);
  void editButton(NSObject* sender);
  void browseButton(NSObject* sender);
  void profileOK(NSObject* sender);
  void profileCancel(NSObject* sender);

  // ---- internal steps ----
  void vHandlingButtonSetDisable_edit_delete(bool add, bool edit, bool remove);
  void vProfileSettingsClearEditText();
  void vProfileSettingsAllDisablePart();
  void vProfileSettingsAllEnablePart();
  // The list that _profileMenu selects, or none.
  ProfileRecordTable* currentProfileDict();
  // Whether the selected record is a printer profile (menu state 1 to 4).
  bool isCustomProfile();

  // ---- set by the panel ----
  void setPMPrint_session(PMPrintSettings settings, PMPrintSession session);
  // The joined control table, for the colour-preset rules after OK (lent).
  void setConstTable(ColorControlRow* table);

  // What the window holds, for the panel and for checks.
  Mode mode() const { return static_cast<Mode>(buttonIdentify); }
  SInt16 protocol() const { return protocolType; }
  const ProfileRecordTable& list(int table) const;
  const ProfileRecordTable& deleted(int table) const;
  NSWindow* window() const { return _profileManagementWindow; }

  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;

 private:
  void Reload();
  void SetEnabled(NSControl* control, bool enabled);
  void SetFileName(CFStringRef fileName);
  void SetFields(CFStringRef fileName, CFStringRef profileName);
  void BackToIdle();
  ProfileRecordTable* DeleteTableOfCurrent();
  static void AppendDeleted(ProfileRecordTable* deleted, const ProfileRecord& record);
  // The advanced view's part around an opening: controls to print settings before, and
  // menus rebuilt and values taken back after OK.
  void TellAdvancedView(std::string_view selector);

  PMPrintSettings setting = nullptr;
  PMPrintSession session = nullptr;
  SInt16 protocolType = -1;
  ColorControlRow* constTable = nullptr;

 public:
  // Outlets (the nib connects them).
  NSWindow* _profileManagementWindow = nullptr;
  NSView* onAdvancedView = nullptr;
  NSButton* _addButton = nullptr;
  NSButton* _browse = nullptr;
  NSButton* _deleteButton = nullptr;
  NSButton* _editButton = nullptr;
  NSBox* _editGroupBox = nullptr;  // not used
  QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65* _fileNameEdit = nullptr;
  NSTextField* _fileNameText = nullptr;
  NSButton* _localCancel = nullptr;
  NSButton* _localOK = nullptr;
  NSPopUpButton* _locationMenu = nullptr;
  NSTextField* _locationText = nullptr;
  QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65* _profileNameEdit = nullptr;
  NSTextField* _profileNameText = nullptr;
  NSTableView* _profileTableView = nullptr;
  NSPopUpButton* _profileMenu = nullptr;

 private:
  SInt32 buttonIdentify = kIdle;
  // The three lists being edited, and what was deleted or edited since the opening (kept
  // for pap and usb printers only).  Large: the controller lives on the heap.
  ProfileRecordTable plistRGBDict{}, plistSIMDict{}, plistDSTDict{};
  ProfileRecordTable plistRGBDelete{}, plistSIMDDelete{}, plistDSTDelete{};
  std::shared_ptr<NSImage> icon_;
};
