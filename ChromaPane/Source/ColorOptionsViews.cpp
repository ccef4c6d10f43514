// The two colour views' tables and the operations they hand on to the common methods.
#include "ColorOptionsViews.h"

#include <cstring>
#include <new>

#include "PDECommon.h"
#include "QVLaunchServices.h"
#include "QVPListClient.h"
#include "QVSys.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Basic = ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Advanced = AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// One advanced pop-up: its keyword, title key (also its label's), summary key,
// identifier and registered-profile list.
struct AdvancedPopUp {
  const char* keyword;
  const char* titleKey;
  const char* summaryKey;
  // Null in the three halftone entries; FillRows puts the shared empty keyword in its place, so a
  // finished row's identifier is not null.
  const char* identifier;
  SInt16 profileList;
};

// The position of an entry ties everything together: entry n describes menus[n] and labels[n],
// which the two outlet name lists below name at the same index. Entry 3, for example, is
// QVImageDestinationProfile, connected through "menu_iDestinationProfile" and
// "text_iDestinationProfile". Inserting or moving an entry means changing both name lists in the
// same way.
constexpr AdvancedPopUp kAdvancedPopUps[Advanced::kPopUpCount] = {
    {"QVImageRGBSource", "RGB Source:", "Image RGB Source", "ImageRGBSourcePopup", kColorProfileListRGB},
    {"QVImageRenderIntent", "RGB Intent:", "Image RGB Intent", "ImageRenderIntentPopup", 0},
    {"QVImageGrayTreatment", "RGB Gray Treatment:", "Image RGB Gray Treatment", "ImageGrayTreatmentPopup", 0},
    {"QVImageDestinationProfile", "Destination Profile:", "Image Destination Profile", "ImageDestinationProfilePopup",
     kColorProfileListDST},
    {"QVImageHalftone", "Halftone:", "Image Halftone", nullptr, 0},
    {"QVImageEdgeEnhance", "EdgeEnhance:", "Image EdgeEnhance", "ImageEdgeEnhancePopup", 0},
    {"QVTextRGBSource", "RGB Source:", "Text RGB Source", "TextRGBSourcePopup", kColorProfileListRGB},
    {"QVTextRenderIntent", "RGB Intent:", "Text RGB Intent", "TextRenderIntentPopup", 0},
    {"QVTextGrayTreatment", "RGB Gray Treatment:", "Text RGB Gray Treatment", "TextGrayTreatmentPopup", 0},
    {"QVTextDestinationProfile", "Destination Profile:", "Text Destination Profile", "TextDestinationProfilePopup",
     kColorProfileListDST},
    {"QVTextHalftone", "Halftone:", "Text Halftone", nullptr, 0},
    {"QVTextEdgeEnhance", "EdgeEnhance:", "Text EdgeEnhance", "TextEdgeEnhancePopup", 0},
    {"QVGraphicsRGBSource", "RGB Source:", "Graphics RGB Source", "GraphicsRGBSourcePopup", kColorProfileListRGB},
    {"QVGraphicsRenderIntent", "RGB Intent:", "Graphics RGB Intent", "GraphicsRenderIntentPopup", 0},
    {"QVGraphicsGrayTreatment", "RGB Gray Treatment:", "Graphics RGB Gray Treatment", "GraphicsGrayTreatmentPopup", 0},
    {"QVGraphicsDestinationProfile", "Destination Profile:", "Graphics Destination Profile",
     "GraphicsDestinationProfilePopup", kColorProfileListDST},
    {"QVGraphicsHalftone", "Halftone:", "Graphics Halftone", nullptr, 0},
    {"QVGraphicsEdgeEnhance", "EdgeEnhance:", "Graphics EdgeEnhance", "GraphicsEdgeEnhancePopup", 0},
    {"QVSimSource", "Simulation Profile:", "Simulation Profile", "SimulationSourcePopup", kColorProfileListSIM},
    {"QVSimRenderIntent", "Match Paper Color:", "Match Paper Color", "SimulationRenderIntentPopup", 0},
    {"QVSimGrayTreatment", "CMYK Gray Treatment:", "CMYK Gray Treatment", "SimulationGrayTreatmentPopup", 0},
};

