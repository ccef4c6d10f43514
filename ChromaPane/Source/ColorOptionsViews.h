// The colour pane's two views, the basic one (Quick Color, Brightness, Color as
// Grayscale, EconoMode, EdgeType) and the advanced one (four tabs of pop-ups and the
// profile buttons), and the main view that holds one of them.  Each view describes its
// controls in a control table that it builds once the PPD is known; every other part of
// the pane works through those tables.  The views come from the nib "PDEMain", which
// connects one outlet per control.
#pragma once

#include <string_view>

#include "AppKit.h"
#include "ColorControlRow.h"
#include "QVPrinting.h"

struct ppd_file_s;

// What both views share: the lent PPD, print settings and session, the table, and the
// operations that hand the table to the common methods.
class ColorOptionsViewBase : public NSView {
 public:
  ColorOptionsViewBase() = default;
  explicit ColorOptionsViewBase(NSRect frame) : NSView(frame) {}  // initWithFrame:

  // The rows (each control the outlet as the nib left it), then the choice lists of the
  // rows walked; no table when memory is short.
  virtual void createPDEControlTable();
  void deallocPDEControlTable();
  void drawRect(NSRect) override {}
  void setPPDFile(ppd_file_s* ppd) { ppd_ = ppd; }
  void setPMPrint_session(PMPrintSettings settings, PMPrintSession session) {
    setting_ = settings;
    session_ = session;
  }
  // Bounds of origin (0, 0) and the rectangle's size.
  void setViewBounds(NSRect rect);
  // None before the table is built.
  ColorControlRow* getControlData() const { return ctrlTable_.get(); }
  SInt16 getControlCount() const { return ctrlCount_; }
  void addPPDArray(CFMutableArrayRef array);
  // Titles and menus from the PPD.
  virtual void createPDEItemForPPDKey();
  void getSummaryText_addArray(CFMutableDictionaryRef dict, CFMutableArrayRef array);
  void setControlValueToTicket();
  void getControlValueFromTicket();
  void defaultFromPPDInfo();

 protected:
  // The view's rows in table order, the end row last; their number.
  virtual SInt16 FillRows(ColorControlRow* rows) const = 0;
  virtual SInt16 RowCount() const = 0;
  ppd_file_s* ppd() const { return ppd_; }

 private:
  ppd_file_s* ppd_ = nullptr;
  ColorControlTable ctrlTable_;
  SInt16 ctrlCount_ = 0;
  PMPrintSettings setting_ = nullptr;
  PMPrintSession session_ = nullptr;
};

class ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65 : public ColorOptionsViewBase {
 public:
  using ColorOptionsViewBase::ColorOptionsViewBase;
  enum : SInt16 { kRowCount = 10 };

  // The selected index of Quick Color (-1 for none; 3 is the custom setting).
  SInt16 getQuickColorValue() const;
  // EconoMode's value, 0 off, 1 on.
  SInt16 getEconoModeValue() const;

  bool setValueForKey(std::string_view key, NSObject* value) override;

  NSPopUpButton* menu_QuickColor = nullptr;
  NSPopUpButton* menu_Brightness = nullptr;
  NSButton* check_ColorAsGrayscale = nullptr;
  NSButton* check_EconomyPrint = nullptr;
  NSPopUpButton* menu_EdgeStrength = nullptr;
  NSTextField* text_QuickColor = nullptr;
  NSTextField* text_Brightness = nullptr;
  NSTextField* text_Strength = nullptr;
  NSButton* button_AdvanceColorOptions = nullptr;

 protected:
  SInt16 FillRows(ColorControlRow* rows) const override;
  SInt16 RowCount() const override { return kRowCount; }
};

class AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65 : public ColorOptionsViewBase {
 public:
  using ColorOptionsViewBase::ColorOptionsViewBase;
  enum : SInt16 { kRowCount = 47, kPopUpCount = 21 };

  // Also opens on the "Image" tab and enables "Management Profile" only when the
  // profile service says the user may change the profile file.
  void createPDEControlTable() override;
  // Also appends the registered profiles to the profile pop-ups.
  void createPDEItemForPPDKey() override;
  // Selects the preset's items (Quick Color 0 to 2) in the 21 pop-ups; nothing for any
  // other value.
  void changeItemAccodingQuickColor_Eco(SInt16 quickColor, SInt16 econo);
  // The preset's 21 summary items with its titles; nothing for any other value.
  void getSummaryItemAccodingQuickColor_Eco_summaryDict_addArray(SInt16 quickColor, SInt16 econo,
                                                                 CFMutableDictionaryRef dict, CFMutableArrayRef array);
  // Opens the download manager installed with the driver; nothing when it is missing.
  void downloadManagerButton(NSObject* sender);

  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;

  // The 21 pop-ups in row order: Image, Text, Graphics (RGB source, intent, gray
  // treatment, destination profile, halftone, edge enhancement), then simulation.
  NSPopUpButton* menus[kPopUpCount] = {};
  NSTabView* tab_SwitchVew = nullptr;
  NSTextField* labels[kPopUpCount] = {};
  NSButton* button_ManageProfile = nullptr;
  NSButton* button_DownloadManager = nullptr;
  NSButton* button_HideAdvancedOptions = nullptr;

 protected:
  SInt16 FillRows(ColorControlRow* rows) const override;
  SInt16 RowCount() const override { return kRowCount; }
};

// The pane's main view, into which the controller puts one of the two views.
class MainView_C664A094_ADF3_4D48_AA37_9BD953470D65 : public NSView {
 public:
  using NSView::NSView;
};

// Where the download manager is installed (QUARVEL_ROOT in front).
#define kQVDownloadManagerPath "/Applications/Download Manager ZPX540-1/Z PX540-1 Download Manager.app"

// The nib's outlet names of the advanced pop-ups and their labels, in row order.
extern const char* const kQVAdvancedMenuOutlets[AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65::kPopUpCount];
extern const char* const kQVAdvancedLabelOutlets[AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65::kPopUpCount];
