// One constraints pass of the security pane (everything enabled, then the engine) on a
// PPD whose 8,192 constraints all name the pane's three options, against libcups'
// ppdConflicts() over the same PPD in the same run.  Every click in the pane runs one
// pass, so this is the pane's latency; the goal is at most 10 ms per pass.
#include <cups/ppd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "AppKit.h"
#include "PDECoreContext.h"
#include "UIConstraintsPPD.h"
#include "core_TestJob.h"
#include "ppdui_TestPPD.h"

namespace {

// Three options that the constraints name, and PageSize, which none of them names. The keywords
// must match those in the control table and the SetModel calls in main, and the choices must match
// the forms below.
const char kOptions[] =
    "*OpenUI *PrintModeZPX540/Print Mode: PickOne\n"
    "*DefaultPrintModeZPX540: Normal\n"
    "*PrintModeZPX540 Normal/Normal: \"\"\n"
    "*PrintModeZPX540 Secure/Secure Print: \"\"\n"
    "*PrintModeZPX540 Hold/Hold Job: \"\"\n"
    "*CloseUI: *PrintModeZPX540\n"
    "*OpenUI *QVAuthenticationZPX540/User Authentication: Boolean\n"
    "*DefaultQVAuthenticationZPX540: False\n"
    "*QVAuthenticationZPX540 False/Off: \"\"\n"
    "*QVAuthenticationZPX540 True/On: \"\"\n"
    "*CloseUI: *QVAuthenticationZPX540\n"
    "*OpenUI *QVSectionManagementZPX540/Section Management: Boolean\n"
    "*DefaultQVSectionManagementZPX540: False\n"
    "*QVSectionManagementZPX540 False/Off: \"\"\n"
    "*QVSectionManagementZPX540 True/On: \"\"\n"
    "*CloseUI: *QVSectionManagementZPX540\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"\"\n"
    "*PageSize Letter/US Letter: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension Letter: \"612 792\"\n"
    "*ImageableArea A4: \"10 10 585 832\"\n"
    "*ImageableArea Letter: \"10 10 602 782\"\n";

// Every pairing of the three options' choices, over and over.
std::string Constraints(int n) {
  // Each form names choices of two different options out of the three. The 8 in the modulo below
  // is the length of this array; for 8192 constraints each form is repeated 1024 times.
  const char* forms[] = {
      "*PrintModeZPX540 Hold *QVAuthenticationZPX540 True",
      "*PrintModeZPX540 Secure *QVSectionManagementZPX540 True",
      "*QVAuthenticationZPX540 False *PrintModeZPX540 Hold",
      "*QVSectionManagementZPX540 True *PrintModeZPX540 Normal",
      "*QVAuthenticationZPX540 True *QVSectionManagementZPX540 False",
      "*QVSectionManagementZPX540 False *QVAuthenticationZPX540 False",
      "*PrintModeZPX540 Normal *QVSectionManagementZPX540 False",
      "*QVAuthenticationZPX540 False *PrintModeZPX540 Secure",
  };
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("*UIConstraints: ") + forms[i % 8] + "\n";
  return s;
}

// Returns the shortest of the rounds, the one least disturbed by other load. f runs once per round
// on the same captured state, so it has to leave that state fit for another run.
template <class F>
double BestMilliseconds(int rounds, F&& f) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  TestPPD ppd(std::string(kOptions) + Constraints(8192));
  // ppdConflicts() looks at marked choices only, so without this the libcups side would have
  // nothing to compare.
  ppdMarkDefaults(ppd.get());
  TestJob job(ppd.get());
  PDECoreContext context{};
  // The session must point at the context before PDECoreOnInitialize, which is handed nothing but
  // the session.
  job.session.Context = &context;
  PDECoreOnInitialize(&job.session);

  NSPopUpButton mode;
  NSButton authentication, section;
  NSTextField label;
  // The pop-up and the static text share the PrintModeZPX540 keyword, so one option has two
  // controls in the table. The 4 passed to CTblCreate is the number of these entries.
  const PDEControlDef defs[] = {
      {400, &mode, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
      {401, &authentication, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
      {402, &section, kPDEControlKindCheckBox, CFSTR("QVSectionManagementZPX540")},
      {450, &label, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
  };
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 4, ppd.get());
  // Fills the pop-up from the PPD's choices, which gives the pass items to enable.
  initPopupByPPD(ppd.get(), &mode, CFSTR("PrintModeZPX540"));
  UIConstraintsPPDInitializeArgument(ppd.get(), &context.CstList);
  SInt32 count = 0;
  const ppd_const_t* list =
      CreateUIConstrainstPPDListForEveryUserPaneArgument(SetupPPDKeyTableSecurity, &count, &context.CstList);
  // Guards the measurement: with fewer constraints selected, the pass would do less work and its
  // time would not answer to the goal.
  if (count != 8192) {
    std::fprintf(stderr, "selected %d constraints, not 8192\n", static_cast<int>(count));
    return 1;
  }
  // With these settings only the first form has both its choices set, Hold with authentication
  // True. So 1024 of the 8192 constraints hold, and the pass meets matching and non-matching ones
  // alike.
  job.SetModel(CFSTR("PrintModeZPX540"), CFSTR("Hold"));
  job.SetModel(CFSTR("QVAuthenticationZPX540"), CFSTR("True"));
  job.SetModel(CFSTR("QVSectionManagementZPX540"), CFSTR("True"));

  // Enabling everything first wipes what the previous pass disabled, so every round starts from
  // the same state and does the same work. Controls are counted from 0, but the items of a control
  // from 1.
  auto pass = [&] {
    for (SInt16 i = 0; i < PDEControlDataTblGetCount(table); ++i) {
      PDEControlData* data = PDEControlDataGetByIndex(table, i);
      PDEControlDataSetEnabled(data, true);
      for (SInt32 item = 1; item <= PDEControlDataItemGetCount(data); ++item)
        PDEControlDataItemSetEnabled(data, item, true);
    }
    UpdateUIConstraintsPPDArgument(list, count, SetupPPDKeyTableSecurity, kSetupPPDKeyTableSecurityRows, table,
                                   &job.session);
  };
  int conflicts = 0;
  // Keeps the count outside the lambda, so that it can be printed after the timed rounds.
  auto cups = [&] { conflicts = ppdConflicts(ppd.get()); };
  // One untimed run of each, so that first-use costs such as cold caches fall outside the measured
  // rounds.
  pass();
  cups();
  const double ours = BestMilliseconds(30, pass);
  const double theirs = BestMilliseconds(30, cups);
  std::printf("constraints pass (UpdateCST), 8192 selected constraints: %.3f ms (goal <= 10 ms)\n", ours);
  std::printf("ppdConflicts() on the same PPD: %.3f ms (%d conflicts)\n", theirs, conflicts);
  // Below 1 the pass is the faster: 2 ms against 4 ms prints 0.50. A time of zero prints 0.00
  // instead of dividing by it.
  std::printf("ratio pass / ppdConflicts: %.2f\n", theirs > 0 ? ours / theirs : 0.0);

  // The selected list goes before the constraint list it was made from, and the context that holds
  // the latter goes after both. The timed lambdas use the selected list, so none may run past this
  // point.
  ReleaseUIConstrainstPPDListForEveryUserPaneArgument(&context.CstList);
  UIConstraintsPPDFinalize(&context.CstList);
  PDECoreContextRelease(&context);
  CTblRelease(&table);
  return 0;
}
