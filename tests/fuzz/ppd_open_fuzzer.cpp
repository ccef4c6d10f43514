// Whole PPD texts opened with libcups, their defaults marked as the print dialog marks
// them, then read by both panes' PPD layers: the colour pane's choice lists and menus
// for every option the PPD has, and the security pane's option records, page sizes,
// extracts and its constraints engine over its own control table.
//
// What must hold: building a choice list leaves the PPD's marks as they were; a menu
// has one item per choice, each naming its choice; every choice keyword of an option
// record leads back to a choice of that keyword.
#include <cups/ppd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppKit.h"
#include "PDECommon.h"
#include "PDEControlData.h"
#include "PDECoreContext.h"
#include "PPDUIOption.h"
#include "UIConstraintsPPD.h"
#include "core_TestJob.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

int gText = -1;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::vector<char> Marks(ppd_file_t* ppd) {
  std::vector<char> marks;
  for (int i = 0; i < ppd->num_groups; ++i)
    for (int j = 0; j < ppd->groups[i].num_options; ++j) {
      ppd_option_t* o = &ppd->groups[i].options[j];
      for (int k = 0; k < o->num_choices; ++k) marks.push_back(o->choices[k].marked ? '1' : '0');
    }
  return marks;
}

std::vector<ppd_option_t*> Options(ppd_file_t* ppd) {
  std::vector<ppd_option_t*> options;
  for (ppd_option_t* o = ppdFirstOption(ppd); o; o = ppdNextOption(ppd)) options.push_back(o);
  return options;
}