// Stores a nib object in an outlet of a definite control class. Null clears the outlet and counts
// as success; an object of another class returns false and leaves the outlet as it was.
template <class T>
bool SetTyped(T** slot, NSObject* value) {
  if (!value) {
    *slot = nullptr;
    return true;
  }
  T* typed = dynamic_cast<T*>(value);
  if (!typed) return false;
  *slot = typed;
  return true;
}

}  // namespace

// Index n must name the pop-up of entry n in kAdvancedPopUps, because setValueForKey uses the
// index of the matching name directly as the index into menus.
const char* const kQVAdvancedMenuOutlets[Advanced::kPopUpCount] = {
    "menu_iRGBSource", "menu_iRGBIntent", "menu_iRGBGrayTreatment", "menu_iDestinationProfile", "menu_iHalftone",
    "menu_iEdgeEnhancement", "menu_tRGBSource", "menu_tRGBIntent", "menu_tRGBGrayTreatment", "menu_tDestinationProfile",
    "menu_tHalftone", "menu_tEdgeEnhancement", "menu_gRGBSource", "menu_gRGBIntent", "menu_gRGBGrayTreatment",
    "menu_gDestinationProfile", "menu_gHalftone", "menu_gEdgeEnhancement", "menu_sSimulationProfile",
    "menu_sMatchPaperColor", "menu_sCMYKGrayTreatment"};
const char* const kQVAdvancedLabelOutlets[Advanced::kPopUpCount] = {
    "text_iRGBSource", "text_iRGBIntent", "text_iRGBGrayTreatment", "text_iDestinationProfile", "text_iHalftone",
    "text_iEdgeEnhancement", "text_tRGBSource", "text_tRGBIntent", "text_tRGBGrayTreatment", "text_tDestinationProfile",
    "text_tHalftone", "text_tEdgeEnhancement", "text_gRGBSource", "text_gRGBIntent", "text_gRGBGrayTreatment",
    "text_gDestinationProfile", "text_gHalftone", "text_gEdgeEnhancement", "text_sSimulationProfile",
    "text_sMatchPaperColor", "text_sCMYKGrayTreatment"};

// ---- both views ----

void ColorOptionsViewBase::createPDEControlTable() {
  // The count includes the end row, so the basic view allocates 10 rows for 9 controls.
  SInt16 count = RowCount();
  ctrlCount_ = count;
  ColorControlTable table(new (std::nothrow) ColorControlRow[static_cast<size_t>(count)]);
  if (!table) return;
  FillRows(table.get());
  // Stops at the first row without a control. An outlet left unconnected therefore ends the walk
  // early, and the rows behind it get no choice list.
  for (CFIndex i = 0; table[i].control; ++i) {
    table[i].choices.reset();
    // Labels, buttons and the tab view carry the shared empty keyword and are skipped, as they
    // have no PPD option to look up. The PPD must have been set by now, since the lists are taken
    // from ppd_.
    if (ColorRowHasKeyword(table[i]))
      Common::commonGetPPDArrayForUIOption_key_array(ppd_, table[i].keyword, &table[i].choices);
  }
  // The new table replaces the old one only after it is filled, so a pointer from getControlData
  // stays usable until here and is dangling afterwards if it came from an earlier build.
  ctrlTable_ = std::move(table);
}

// Gives up the choice lists and then the rows; the controls are not touched, since the rows only
// point to them. Calling it twice is harmless, and afterwards getControlData returns null while
// getControlCount keeps its last value.
void ColorOptionsViewBase::deallocPDEControlTable() {
  if (!ctrlTable_) return;
  for (CFIndex i = 0; ctrlTable_[i].control; ++i)
    if (ColorRowHasKeyword(ctrlTable_[i])) ctrlTable_[i].choices.reset();
  ctrlTable_.reset();
}

void ColorOptionsViewBase::setViewBounds(NSRect rect) {
  // The rectangle's origin is dropped: one at (20, 30) of size 400 by 300 gives bounds (0, 0, 400,
  // 300).
  setBounds(NSMakeRect(0, 0, rect.size.width, rect.size.height));
}

// Like the operations that follow, this does nothing while there is no table, so
// createPDEControlTable has to come first.
void ColorOptionsViewBase::addPPDArray(CFMutableArrayRef array) {
  if (ctrlTable_) Common::commonAddPPDArray_table(array, ctrlTable_.get());
}

