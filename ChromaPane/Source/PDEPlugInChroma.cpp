#include "PDEPlugInChroma.h"

#include "NSBundle.h"
#include "PDEColorPresetRules.h"
#include "PDECommon.h"
#include "PDECommonText.h"
#include "PDEPluginBundle.h"
#include "QVChromaTextField.h"
#include "QVPListClient.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;
using PlugIn = PDEPlugIn_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Panel = PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// The table is built on the first call and never freed, so the returned reference stays valid
// until the process ends.
const QVConnections<Panel>& Connections() {
  static const auto* t = &(new QVConnections<Panel>)
                              ->outlet("onColorView", &Panel::onColorView)
                              .outlet("onAdvancedView", &Panel::onAdvancedView)
                              .outlet("profileControl", &Panel::profileControl)
                              .outlet("pdeMainView", &Panel::pdeMainView)
                              .outlet("painChange", &Panel::painChange)
                              .action("constraints:", &Panel::constraints)
                              .action("selectItem:", &Panel::selectItem);
  return *t;
}

}  // namespace

bool PlugIn::initWithBundle(NSBundle* bundle) {
  // A later call still returns true but changes nothing, so the nib and the texts keep coming from
  // one bundle.
  if (!pluginBundle) pluginBundle = bundle;
  return true;
}

// The callback is moved into a panel only when the type matches. A null or different type gives
// nullopt, not an empty list.
std::optional<PDEPanelList> PlugIn::PDEPanelsForType(CFStringRef type, std::shared_ptr<PDEPluginCallback> hostInfo) {
  PDEPanelList panels;
  if (type && CFStringCompare(type, kPDEPrintDialogPanelTypeID, 0) == kCFCompareEqualTo)
    panels.push_back(std::make_unique<Panel>(std::move(hostInfo)));
  if (panels.empty()) return std::nullopt;
  return panels;
}

// Settings and session are read once, here. Without a callback they stay null, and restore and
// save then skip their ticket steps.
Panel::PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65(std::shared_ptr<PDEPluginCallback> callback)
    : pdePluginCallbackObject_(std::move(callback)) {
  if (pdePluginCallbackObject_) {
    setting_ = pdePluginCallbackObject_->printSettings();
    session_ = pdePluginCallbackObject_->printSession();
  }
}

// The order matters: painChange is still needed to free the views' tables, so the objects kept
// from the nib are let go last.
Panel::~PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65() {
  if (painChange) painChange->deallocPDEControlTableEachView();
  // The joined table's rows share the views' controls and choice lists.
  compTable_.reset();
  objects_.clear();
}

// A first load after this gets no PPD file, because myLoad asks the callback for it.
void Panel::terminate() { pdePluginCallbackObject_.reset(); }

// The pane's own outlets are tried first, and a key not in the table falls through to the base
// class. The two selector methods below work the same way.
bool Panel::setValueForKey(std::string_view key, NSObject* value) {
  return Connections().setOutlet(*this, key, value) || NSObjectProtocol::setValueForKey(key, value);
}

bool Panel::respondsToSelector(std::string_view selector) const {
  return Connections().hasAction(selector) || NSObjectProtocol::respondsToSelector(selector);
}

bool Panel::performSelector(std::string_view selector, NSObject* sender) {
  return Connections().perform(*this, selector, sender) || NSObjectProtocol::performSelector(selector, sender);
}

void Panel::myLoad() {
  if (pdeMainView) return;
  NSNibObjects objects;
  if (!pluginBundle || !QVBundleLoadNibNamed(pluginBundle, "PDEMain", this, &objects) || !pdeMainView) {
    // Without its main view the nib counts as not loaded, and the objects it made go
    // with `objects`: no outlet may keep pointing at them.
    onColorView = nullptr;
    onAdvancedView = nullptr;
    profileControl = nullptr;
    pdeMainView = nullptr;
    painChange = nullptr;
    return;
  }
  objects_ = std::move(objects);
  ppd_ = pdePluginCallbackObject_ ? pdePluginCallbackObject_->ppdFile() : nullptr;
  if (!painChange) return;
  painChange->setPMPrintEachView_session(setting_, session_);
  painChange->setPPDFileEachView(ppd_);
  painChange->creatPDEControlTableEachView();
  ColorControlRow* tables[5];
  painChange->getControlDataEachView_count(tables, 5);
  compTable_ = Common::commonControlTableCompound_count(tables, 2);
  if (profileControl) {
    profileControl->setPMPrint_session(setting_, session_);
    profileControl->setConstTable(compTable_.get());
  }
  painChange->createPDEItemForPPDKeyEachView();
}