// The colour pane's rows, one per option of the PPD (a Boolean one as a check box), as
// its views build theirs: choice lists, then titles and menus, then the defaults.
void ColourPane(ppd_file_t* ppd, const std::vector<ppd_option_t*>& options) {
  const size_t n = std::min<size_t>(options.size(), 64);
  std::vector<NSPopUpButton> popUps(n);
  std::vector<NSButton> boxes(n);
  std::vector<ColorControlRow> rows(n + 1);
  for (size_t i = 0; i < n; ++i) {
    ColorControlRow& r = rows[i];
    r.keyword = options[i]->keyword;
    r.titleKey = options[i]->keyword;
    r.summaryKey = options[i]->keyword;
    if (options[i]->ui == PPD_UI_BOOLEAN) {
      boxes[i].setButtonType(NSButtonTypeSwitch);
      r.control = &boxes[i];
      r.type = kColorRowCheckBox;
    } else {
      r.control = &popUps[i];
      r.type = kColorRowPopUp;
    }
    std::vector<char> before = Marks(ppd);
    Common::commonGetPPDArrayForUIOption_key_array(ppd, r.keyword, &r.choices);
    if (Marks(ppd) != before) Fault(std::string("building the choice list of ") + r.keyword + " changed the marks");
    // A keyword the PPD repeats names its first option, for the panes as for libcups.
    ppd_option_t* named = ppdFindOption(ppd, r.keyword);
    if (r.choices && CFArrayGetCount(r.choices.get()) != named->num_choices)
      Fault(std::string("the choice list of ") + r.keyword + " is not one record per choice");
    for (CFIndex c = 0; r.choices && c < CFArrayGetCount(r.choices.get()); ++c)
      for (CFIndex f = 0; f < kPPDChoiceRecordCount; ++f)
        if (!PPDChoiceRecordGet(CFArrayGetValueAtIndex(r.choices.get(), c), f))
          Fault(std::string("a choice record of ") + r.keyword + " lacks a text");
  }
  Common::commonBuildPDEItem_ppdfile(rows.data(), ppd);
  for (size_t i = 0; i < n; ++i) {
    if (rows[i].type != kColorRowPopUp) continue;
    if (popUps[i].numberOfItems() != ppdFindOption(ppd, options[i]->keyword)->num_choices)
      Fault(std::string("the menu of ") + options[i]->keyword + " is not one item per choice");
  }
  Common::commonDefaultFromPPDInfo(rows.data());
  CFRef<CFMutableArrayRef> keywords(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  Common::commonAddPPDArray_table(keywords.get(), rows.data());
  for (size_t i = 0; i < n; ++i) {
    (void)Common::commonGetControlValueFromPPDWithSInt32(&rows[i]);
    (void)Common::commonGetControlValueFromPPDWithNSString(&rows[i]);
    (void)Common::commonGetDefualtValueFromPPDWithSInt32(&rows[i]);
  }
}

void OptionRecord(ppd_file_t* ppd, ppd_option_t* o) {
  PPDUIOptionPtr option(CreatePPDUIOption(ppd, o->keyword));
  if (!option) return;
  SInt16 count = PPDUIOptionGetItemCount(option.get());
  for (SInt32 i = 0; i < count; ++i) {
    CFStringRef key = PPDUIOptionIndexToKey(option.get(), i);
    if (!key) continue;
    SInt32 back = PPDUIOptionKeyToIndex(option.get(), key);
    CFStringRef again = PPDUIOptionIndexToKey(option.get(), back);
    if (back < 0 || back >= count || !again ||
        CFStringCompare(again, key, kCFCompareCaseInsensitive) != kCFCompareEqualTo)
      Fault(std::string("a choice keyword of ") + o->keyword + " does not lead back to its choice");
    (void)PPDUIOptionKeyToAlias(option.get(), key);
    if (CFStringRef alias = PPDUIOptionIndexToAlias(option.get(), i)) (void)PPDUIOptionAliasToKey(option.get(), alias);
  }
  (void)PPDUIOptionGetDefaultKey(option.get());
  (void)PPDUIOptionGetDefaultAlias(option.get());
  _PPDUIOptionTiny tiny{};
  SetupPPDUIOptionTiny(&tiny, ppd, o->keyword);
  ClearPPDUIOptionTiny(&tiny);
  CFRef<CFStringRef> def(PDECustomGetPPDDefaultItemByCStringKey(ppd, o->keyword));
  CFRef<CFStringRef> optionKey(CFStringCreateWithCString(nullptr, o->keyword, kCFStringEncodingUTF8));
  if (optionKey && o->num_choices > 0) {
    CFRef<CFStringRef> choiceKey(CFStringCreateWithCString(nullptr, o->choices[0].choice, kCFStringEncodingUTF8));
    if (choiceKey) CFRef<CFStringRef> alias(PDECustomGetPPDAliasItem(optionKey.get(), choiceKey.get(), ppd));
  }
}

// The security pane's controls, as its pane builds its table, and one constraints pass
// from the defaults.
void SecurityPane(ppd_file_t* ppd) {
  ScopedPPDUIOption sizes;
  if (SetupPPDPageSize(sizes.get(), ppd)) {
    CFStringRef key = nullptr;
    PPDPaperSizeFindAdjustedPMRect(sizes.get(), PMRect{0, 0, 842, 595}, 0, &key);
  }
  CFRef<CFArrayRef> constraints(CreatePPDConstraintsArray(ppd));
  CFRef<CFDictionaryRef> installable(CreatePPDInstallableOptionDict(ppd));
  CFStringEncoding encoding = 0;
  GetCFStringEncodingFromPPD(ppd, &encoding);

  TestJob job(ppd);
  PDECoreContext context{};
  job.session.Context = &context;
  PDECoreOnInitialize(&job.session);
  NSPopUpButton mode;
  NSButton authentication, section;
  NSTextField modeLabel;
  const PDEControlDef defs[] = {
      {400, &mode, kPDEControlKindPopup, CFSTR("PrintModeZPX540")},
      {401, &authentication, kPDEControlKindCheckBox, CFSTR("QVAuthenticationZPX540")},
      {402, &section, kPDEControlKindCheckBox, CFSTR("QVSectionManagementZPX540")},
      {450, &modeLabel, kPDEControlKindStaticText, CFSTR("PrintModeZPX540")},
  };
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 4, ppd);
  CTblUISetByPPD(table, ppd, SetupPPDKeyTableSecurity);
  initPopupByPPD(ppd, &mode, CFSTR("PrintModeZPX540"));
  UIConstraintsPPDInitializeArgument(ppd, &context.CstList);
  SInt32 count = -1;
  const ppd_const_t* list =
      CreateUIConstrainstPPDListForEveryUserPaneArgument(SetupPPDKeyTableSecurity, &count, &context.CstList);
  for (SInt16 i = 0; i < PDEControlDataTblGetCount(table); ++i) {
    PDEControlData* data = PDEControlDataGetByIndex(table, i);
    PDEControlDataSetEnabled(data, true);
    for (SInt32 item = 1; item <= PDEControlDataItemGetCount(data); ++item) PDEControlDataItemSetEnabled(data, item, true);
  }
  UpdateUIConstraintsPPDArgument(list, count, SetupPPDKeyTableSecurity, kSetupPPDKeyTableSecurityRows, table,
                                 &job.session);
  ReleaseUIConstrainstPPDListForEveryUserPaneArgument(&context.CstList);
  UIConstraintsPPDFinalize(&context.CstList);
  PDECoreContextRelease(&context);
  CTblRelease(&table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gText = memfd_create("ppd", MFD_CLOEXEC);
  if (gText < 0) Fault("no memory file for the PPD");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(gText, 0) != 0 || pwrite(gText, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(gText, 0, SEEK_SET) != 0)
    Fault("the memory file cannot be written");
  // libcups closes the descriptor it is given.
  ppd_file_t* ppd = ppdOpenFd(dup(gText));
  if (!ppd) return 0;
  ppdMarkDefaults(ppd);
  std::vector<ppd_option_t*> options = Options(ppd);
  ColourPane(ppd, options);
  for (ppd_option_t* o : options) OptionRecord(ppd, o);
  SecurityPane(ppd);
  ppdClose(ppd);
  return 0;
}