void ColorOptionsViewBase::createPDEItemForPPDKey() {
  if (ctrlTable_) Common::commonBuildPDEItem_ppdfile(ctrlTable_.get(), ppd_);
}

void ColorOptionsViewBase::getSummaryText_addArray(CFMutableDictionaryRef dict, CFMutableArrayRef array) {
  if (ctrlTable_) Common::commonGetSummaryText_adddict_addArray(ctrlTable_.get(), dict, array);
}

// Passes on the settings and session last given to setPMPrint_session, which are null until that
// call; the same holds for the reverse direction below.
void ColorOptionsViewBase::setControlValueToTicket() {
  if (ctrlTable_) Common::commonSyncTicketFromPane_session_table(setting_, session_, ctrlTable_.get());
}

void ColorOptionsViewBase::getControlValueFromTicket() {
  if (ctrlTable_) Common::commonSyncPaneFromTicket_session_table(setting_, session_, ctrlTable_.get());
}

void ColorOptionsViewBase::defaultFromPPDInfo() {
  if (ctrlTable_) Common::commonDefaultFromPPDInfo(ctrlTable_.get());
}

// ---- the basic view ----

SInt16 Basic::FillRows(ColorControlRow* r) const {
  // Each row lists control, type, keyword, title key, summary key and identifier in that order;
  // the profile list and the choices keep their defaults of none.
  const char* none = kColorEmptyKeyword;
  r[0] = {menu_QuickColor, kColorRowPopUp, "QVQuickColor", nullptr, "Quick Color", "QuickColorPopup"};
  r[1] = {menu_Brightness, kColorRowPopUp, "QVBrightness", nullptr, "Brightness", none};
  r[2] = {check_ColorAsGrayscale, kColorRowCheckBox, "QVColorAsGray", "Color as Grayscale", "Color as Grayscale",
          "ColorAsGrayCheckBox"};
  r[3] = {check_EconomyPrint, kColorRowCheckBox, "QVEconoMode", "EconoMode", "EconoMode", "EconoModeCheckBox"};
  r[4] = {menu_EdgeStrength, kColorRowPopUp, "QVEdgeType", nullptr, "EdgeType", "EdgeTypePopup"};
  r[5] = {text_QuickColor, kColorRowLabel, none, "Quick Color:", nullptr, none};
  r[6] = {text_Brightness, kColorRowLabel, none, "Brightness:", nullptr, none};
  r[7] = {text_Strength, kColorRowLabel, none, "EdgeType:", nullptr, none};
  r[8] = {button_AdvanceColorOptions, kColorRowPushButton, none, "Advanced Color Options", nullptr,
          "GoToAdvancedOptionsButton"};
  // A default row has no control and type 1032, so both ways of finding the table's end stop at
  // index 9.
  r[9] = ColorControlRow{};
  return kRowCount;
}

SInt16 Basic::getQuickColorValue() const {
  // An unconnected pop-up gives -1, the same answer as a pop-up with nothing selected.
  return menu_QuickColor ? static_cast<SInt16>(menu_QuickColor->indexOfSelectedItem()) : -1;
}

SInt16 Basic::getEconoModeValue() const {
  return check_EconomyPrint ? static_cast<SInt16>(check_EconomyPrint->intValue()) : 0;
}

bool Basic::setValueForKey(std::string_view key, NSObject* value) {
  // Built once, on the first call, and kept for the life of the program; it holds member pointers
  // rather than objects, so every instance can share it.
  static const auto* t = &(new QVConnections<Basic>)
                              ->outlet("menu_QuickColor", &Basic::menu_QuickColor)
                              .outlet("menu_Brightness", &Basic::menu_Brightness)
                              .outlet("check_ColorAsGrayscale", &Basic::check_ColorAsGrayscale)
                              .outlet("check_EconomyPrint", &Basic::check_EconomyPrint)
                              .outlet("menu_EdgeStrength", &Basic::menu_EdgeStrength)
                              .outlet("text_QuickColor", &Basic::text_QuickColor)
                              .outlet("text_Brightness", &Basic::text_Brightness)
                              .outlet("text_Strength", &Basic::text_Strength)
                              .outlet("button_AdvanceColorOptions", &Basic::button_AdvanceColorOptions);
  // NSView is asked only when setOutlet returns false.
  return t->setOutlet(*this, key, value) || NSView::setValueForKey(key, value);
}

