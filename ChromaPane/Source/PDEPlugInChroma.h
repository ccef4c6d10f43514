// The colour pane's plug-in entry and its panel: the principal class hands the print
// dialog one panel, and the panel answers the dialog's operations by loading the nib
// "PDEMain" once, building both views' tables and their joined table, synchronising the
// controls with the print settings, applying the Quick Color preset when the job is
// printed, running the colour-preset rules and asking for the device walk.
#pragma once

#include <memory>
#include <string_view>

#include "ColorOptionsViews.h"
#include "NSNib.h"
#include "PDEPlugIn.h"
#include "PDEProfileWindow.h"
#include "PainChangeController.h"

class PDEPlugIn_C664A094_ADF3_4D48_AA37_9BD953470D65 : public PDEPlugIn {
 public:
  // Keeps the first bundle it is given for the life of the process; YES.
  bool initWithBundle(NSBundle* bundle) override;
  // One panel for the print dialog's panel type, none for any other.
  std::optional<PDEPanelList> PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> hostInfo) override;
};

class PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65 : public PDEPanel, public NSObjectProtocol {
 public:
  // initWithCallback:
  explicit PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65(std::shared_ptr<PDEPluginCallback> callback);
  // dealloc: the views' tables, then the joined table's rows.
  ~PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65() override;

  NSView* panelView() override;
  CFRef<CFStringRef> panelName() override;
  CFRef<CFStringRef> panelKind() override;
  CFRef<CFArrayRef> supportedPPDOptionKeys() override;
  void willShow() override;
  bool shouldHide() override { return true; }
  bool shouldPrint() override;
  void PPDOptionKeyValueDidChange(CFStringRef, CFStringRef) override {}
  bool restoreValuesAndReturnError(CFTypeRef* error) override;
  bool saveValuesAndReturnError(CFTypeRef* error) override;
  CFRef<CFDictionaryRef> summaryInfo() override;
  // Lets the host's callback go.
  void terminate();

  // Actions of the nib's controls: the rules over both views, or over the basic view
  // alone (only the rule on "Advanced Color Options" reads it).
  void constraints(NSObject* sender);
  void selectItem(NSObject* sender);

  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;

  ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onColorView = nullptr;
  AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onAdvancedView = nullptr;
  ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65* profileControl = nullptr;
  NSView* pdeMainView = nullptr;
  PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65* painChange = nullptr;

 private:
  // Loads the nib and builds the tables once; a failed load leaves pdeMainView none, so
  // the next operation tries again.
  void myLoad();
  bool BothViews() const { return onColorView && onAdvancedView && painChange; }

  std::shared_ptr<PDEPluginCallback> pdePluginCallbackObject_;
  ColorControlTable compTable_;
  PMPrintSettings setting_ = nullptr;
  PMPrintSession session_ = nullptr;
  ppd_file_s* ppd_ = nullptr;
  NSNibObjects objects_;
};
