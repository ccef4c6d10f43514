// One constraints pass of the security pane (everything enabled, then the engine) on
// PPDs whose 1,000, 4,000 and 8,192 constraints all name the pane's three options,
// against libcups' ppdConflicts() over the same PPD in the same run.  Every click in
// the pane runs one pass, so this is the pane's latency; the goals are at most 10 ms
// per pass and at most 3.5 times one ppdConflicts() scan at every size.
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

const std::string kOptions = std::string(kTestPaneOptionsPPD) + kTestA4LetterPPD;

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

const char* Met(bool met) { return met ? "met" : "NOT met"; }

// The pass and the scan at n constraints; false when the PPD did not give n.
bool Measure(int n) {
  TestPPD ppd(kOptions + Constraints(n));
  ppdMarkDefaults(ppd.get());
  TestJob job(ppd.get());
  PDECoreContext context{};
  job.session.Context = &context;
  PDECoreOnInitialize(&job.session);

  NSPopUpButton mode;
  NSButton authentication, section;
  NSTextField label;
  const PDEControlDef defs[] = {
      {400, &mode, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
      {401, &authentication, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
      {402, &section, kPDEControlKindCheckBox, CFSTR("QVSectionManagementZPX540")},
      {450, &label, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
  };
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 4, ppd.get());
  initPopupByPPD(ppd.get(), &mode, CFSTR("PrintModeZPX540"));
  UIConstraintsPPDInitializeArgument(ppd.get(), &context.CstList);
  SInt32 count = 0;
  const ppd_const_t* list =
      CreateUIConstrainstPPDListForEveryUserPaneArgument(SetupPPDKeyTableSecurity, &count, &context.CstList);
  if (count != n) {
    std::fprintf(stderr, "selected %d constraints, not %d\n", static_cast<int>(count), n);
    return false;
  }
  job.SetModel(CFSTR("PrintModeZPX540"), CFSTR("Hold"));
  job.SetModel(CFSTR("QVAuthenticationZPX540"), CFSTR("True"));
  job.SetModel(CFSTR("QVSectionManagementZPX540"), CFSTR("True"));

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
  auto cups = [&] { conflicts = ppdConflicts(ppd.get()); };
  pass();
  cups();
  // Round by round, so that a load on the machine weighs on both.
  double ours = 1e300, theirs = 1e300;
  for (int round = 0; round < 30; ++round) {
    ours = std::min(ours, BestMilliseconds(1, pass));
    theirs = std::min(theirs, BestMilliseconds(1, cups));
  }
  const double ratio = theirs > 0 ? ours / theirs : 0.0;
  std::printf("%5d constraints: pass (UpdateCST) %7.3f ms (goal <= 10 ms) %s   ppdConflicts() %7.3f ms (%d conflicts)"
              "   ratio %.2f (goal <= 3.5) %s\n",
              n, ours, Met(ours <= 10), theirs, conflicts, ratio, Met(theirs > 0 && ratio <= 3.5));
  ReleaseUIConstrainstPPDListForEveryUserPaneArgument(&context.CstList);
  UIConstraintsPPDFinalize(&context.CstList);
  PDECoreContextRelease(&context);
  CTblRelease(&table);
  return true;
}

}  // namespace

int main() {
  for (int n : {1000, 4000, 8192})
    if (!Measure(n)) return 1;
  return 0;
}