// ---- the advanced view ----

SInt16 Advanced::FillRows(ColorControlRow* r) const {
  const char* none = kColorEmptyKeyword;
  // Pop-ups fill rows 0 to 20 and their labels rows 22 to 42, with the tab view between them at
  // 21. For n = 20 that means rows 20 and 42. The offset 22 is kPopUpCount + 1, so a change in the
  // number of pop-ups also shifts the fixed indexes below and kRowCount.
  for (int n = 0; n < kPopUpCount; ++n) {
    const AdvancedPopUp& p = kAdvancedPopUps[n];
    r[n] = {menus[n], kColorRowPopUp, p.keyword, p.titleKey, p.summaryKey, p.identifier ? p.identifier : none,
            p.profileList};
    r[22 + n] = {labels[n], kColorRowLabel, none, p.titleKey, nullptr, none};
  }
  r[21] = {tab_SwitchVew, kColorRowTabView, none, "Image", nullptr, none};
  r[43] = {button_ManageProfile, kColorRowPushButton, none, "Management Profile", nullptr, none};
  r[44] = {button_DownloadManager, kColorRowPushButton, none, "Download Manager", nullptr, none};
  r[45] = {button_HideAdvancedOptions, kColorRowPushButton, none, "Hide Advanced Options", nullptr, none};
  // Buttons take 43 to 45, which makes this the last of the 47 rows.
  r[46] = ColorControlRow{};
  return kRowCount;
}

void Advanced::createPDEControlTable() {
  ColorOptionsViewBase::createPDEControlTable();
  // Done on every build, so rebuilding the table also returns the view to its first tab.
  if (tab_SwitchVew) tab_SwitchVew->selectTabViewItemAtIndex(0);
  // One helper run per build: the write probe of the profile file.
  bool mayManage = QVPListIsAdminProfile() == 1;
  if (button_ManageProfile) button_ManageProfile->setEnabled(mayManage);
}

void Advanced::createPDEItemForPPDKey() {
  // The base version runs first so that the registered profiles are added after the menus have
  // been filled from the PPD.
  ColorOptionsViewBase::createPDEItemForPPDKey();
  if (getControlData()) Common::commonAddMenuFromProfilePlist(getControlData());
}

void Advanced::downloadManagerButton(NSObject*) {
  char path[128] = {};
  // Copying at most 127 bytes into the zeroed buffer leaves the last byte as terminator, which
  // strncpy alone would not guarantee.
  std::strncpy(path, kQVDownloadManagerPath, sizeof path - 1);
  std::string rooted = QVRootPath(path);
  FSRef ref;
  // Not installed: nothing happens and nothing is said.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(rooted.c_str()), &ref, nullptr) != noErr) return;
  // The result is not looked at, so a launch that fails is as silent as a missing application.
  LSOpenFSRef(&ref, nullptr);
}

// A name that matches decides the result by itself: an object of the wrong class returns false
// without NSView being asked. The key "menu_iHalftone", for instance, matches at n = 4 and sets
// menus[4].
bool Advanced::setValueForKey(std::string_view key, NSObject* value) {
  for (int n = 0; n < kPopUpCount; ++n) {
    if (key == kQVAdvancedMenuOutlets[n]) return SetTyped(&menus[n], value);
    if (key == kQVAdvancedLabelOutlets[n]) return SetTyped(&labels[n], value);
  }
  if (key == "tab_SwitchVew") return SetTyped(&tab_SwitchVew, value);
  if (key == "button_ManageProfile") return SetTyped(&button_ManageProfile, value);
  if (key == "button_DownloadManager") return SetTyped(&button_DownloadManager, value);
  if (key == "button_HideAdvancedOptions") return SetTyped(&button_HideAdvancedOptions, value);
  return NSView::setValueForKey(key, value);
}

// The name includes the colon and must stay the same as the one performSelector compares, or the
// view would announce an action it does not carry out.
bool Advanced::respondsToSelector(std::string_view selector) const {
  return selector == "downloadManagerButton:" || NSView::respondsToSelector(selector);
}

bool Advanced::performSelector(std::string_view selector, NSObject* sender) {
  if (selector != "downloadManagerButton:") return NSView::performSelector(selector, sender);
  downloadManagerButton(sender);
  // True means the selector was handled, even when no download manager was found to open.
  return true;
}
