/*
 * Joins the pane's two colour views to each other and to the panel. The nib's messages arrive as
 * strings; one table turns them into outlet assignments and the two swap actions, and what it does
 * not know goes on to the base protocol. Table, PPD and ticket calls are passed to whichever views
 * are connected. The Quick Color methods depend on the basic view, because its values decide what
 * the advanced view takes over or adds to the summary.
 */
#include "PainChangeController.h"

using Controller = PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

// Built on the first call and kept for the life of the process; it is never deleted, so no
// destructor runs at exit. The chained calls must hand back the heap object itself, since the
// address of the last result is what stays in the static.
const QVConnections<Controller>& Connections() {
  static const auto* t = &(new QVConnections<Controller>)
                              ->outlet("onColorView", &Controller::onColorView)
                              .outlet("onAdvancedView", &Controller::onAdvancedView)
                              .outlet("onMainCustomView", &Controller::onMainCustomView)
                              .action("ColorToAdvancedView:", &Controller::ColorToAdvancedView)
                              .action("AdvancedToColorView:", &Controller::AdvancedToColorView);
  return *t;
}

}  // namespace

bool Controller::setValueForKey(std::string_view key, NSObject* value) {
  // The base class is asked only when the table has no such outlet, so a name listed above takes
  // precedence over an inherited one.
  return Connections().setOutlet(*this, key, value) || NSObjectProtocol::setValueForKey(key, value);
}

bool Controller::respondsToSelector(std::string_view selector) const {
  return Connections().hasAction(selector) || NSObjectProtocol::respondsToSelector(selector);
}

bool Controller::performSelector(std::string_view selector, NSObject* sender) {
  return Connections().perform(*this, selector, sender) || NSObjectProtocol::performSelector(selector, sender);
}

void Controller::ColorToAdvancedView(NSObject*) {
  // Without control data the click does nothing and the present view stays.
  if (onAdvancedView && onAdvancedView->getControlData()) SHowColorToAdvancedView();
}

void Controller::AdvancedToColorView(NSObject*) {
  if (onColorView && onColorView->getControlData()) ShowAdvancedToColorView();
}

void Controller::SHowColorToAdvancedView() { Show(onAdvancedView, onColorView); }

void Controller::ShowAdvancedToColorView() { Show(onColorView, onAdvancedView); }

void Controller::Show(ColorOptionsViewBase* shown, ColorOptionsViewBase* hidden) {
  if (!shown) return;
  NSRect bounds = onMainCustomView ? onMainCustomView->bounds() : NSRect{};
  // The size is set before the view goes in, so it arrives already filling the main view. Without
  // a main view it gets an empty rectangle and is not inserted.
  shown->setViewBounds(bounds);
  if (!onMainCustomView) return;
  // Adding comes first so that the view appears even when there is no hidden view to replace.
  onMainCustomView->addSubview(shown);
  if (hidden) onMainCustomView->replaceSubview_with(hidden, shown);
}

void Controller::creatPDEControlTableEachView() {
  if (onAdvancedView) onAdvancedView->createPDEControlTable();
  if (onColorView) onColorView->createPDEControlTable();
}

void Controller::addPPDArrayEachView(CFMutableArrayRef array) {
  if (onAdvancedView) onAdvancedView->addPPDArray(array);
  if (onColorView) onColorView->addPPDArray(array);
}

void Controller::deallocPDEControlTableEachView() {
  if (onAdvancedView) onAdvancedView->deallocPDEControlTable();
  if (onColorView) onColorView->deallocPDEControlTable();
}

void Controller::setPPDFileEachView(ppd_file_s* ppd) {
  if (onAdvancedView) onAdvancedView->setPPDFile(ppd);
  if (onColorView) onColorView->setPPDFile(ppd);
}

void Controller::setPMPrintEachView_session(PMPrintSettings settings, PMPrintSession session) {
  if (onAdvancedView) onAdvancedView->setPMPrint_session(settings, session);
  if (onColorView) onColorView->setPMPrint_session(settings, session);
}

void Controller::createPDEItemForPPDKeyEachView() {
  if (onAdvancedView) onAdvancedView->createPDEItemForPPDKey();
  if (onColorView) onColorView->createPDEItemForPPDKey();
}

void Controller::defaultFromPPDInfoEachView() {
  if (onColorView) onColorView->defaultFromPPDInfo();
  if (onAdvancedView) onAdvancedView->defaultFromPPDInfo();
}

void Controller::getControlValueFromTickettEachView() {
  if (onAdvancedView) onAdvancedView->getControlValueFromTicket();
  if (onColorView) onColorView->getControlValueFromTicket();
}

void Controller::setControlValueToTicketEachView() {
  if (onAdvancedView) onAdvancedView->setControlValueToTicket();
  if (onColorView) onColorView->setControlValueToTicket();
}

SInt16 Controller::getControlDataEachView_count(ColorControlRow** tables, SInt16 count) {
  // A null array is a way to ask how many slots are needed.
  if (!tables) return 2;
  // The count governs only this clearing: with 4, slots 2 and 3 end up null. The result is 2 even
  // when a view is missing, so a caller must still test each entry.
  for (SInt16 i = 0; i < count; ++i) tables[i] = nullptr;
  tables[0] = onColorView ? onColorView->getControlData() : nullptr;
  tables[1] = onAdvancedView ? onAdvancedView->getControlData() : nullptr;
  return 2;
}

void Controller::getSummaryTextEachView_addArray(CFMutableDictionaryRef dict, CFMutableArrayRef array) {
  // The basic view's setting selects the branch below, so without that view nothing is added, not
  // even the advanced items.
  if (!onColorView) return;
  onColorView->getSummaryText_addArray(dict, array);
  if (onColorView->getQuickColorValue() == 3) {
    if (onAdvancedView) onAdvancedView->getSummaryText_addArray(dict, array);
  } else {
    getSummaryAdvancedItemAccodingQuickColor_addArray(dict, array);
  }
}

// Unlike the summary, this passes the value 3 on as well and leaves its handling to the advanced
// view.
void Controller::changeAdvancedItemAccodingQuickColor() {
  if (!onColorView || !onAdvancedView) return;
  onAdvancedView->changeItemAccodingQuickColor_Eco(onColorView->getQuickColorValue(), onColorView->getEconoModeValue());
}

// The summary calls this only for values other than 3, but the method makes no such test itself,
// so a direct caller has to choose.
void Controller::getSummaryAdvancedItemAccodingQuickColor_addArray(CFMutableDictionaryRef dict,
                                                                   CFMutableArrayRef array) {
  if (!onColorView || !onAdvancedView) return;
  onAdvancedView->getSummaryItemAccodingQuickColor_Eco_summaryDict_addArray(
      onColorView->getQuickColorValue(), onColorView->getEconoModeValue(), dict, array);
}
