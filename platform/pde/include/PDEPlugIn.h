// Stands in for the print dialog's extension interface: what the print dialog calls on a
// plug-in bundle's principal class and on the panels it hands out, and the callback
// object through which a panel reaches the queue's PPD, the print session, the print
// settings and the page format.  The dialog calls every operation on its main thread,
// in an order of its own.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "CoreFoundation.h"
#include "NSBundle.h"
#include "NSObject.h"
#include "QVPrinting.h"

struct ppd_file_s;  // the CUPS PPD record
class NSView;       // a view of the window system

// The panel type of the print dialog's own panes; a plug-in answers panels only for it.
#define kPDEPrintDialogPanelTypeID CFSTR("BDB091F4-E57F-11D3-B5CC-0050E4603277")
// The summary dictionary's entry that lists its item names in display order.
#define kPDESummaryDisplayOrderKey CFSTR("Summary Display Order")

// The print dialog's side, handed to the plug-in with the request for panels.  Everything
// it answers is lent: the dialog owns it and keeps it while the panel lives.
class PDEPluginCallback {
 public:
  virtual ~PDEPluginCallback();
  // The queue's open PPD, or null when the queue has none.
  virtual ppd_file_s* ppdFile() = 0;
  virtual PMPrintSettings printSettings() = 0;
  virtual PMPrintSession printSession() = 0;
  virtual PMPageFormat pageFormat() = 0;
};

class PDEPanel : public NSObject {
 public:
  ~PDEPanel() override;
  // The panel's view, or null when it has none; the panel keeps it.
  virtual NSView* panelView() = 0;
  // The localised title.
  virtual CFRef<CFStringRef> panelName() = 0;
  // A constant identifier of the kind of panel.
  virtual CFRef<CFStringRef> panelKind() = 0;
  // The keywords of the PPD options that the panel presents, so that the dialog shows them
  // nowhere else.
  virtual CFRef<CFArrayRef> supportedPPDOptionKeys() = 0;
  virtual void willShow() = 0;
  // true lets the dialog switch to another panel.
  virtual bool shouldHide() = 0;
  // true lets the job go on.
  virtual bool shouldPrint() = 0;
  // Another part of the dialog changed the option to the choice (keywords).
  virtual void PPDOptionKeyValueDidChange(CFStringRef option, CFStringRef choice) = 0;
  // The panel's values from and into the print settings.  On failure a panel may put an
  // error object (handed over to the dialog) into *error.
  virtual bool restoreValuesAndReturnError(CFTypeRef* error) = 0;
  virtual bool saveValuesAndReturnError(CFTypeRef* error) = 0;
  // Item name to value text, with the item names in display order as an array under
  // kPDESummaryDisplayOrderKey.
  virtual CFRef<CFDictionaryRef> summaryInfo() = 0;
};

using PDEPanelList = std::vector<std::unique_ptr<PDEPanel>>;

// The principal class of a print-dialog plug-in bundle.
class PDEPlugIn : public NSObject {
 public:
  ~PDEPlugIn() override;
  // Called once, right after the plug-in is made, with its own bundle; false refuses.
  virtual bool initWithBundle(NSBundle* bundle) = 0;
  // The panels for the panel type, for the dialog to own; no value (rather than an empty
  // list) when the plug-in has none for it.  The callback is shared with the dialog:
  // a panel that keeps it holds a reference.
  virtual std::optional<PDEPanelList> PDEPanelsForType(CFStringRef type,
                                                       std::shared_ptr<PDEPluginCallback> hostInfo) = 0;
};
