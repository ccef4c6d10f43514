// The nib's view controller: swaps the basic and the advanced colour view in the main
// view and carries every table operation of the panel to both views in a fixed order
// (the advanced view first, except PPD defaults, which set the basic view first).  It
// owns nothing; its outlets come from the nib.
#pragma once

#include <string_view>

#include "ColorOptionsViews.h"

class PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65 : public NSObject, public NSObjectProtocol {
 public:
  // Actions of "Advanced Color Options" and "Hide Advanced Options": the other view,
  // when it has a table.
  void ColorToAdvancedView(NSObject* sender);
  void AdvancedToColorView(NSObject* sender);
  void SHowColorToAdvancedView();
  void ShowAdvancedToColorView();

  void creatPDEControlTableEachView();
  void addPPDArrayEachView(CFMutableArrayRef array);
  void deallocPDEControlTableEachView();
  void setPPDFileEachView(ppd_file_s* ppd);
  void setPMPrintEachView_session(PMPrintSettings settings, PMPrintSession session);
  void createPDEItemForPPDKeyEachView();
  void defaultFromPPDInfoEachView();
  void getControlValueFromTickettEachView();
  void setControlValueToTicketEachView();
  // Clears `count` slots (when above 0), then slot 0 the basic table, slot 1 the
  // advanced one; 2.  The caller gives at least two slots.
  SInt16 getControlDataEachView_count(ColorControlRow** tables, SInt16 count);

  // The pane's whole summary: the basic items, then the advanced view's current items
  // for the custom setting or the preset's items for a preset.
  void getSummaryTextEachView_addArray(CFMutableDictionaryRef dict, CFMutableArrayRef array);
  // The current Quick Color preset into the advanced view.
  void changeAdvancedItemAccodingQuickColor();
  void getSummaryAdvancedItemAccodingQuickColor_addArray(CFMutableDictionaryRef dict, CFMutableArrayRef array);

  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;

  ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onColorView = nullptr;
  AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onAdvancedView = nullptr;
  NSView* onMainCustomView = nullptr;

 private:
  void Show(ColorOptionsViewBase* shown, ColorOptionsViewBase* hidden);
};