NSView* Panel::panelView() {
  myLoad();
  // This check runs on each call, not just on the first load, so the profiles are fetched again
  // whenever the view is asked for.
  if (QVPListIsAdminProfile() == 1) Common::commonGetProfilesFromMIB(session_);
  return pdeMainView;
}

CFRef<CFStringRef> Panel::panelName() { return QVChromaLocalized(CFSTR("Color Options")); }

CFRef<CFStringRef> Panel::panelKind() { return CFRef<CFStringRef>::Retain(CFSTR("com.quarvel.pde.ZPX540-1.qvco")); }

// If the nib cannot be loaded the result is an empty array, not null.
CFRef<CFArrayRef> Panel::supportedPPDOptionKeys() {
  CFRef<CFMutableArrayRef> keys(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  if (!pdeMainView) myLoad();
  if (painChange) painChange->addPPDArrayEachView(keys.get());
  return CFRef<CFArrayRef>(keys.release());
}

void Panel::willShow() {
  if (painChange) painChange->ShowAdvancedToColorView();
}

// The Quick Color choice is carried over to the advanced items before the advanced view writes its
// controls to the ticket; the other way round, the ticket would get the values from before the
// preset. The answer is true in either case, so printing is not held back.
bool Panel::shouldPrint() {
  if (painChange) painChange->changeAdvancedItemAccodingQuickColor();
  if (onAdvancedView) onAdvancedView->setControlValueToTicket();
  return true;
}

// Defaults from the PPD go in first so that values read from the ticket take precedence, and the
// preset rules run last, on the final values. Without settings or a session the defaults stand.
bool Panel::restoreValuesAndReturnError(CFTypeRef*) {
  if (!pdeMainView) myLoad();
  if (BothViews()) painChange->defaultFromPPDInfoEachView();
  if (BothViews() && setting_ && session_) painChange->getControlValueFromTickettEachView();
  if (pdeMainView && compTable_) vColorPresetConstraints(compTable_.get());
  return true;
}

// Nothing is loaded here: without views there are no control values to save, and the call still
// succeeds.
bool Panel::saveValuesAndReturnError(CFTypeRef*) {
  if (BothViews() && setting_ && session_) painChange->setControlValueToTicketEachView();
  return true;
}

// Without both views the caller still gets a dictionary, holding just an empty display-order
// array.
CFRef<CFDictionaryRef> Panel::summaryInfo() {
  if (!pdeMainView) myLoad();
  CFRef<CFMutableArrayRef> order(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks));
  if (BothViews()) painChange->getSummaryTextEachView_addArray(dict.get(), order.get());
  CFDictionarySetValue(dict.get(), kPDESummaryDisplayOrderKey, order.get());
  return CFRef<CFDictionaryRef>(dict.release());
}

void Panel::constraints(NSObject*) {
  if (compTable_) vColorPresetConstraints(compTable_.get());
}

void Panel::selectItem(NSObject*) {
  if (onColorView && onColorView->getControlData()) vColorPresetConstraints(onColorView->getControlData());
}

// The panel class is listed without a maker because its constructor needs the dialog's callback;
// PDEPanelsForType creates it instead.
QV_BUNDLE_EXPORT_CLASSES({"PDEPlugIn_C664A094_ADF3_4D48_AA37_9BD953470D65", QVBundleMake<PlugIn>},
                         {"PDEPlugInInterface_C664A094_ADF3_4D48_AA37_9BD953470D65", nullptr},
                         {"ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"MainView_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<MainView_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<ProfileControl_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<IconedCell_C664A094_ADF3_4D48_AA37_9BD953470D65>},
                         {"QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65",
                          QVBundleMake<QVTextField_C664A094_ADF3_4D48_AA37_9BD953470D65>})
