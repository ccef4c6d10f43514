// The core context, the job ticket and the print-settings wrappers, on a print job of the
// tests' own with a small PPD.
#include "PDECoreContext.h"

#include <gtest/gtest.h>

#include <string>

#include "AppKit.h"
#include "core_TestJob.h"
#include "ppdui_TestPPD.h"

namespace {

// GoogleTest finds PrintTo by argument-dependent lookup, so the macro has to be used in the
// namespace of the type, and the type needs a streamable name member. Without it a failing
// parameter would be printed as raw bytes. The functions have internal linkage here, hence
// maybe_unused.
#define PRINTS_BY_NAME(T) \
  [[maybe_unused]] void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

// The longest option keyword a PPD can default ("Default" and it fill 40 bytes), with a
// choice keyword of the longest length, 40 bytes.
const std::string kLongKeyword(33, 'K');
const std::string kLongChoice(40, 'C');

// The tests select by index, so the order of the choices is part of the contract: print mode 0 is
// Normal, 1 Secure and 2 Hold, page size 1 is Letter, and input slot 0 is Upper and 1 Lower.
// ManualFeed lists False before True so that a check box state of 0 or 1 is also the choice index.
// The two long strings must stay defined above this one, as initialisation follows their order.
const std::string kContextPPD =
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"\"\n"
    "*PageSize Letter/US Letter: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension Letter: \"612 792\"\n"
    "*ImageableArea A4: \"10 10 585 832\"\n"
    "*ImageableArea Letter: \"10 10 602 782\"\n"
    "*OpenUI *PrintModeZPX540/Print Mode: PickOne\n"
    "*DefaultPrintModeZPX540: Normal\n"
    "*PrintModeZPX540 Normal/Normal: \"\"\n"
    "*PrintModeZPX540 Secure/Secure Print: \"\"\n"
    "*PrintModeZPX540 Hold/Hold Job: \"\"\n"
    "*CloseUI: *PrintModeZPX540\n"
    "*OpenUI *InputSlot/Paper Source: PickOne\n"
    "*DefaultInputSlot: Upper\n"
    "*InputSlot Upper/Upper Tray: \"\"\n"
    "*InputSlot Lower/Lower Tray: \"\"\n"
    "*CloseUI: *InputSlot\n"
    "*OpenUI *ManualFeed/Manual Feed: Boolean\n"
    "*DefaultManualFeed: False\n"
    "*ManualFeed False/Off: \"\"\n"
    "*ManualFeed True/On: \"\"\n"
    "*CloseUI: *ManualFeed\n"
    "*OpenUI *" + kLongKeyword + "/Long: PickOne\n"
    "*Default" + kLongKeyword + ": A\n"
    "*" + kLongKeyword + " A/A: \"\"\n"
    "*" + kLongKeyword + " " + kLongChoice + "/B: \"\"\n"
    "*CloseUI: *" + kLongKeyword + "\n";

// A pane's session and context on a job.
struct Core {
  // Either argument may be null, for a job without a PPD or without a printer. The session is
  // given the address of the member context, so a copied Core would still point at the context of
  // the original.
  explicit Core(ppd_file_t* ppd, const char* printer = "Queue_1") : job(ppd, printer) {
    job.session.Context = &context;
  }
  // Runs before the members are destroyed, so the job still exists while the context lets go of
  // what it holds. Tests may release the context themselves first, so releasing twice has to work.
  ~Core() { PDECoreContextRelease(&context); }
  PDECoreSession* session() { return &job.session; }
  TestJob job;
  // Zeroed from the start, because several tests never call PDECoreOnInitialize and the destructor
  // still releases it.
  PDECoreContext context{};
};

// Follows what initialising puts in the context, read through the session accessors, until
// releasing the context empties it again.
TEST(CoreContext, InitializeKeepsProductPrinterAndPageSize) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  EXPECT_EQ(PDECoreOnInitialize(core.session()), 0);
  EXPECT_EQ(Text(PDECoreGetPPDProductNameArgument(core.session())), "ZPX540-1");
  EXPECT_EQ(Text(PDECoreGetPrintQueueNameArgument(core.session())), "Queue_1");
  EXPECT_EQ(PDECoreGetPluginNameArgument(core.session()), nullptr);
  EXPECT_EQ(PDECoreGetContextArgument(core.session()), &core.context);
  EXPECT_EQ(QVPDECoreGetContextArgument(core.session()), &core.context);
  _PPDUIOption* papers = PDECoreGetPPDPapers(core.session());
  ASSERT_EQ(papers->numChoices, 2);
  EXPECT_EQ(Text(papers->keyword), "PageSize");
  ASSERT_NE(papers->choices[1].pageSize, nullptr);
  // Choice 1 is Letter, whose PaperDimension line in the PPD reads 612 by 792.
  EXPECT_EQ(papers->choices[1].pageSize->width, 612);
  // The printer's identifier outlives the print session.
  CFStringRef id = core.context.printQueueName;
  // The count is compared with itself, since the absolute number depends on who else holds the
  // string. Taking the printer from the session must drop exactly one reference, and the context's
  // own keeps the text readable on the next lines.
  const CFIndex held = CFGetRetainCount(id);
  PMSessionSetCurrentPMPrinter(core.job.callback.session, nullptr);
  EXPECT_EQ(CFGetRetainCount(id), held - 1);
  EXPECT_EQ(Text(id), "Queue_1");
  // From here id may dangle, because the context's reference was what kept it; only the cleared
  // fields are looked at afterwards.
  PDECoreContextRelease(&core.context);
  EXPECT_EQ(core.context.printQueueName, nullptr);
  EXPECT_EQ(core.context.ppdPapers.choices, nullptr);
}

// A missing printer or PPD is not an error: initialising returns 0 both times and fills in the
// half that is available.
TEST(CoreContext, InitializeWithoutPrinterOrPPDLeavesThoseEmpty) {
  TestPPD ppd(kContextPPD);
  Core noPrinter(ppd.get(), nullptr);
  EXPECT_EQ(PDECoreOnInitialize(noPrinter.session()), 0);
  EXPECT_EQ(noPrinter.context.printQueueName, nullptr);
  EXPECT_EQ(noPrinter.context.ppdPapers.numChoices, 2);

  Core noPPD(nullptr);
  EXPECT_EQ(PDECoreOnInitialize(noPPD.session()), 0);
  EXPECT_EQ(Text(noPPD.context.printQueueName), "Queue_1");
  EXPECT_EQ(noPPD.context.ppdPapers.choices, nullptr);
  EXPECT_EQ(noPPD.context.ppdPapers.numChoices, 0);
}

// Initialising and three later uses add up to one request for the print session. The settings are
// asked for three times, twice by the direct calls and once by the ticket read, which gets its
// dictionary through PDECoreGetModelDictionary. A caller therefore must not count on settings
// fetched earlier being reused.
TEST(CoreContext, PrintSessionIsAskedOnceSettingsAtEveryUse) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  PDECoreGetModelDictionary(core.session());
  PDECoreGetModelDictionary(core.session());
  CFStringRef value = nullptr;
  PDECustomGetJobTicketPPDDict(core.session(), CFSTR("x"), &value);
  EXPECT_EQ(core.job.callback.sessionAsked, 1);
  EXPECT_EQ(core.job.callback.settingsAsked, 3);
}

// The ticket is nested: the print settings hold a dictionary under the product name, and that one
// holds the model dictionary under the print queue name.
TEST(CoreContext, ModelDictionaryMadeOnFirstUseThenFound) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  TestLog log;
  CFMutableDictionaryRef model = PDECoreGetModelDictionary(core.session());
  ASSERT_NE(model, nullptr);
  auto product = static_cast<CFDictionaryRef>(core.job.Top(CFSTR("ZPX540-1")));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(product), 1);
  // This compares pointers, not contents. The returned dictionary must be the very one stored in
  // the settings, or later writes through it would never reach the ticket.
  EXPECT_EQ(CFDictionaryGetValue(product, CFSTR("Queue_1")), model);
  EXPECT_EQ(CFDictionaryGetCount(model), 0);
  // The second call must find the same object; making a new one would throw away choices already
  // written.
  EXPECT_EQ(PDECoreGetModelDictionary(core.session()), model);
  EXPECT_EQ(CFDictionaryGetCount(product), 1);
  EXPECT_TRUE(TestLog::Lines().empty());
}

// The first three flags say what is present, so false takes that part away. The lines are the log
// expected from one call, in order.
struct MissingCase {
  const char* name;
  bool printer;
  bool product;
  bool callback;
  std::vector<std::string> lines;
  // Whether the product level is left in the settings although the call fails. It is for a missing
  // printer, because that level is made before the queue name is needed.
  bool productMade;
};
PRINTS_BY_NAME(MissingCase)

class ModelDictionaryMissing : public ::testing::TestWithParam<MissingCase> {};

// Checks the failing lookup twice, first directly and then through the ticket reader, which
// depends on it.
TEST_P(ModelDictionaryMissing, NoneWithItsLogLines) {
  const auto& c = GetParam();
  TestPPD ppd(kContextPPD);
  Core core(ppd.get(), c.printer ? "Queue_1" : nullptr);
  PDECoreOnInitialize(core.session());
  // The parts are removed after initialising, so that only the lookup meets the gap and not the
  // set-up.
  if (!c.product) core.context.ppdProductName = nullptr;
  if (!c.callback) core.job.session.object = nullptr;
  TestLog log;
  EXPECT_EQ(PDECoreGetModelDictionary(core.session()), nullptr);
  EXPECT_EQ(TestLog::Lines(), c.lines);
  EXPECT_EQ(core.job.Top(CFSTR("ZPX540-1")) != nullptr, c.productMade);
  // The reader below runs the same lookup and logs the same lines again, so the log has to be
  // emptied for the second comparison to start from nothing.
  TestLog::Lines().clear();
  CFStringRef value = CFSTR("untouched");
  EXPECT_EQ(PDECustomGetJobTicketPPDDict(core.session(), CFSTR("PrintModeZPX540"), &value), -1);
  EXPECT_EQ(Text(value), "untouched");
  std::vector<std::string> withErr = c.lines;
  // The reader adds one line of its own after those of the lookup, returns -1 and leaves the
  // caller's value alone.
  withErr.push_back("PDECoreGetModelDictionary ERR");
  EXPECT_EQ(TestLog::Lines(), withErr);
}

// The number after error1 tells two cases apart: 0 means the settings were had but the product
// name was missing, -1 that there were no settings. Both run on to error3, while a missing printer
// gives error3 alone. The generator's names must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelDictionaryMissing,
    ::testing::Values(MissingCase{"NoPrinterIdentifier", false, true, true, {"PDECoreGetModelDictionary error3"}, true},
                      MissingCase{"NoProductName",
                                  true,
                                  false,
                                  true,
                                  {"PDECoreGetModelDictionary error1:0", "PDECoreGetModelDictionary error3"},
                                  false},
                      MissingCase{"NoPrintSettingsToBeHad",
                                  true,
                                  true,
                                  false,
                                  {"PDECoreGetModelDictionary error1:-1", "PDECoreGetModelDictionary error3"},
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored number, a missing key and a null result pointer all give the same -1, and a failed read
// does not overwrite the caller's value.
TEST(CoreContext, JobTicketReadsTextsOnly) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  core.job.SetModel(CFSTR("PrintModeZPX540"), CFSTR("Secure"));
  SInt32 seven = 7;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven));
  core.job.SetModel(CFSTR("Count"), number.get());
  CFStringRef value = nullptr;
  EXPECT_EQ(PDECustomGetJobTicketPPDDict(core.session(), CFSTR("PrintModeZPX540"), &value), 0);
  EXPECT_EQ(Text(value), "Secure");
  value = CFSTR("untouched");
  EXPECT_EQ(PDECustomGetJobTicketPPDDict(core.session(), CFSTR("Count"), &value), -1);
  EXPECT_EQ(PDECustomGetJobTicketPPDDict(core.session(), CFSTR("Missing"), &value), -1);
  EXPECT_EQ(PDECustomGetJobTicketPPDDict(core.session(), CFSTR("PrintModeZPX540"), nullptr), -1);
  EXPECT_EQ(Text(value), "untouched");
}

// ---- writing a choice ----

// The pop-up of the print mode, filled from the PPD, in a table of its own.
struct ModeControl {
  // With withOption false the table is created without a PPD, so the control has no option record,
  // yet the pop-up is still filled and can have a selection. The items come from PrintModeZPX540
  // whatever key is passed. The definition stores the address of the popup member, so the object
  // must stay where it was built.
  ModeControl(ppd_file_t* ppd, CFStringRef key, bool withOption = true) {
    PDEControlDef def{400, &popup, kPDEControlKindPopup, key};
    CTblCreate(&table, &def, 1, withOption ? ppd : nullptr);
    initPopupByPPD(ppd, &popup, CFSTR("PrintModeZPX540"));
  }
  // The table goes first, while the pop-up its definition points to still exists.
  ~ModeControl() { CTblRelease(&table); }
  PDEControlData* data() { return PDEControlDataGetByIndex(table, 0); }
  NSPopUpButton popup;
  CTblRef table = nullptr;
};

// One write has to show in three places: the ticket, the current index of the control's record and
// the mark in the PPD. The steps share one job, so each expectation builds on the value left by
// the step before.
TEST(JobTicket, ControlsChoiceIsWrittenAndMarked) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  ModeControl mode(ppd.get(), CFSTR("PrintModeZPX540"));
  mode.popup.selectItemAtIndex(2);
  PDECustomSetJobTicketWithArgument(mode.data(), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Hold");
  EXPECT_EQ(PDEControlDataPPDInfo(mode.data())->curIndex, 2);
  EXPECT_EQ(MarkedChoice(ppd.get(), "PrintModeZPX540"), "Hold");
  // Nothing selected, or no option record at all with no PPD to make one from.
  mode.popup.selectItemAtIndex(-1);
  PDECustomSetJobTicketWithArgument(mode.data(), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Hold");
  // A pop-up without an option record has no value; a check box without one gets a
  // temporary record made from its key.
  ModeControl bare(ppd.get(), CFSTR("PrintModeZPX540"), false);
  // Index 1 is Secure, so a write would be seen as a change from Hold.
  bare.popup.selectItemAtIndex(1);
  PDECustomSetJobTicketWithArgument(bare.data(), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Hold");
  NSButton check;
  PDEControlDef def{401, &check, kPDEControlKindCheckBox, CFSTR("ManualFeed")};
  CTblRef checks = nullptr;
  // No PPD is given to the table, so the record for the key has to come from the PPD of the
  // session at the time of the write.
  CTblCreate(&checks, &def, 1, nullptr);
  check.setState(1);
  PDECustomSetJobTicketWithArgument(PDEControlDataGetByIndex(checks, 0), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("ManualFeed"))), "True");
  EXPECT_EQ(MarkedChoice(ppd.get(), "ManualFeed"), "True");
  // Without a PPD handle the control's own record still writes, and nothing is marked.
  core.job.DropPPD();
  // Index 0 is Normal. The ticket moves on to it while the PPD keeps its mark on Hold, so the two
  // may differ once the handle is gone.
  mode.popup.selectItemAtIndex(0);
  PDECustomSetJobTicketWithArgument(mode.data(), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Normal");
  EXPECT_EQ(MarkedChoice(ppd.get(), "PrintModeZPX540"), "Hold");
  // State 0 would be False, but without a PPD no temporary record can be made, so the ticket keeps
  // True.
  check.setState(0);
  PDECustomSetJobTicketWithArgument(PDEControlDataGetByIndex(checks, 0), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("ManualFeed"))), "True");
  CTblRelease(&checks);
}

TEST(JobTicket, AMarkedChoiceIsNotMarkedAgain) {
  // Marking a paper source unmarks manual feed; a source that is marked already must
  // not be marked again, so manual feed stays as it was.
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  ASSERT_TRUE(ppd.Mark("InputSlot", "Upper"));
  // This has to come after marking the source, which would clear manual feed again. Forcing it
  // makes a state in which a repeated mark of Upper would be noticed.
  ForceMarked(ppd.get(), "ManualFeed", "True");
  NSPopUpButton popup;
  PDEControlDef def{1, &popup, kPDEControlKindPopup, CFSTR("InputSlot")};
  CTblRef table = nullptr;
  CTblCreate(&table, &def, 1, ppd.get());
  initPopupByPPD(ppd.get(), &popup, CFSTR("InputSlot"));
  PDEControlData* data = PDEControlDataGetByIndex(table, 0);

  // Upper is marked already, so the ticket is written and the marking step is left out. The same
  // is then asked of UpdateTicketWithPDEControl.
  popup.selectItemAtIndex(0);
  PDECustomSetJobTicketWithArgument(data, core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("InputSlot"))), "Upper");
  EXPECT_EQ(MarkedChoice(ppd.get(), "ManualFeed"), "True");
  UpdateTicketWithPDEControl(data, core.session());
  EXPECT_EQ(MarkedChoice(ppd.get(), "ManualFeed"), "True");

  // The counterpart: Lower is a real change, so it is marked and manual feed ends with no marked
  // choice at all, which reads as empty text and not as False.
  popup.selectItemAtIndex(1);
  PDECustomSetJobTicketWithArgument(data, core.session());
  EXPECT_EQ(MarkedChoice(ppd.get(), "InputSlot"), "Lower");
  EXPECT_EQ(MarkedChoice(ppd.get(), "ManualFeed"), "");
  CTblRelease(&table);
}

// The length is the number of K bytes in the control's key, and marked says whether the PPD option
// is expected to show the choice.
struct LongKeyCase {
  const char* name;
  size_t length;
  bool marked;
};
PRINTS_BY_NAME(LongKeyCase)

class LongKeyword : public ::testing::TestWithParam<LongKeyCase> {};

// The ticket takes a key of any tested length whole, but a PPD keyword field in CUPS has 41 bytes
// with its terminator, so 40 characters are the most that can name an option.
TEST_P(LongKeyword, WrittenButMarkedOnlyUpToFortyBytes) {
  const auto& c = GetParam();
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  // The record shows the long option; its key is the keyword under test.
  CFRef<CFStringRef> key = Str(std::string(c.length, 'K').c_str());
  NSPopUpButton popup;
  PDEControlDef def{1, &popup, kPDEControlKindPopup, key.get()};
  CTblRef table = nullptr;
  CTblCreate(&table, &def, 1, nullptr);
  PDEControlData* data = PDEControlDataGetByIndex(table, 0);
  // The table was made without a PPD and has no record, so one is put in by hand. Looking it up by
  // the key would fail for the longer keys, which are not in the PPD. The test does not free it;
  // the table is left holding it.
  data->ppdInfo = CreatePPDUIOption(ppd.get(), kLongKeyword.c_str());
  ASSERT_NE(data->ppdInfo, nullptr);
  initPopupByPPD(ppd.get(), &popup, key.get());
  // Fills the pop-up from the record instead of the key, so that both choices are there for every
  // length. It must come before the selection: index 1 is the choice of 40 C's.
  CCRebuildPopupMenuWithPPDOption(&popup, data->ppdInfo);
  popup.selectItemAtIndex(1);
  PDECustomSetJobTicketWithArgument(data, core.session());
  EXPECT_EQ(Text(core.job.Model(key.get())), kLongChoice);
  // If nothing was marked the text is empty, so not even the default choice A counts as marked.
  EXPECT_EQ(MarkedChoice(ppd.get(), kLongKeyword.c_str()), c.marked ? kLongChoice : "");
  CTblRelease(&table);
}

// 33 bytes match the option in the PPD, 41 are one more than fits, and 300 go far past any buffer
// of keyword size.
INSTANTIATE_TEST_SUITE_P(Cases, LongKeyword,
                         ::testing::Values(LongKeyCase{"TheOptionsOwn", 33, true}, LongKeyCase{"FortyOneBytes", 41, false},
                                           LongKeyCase{"ThreeHundredBytes", 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The option has three choices, so 0 to 2 are valid and the loop tries the nearest index on each
// side, -1 and 3.
TEST(JobTicket, OptionIndexOutsideTheChoicesWritesNothing) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  // Here the test owns the record, through the smart pointer, and no table is involved.
  PPDUIOptionPtr option(CreatePPDUIOption(ppd.get(), "PrintModeZPX540"));
  for (SInt32 index : {-1, 3}) {
    UpdateTicketWithPPDOption(core.session(), option.get(), index);
    EXPECT_EQ(core.job.Model(CFSTR("PrintModeZPX540")), nullptr) << index;
  }
  // A null option or a null session only has to be tolerated.
  UpdateTicketWithPPDOption(core.session(), nullptr, 0);
  UpdateTicketWithPPDOption(nullptr, option.get(), 0);
  UpdateTicketWithPPDOption(core.session(), option.get(), 2);
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Hold");
  EXPECT_EQ(MarkedChoice(ppd.get(), "PrintModeZPX540"), "Hold");
  // No PPD handle: nothing at all.
  core.job.DropPPD();
  // Index 1 would be Secure and is valid, yet Hold stays. This differs from
  // PDECustomSetJobTicketWithArgument, which still writes from the control's record when the PPD
  // handle is gone.
  UpdateTicketWithPPDOption(core.session(), option.get(), 1);
  EXPECT_EQ(Text(core.job.Model(CFSTR("PrintModeZPX540"))), "Hold");
}

TEST(JobTicket, ControlsByKindAndPairsGivenAsTheyAre) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PDECoreOnInitialize(core.session());
  NSButton check;
  NSTextField field;
  // Both controls share one key on purpose, so a write by the text field would replace the value
  // the check box uses.
  PDEControlDef defs[] = {{1, &check, kPDEControlKindCheckBox, CFSTR("ManualFeed")},
                          {2, &field, kPDEControlKindEditText, CFSTR("ManualFeed")}};
  CTblRef table = nullptr;
  CTblCreate(&table, defs, 2, ppd.get());
  check.setState(1);
  UpdateTicketWithPDEControl(PDEControlDataGetByID(table, 1), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("ManualFeed"))), "True");  // the second choice
  // A value that is no choice of the PPD, so anything the text field wrote would stand out.
  core.job.SetModel(CFSTR("ManualFeed"), CFSTR("kept"));
  UpdateTicketWithPDEControl(PDEControlDataGetByID(table, 2), core.session());
  EXPECT_EQ(Text(core.job.Model(CFSTR("ManualFeed"))), "kept");
  UpdateTicketWithPDEControl(nullptr, core.session());
  CTblRelease(&table);

  // The key and choice are passed directly, with no control, and are both stored and marked.
  EXPECT_EQ(PDECustomSetJobTicketPPDDict(core.session(), CFSTR("InputSlot"), CFSTR("Lower")), 0);
  EXPECT_EQ(Text(core.job.Model(CFSTR("InputSlot"))), "Lower");
  EXPECT_EQ(MarkedChoice(ppd.get(), "InputSlot"), "Lower");
  core.job.DropPPD();
  // The result is 0 again although the ticket still says Lower, so a caller cannot tell from the
  // return value that something was written.
  EXPECT_EQ(PDECustomSetJobTicketPPDDict(core.session(), CFSTR("InputSlot"), CFSTR("Upper")), 0);
  EXPECT_EQ(Text(core.job.Model(CFSTR("InputSlot"))), "Lower");
}

// ---- print settings and page format ----

TEST(PrintSettings, TypedReads) {
  // The context is never initialised here; the readers only need the settings, directly or through
  // the session.
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PMPrintSettings settings = core.job.callback.settings;
  SInt32 two = 2;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &two));
  QVPrintSettingsSetItem(settings, CFSTR("n"), number.get(), false);
  QVPrintSettingsSetItem(settings, CFSTR("s"), CFSTR("text"), false);
  QVPrintSettingsSetItem(settings, CFSTR("f"), kCFBooleanFalse, false);
  QVPrintSettingsSetItem(settings, CFSTR("t"), kCFBooleanTrue, false);
  EXPECT_EQ(QVIsPrintSettingsItem(settings, CFSTR("n")), 1);
  EXPECT_EQ(QVIsPrintSettingsItem(settings, CFSTR("none")), 0);

  // 9 is neither of the two results, so it shows whether the call wrote to the flag.
  Boolean flag = 9;
  EXPECT_EQ(QVPrintSettingsGetBoolean(settings, CFSTR("f"), &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(QVPrintSettingsGetBoolean(settings, CFSTR("t"), &flag), 0);
  EXPECT_EQ(flag, 1);
  flag = 9;
  // A value of the wrong type gives -1 and clears the flag to 0, whereas a missing key gives
  // kPMKeyNotFound and leaves the 9.
  EXPECT_EQ(QVPrintSettingsGetBoolean(settings, CFSTR("s"), &flag), -1);
  EXPECT_EQ(flag, 0);
  flag = 9;
  EXPECT_EQ(QVPrintSettingsGetBoolean(settings, CFSTR("none"), &flag), kPMKeyNotFound);
  EXPECT_EQ(flag, 9);

  CFStringRef text = CFSTR("untouched");
  EXPECT_EQ(QVPrintSettingsGetString(settings, CFSTR("s"), &text), 0);
  EXPECT_EQ(Text(text), "text");
  // For texts a wrong type sets the result to null, so the caller's earlier pointer is lost.
  EXPECT_EQ(QVPrintSettingsGetString(settings, CFSTR("n"), &text), -1);
  EXPECT_EQ(text, nullptr);
  // A null result pointer is accepted, which makes the call a test for a text under that key.
  EXPECT_EQ(QVPrintSettingsGetString(settings, CFSTR("s"), nullptr), 0);

  SInt32 value = 5;
  EXPECT_EQ(QVPrintSettingsGetSInt32(settings, CFSTR("n"), &value), 0);
  EXPECT_EQ(value, 2);
  value = 5;
  // Unlike the two readers above, this one leaves the number alone on a wrong type as well as on a
  // missing key.
  EXPECT_EQ(QVPrintSettingsGetSInt32(settings, CFSTR("s"), &value), -1);
  EXPECT_EQ(QVPrintSettingsGetSInt32(settings, CFSTR("none"), &value), kPMKeyNotFound);
  EXPECT_EQ(value, 5);

  CFTypeRef raw = nullptr;
  EXPECT_EQ(QVPrintSettingsGetCFNumber(settings, CFSTR("s"), &raw), 0);  // no type test
  EXPECT_EQ(QVPrintSettingsGetCFDictionary(settings, CFSTR("n"), &raw), 0);
  // The untyped readers hand back the stored object itself, here the number asked for as a
  // dictionary, so checking the type is left to the caller.
  EXPECT_EQ(raw, number.get());

  // Through the session: the key as UTF-8 text.
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(core.session(), "n", &value), 0);
  EXPECT_EQ(value, 2);
  // The session reader sets the number to -1 on a wrong type, where QVPrintSettingsGetSInt32 kept
  // it.
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(core.session(), "s", &value), -1);
  EXPECT_EQ(value, -1);
  value = 5;
  // The byte 0xFF never occurs in UTF-8, so no key can be made from it. That has its own result,
  // -10, and the number is not touched.
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(core.session(), "\xff", &value), -10);
  EXPECT_EQ(value, 5);
  CFStringRef root = nullptr;
  // The root reader looks at the top level of the settings, not in the model dictionary.
  EXPECT_EQ(PDECustomGetJobTicketPPDDictRoot(core.session(), CFSTR("s"), &root), 0);
  EXPECT_EQ(Text(root), "text");
  // Without the callback object there are no settings, which also gives -1, but this time the
  // number stays 5.
  core.job.session.object = nullptr;
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPrintSettingsRef(core.session(), "n", &value), -1);
  EXPECT_EQ(value, 5);
  PMPrintSettings out = nullptr;
  EXPECT_EQ(QVGetPrintSettings(nullptr, &out), -1);
  EXPECT_EQ(QVGetPrintSettings(core.session(), nullptr), -1);
  EXPECT_EQ(QVGetPageFormat(nullptr, nullptr), -1);
  PMRect rect;
  EXPECT_EQ(QVGetDocumentPaperRect(nullptr, &rect), -1);
}

struct OrientationCase {
  const char* name;
  PMOrientation orientation;
  SInt32 value;
};
PRINTS_BY_NAME(OrientationCase)

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

// The same orientation is read three ways: by key from the page format, by key through the
// session, and raw.
TEST_P(Orientation, MappedAsThePrintSettingsNumberIt) {
  const auto& c = GetParam();
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  core.job.SetPaper("A4", 595, 842, c.orientation);
  PMPageFormat format = core.job.callback.format;
  SInt32 value = 0;
  EXPECT_EQ(QVPageFormatGetSInt32(format, CFSTR("com.apple.print.PageFormat.PMOrientation"), &value), 0);
  EXPECT_EQ(value, c.value);
  value = 0;
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPageFormatRef(core.session(), "com.apple.print.PageFormat.PMOrientation",
                                                            &value),
            0);
  EXPECT_EQ(value, c.value);
  PMOrientation raw = 0;
  EXPECT_EQ(QVPageFormatGetOrientation(format, &raw), 0);
  EXPECT_EQ(raw, c.orientation);
  // Any other key, the same key in another case included.
  for (const char* key : {"com.apple.print.PageFormat.pmorientation", "PMOrientation"}) {
    // Reset on each round so that the -1 has to come from this call and not from the one before.
    value = 0;
    EXPECT_EQ(QVPageFormatGetSInt32(format, Str(key).get(), &value), -1) << key;
    EXPECT_EQ(value, -1);
  }
  EXPECT_EQ(PDECustomGetJobTicketSInt32DictPMPageFormatRef(core.session(), "other", &value), -1);
}

// The last two are where the mapping matters: the printing headers number reverse portrait 3 and
// reverse landscape 4, and the keyed readers exchange them, while the raw reader does not.
INSTANTIATE_TEST_SUITE_P(Cases, Orientation,
                         ::testing::Values(OrientationCase{"Portrait", kPMPortrait, 1},
                                           OrientationCase{"Landscape", kPMLandscape, 2},
                                           OrientationCase{"ReversePortrait", kPMReversePortrait, 4},
                                           OrientationCase{"ReverseLandscape", kPMReverseLandscape, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a page format the name is left alone, and a page format without paper gives an error of
// its own. The name is not released here, in contrast to the one from QVPrintSettingsGetPaperName.
TEST(PageFormat, PaperNameNeedsAPageFormatWithPaper) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  CFStringRef name = CFSTR("untouched");
  EXPECT_NE(QVPageFormatGetPaperName(nullptr, &name), 0);
  EXPECT_EQ(Text(name), "untouched");
  EXPECT_EQ(QVPageFormatGetPaperName(core.job.callback.format, &name), 0);
  EXPECT_EQ(Text(name), "A4");
  core.job.SetPaper(nullptr, 0, 0);
  EXPECT_EQ(QVPageFormatGetPaperName(core.job.callback.format, &name), kPMNoSuchEntry);
  SInt32 value = 0;
  // The error of the null page format is passed on as it is, but the number is still set to -1.
  EXPECT_EQ(QVPageFormatGetSInt32(nullptr, CFSTR("com.apple.print.PageFormat.PMOrientation"), &value),
            kPMInvalidPageFormat);
  EXPECT_EQ(value, -1);
}

// Describes a paper in the settings by name, width and height. A paper can only be read back while
// the size is complete; the test below removes the width to get settings without one.
void SetDestinationPaper(PMPrintSettings settings, const char* name, double width, double height) {
  CFRef<CFNumberRef> w(CFNumberCreate(nullptr, kCFNumberDoubleType, &width));
  CFRef<CFNumberRef> h(CFNumberCreate(nullptr, kCFNumberDoubleType, &height));
  PMPrintSettingsSetValue(settings, kQVPMPaperNameKey, Str(name).get(), false);
  PMPrintSettingsSetValue(settings, kQVPMPaperWidthKey, w.get(), false);
  PMPrintSettingsSetValue(settings, kQVPMPaperHeightKey, h.get(), false);
}

TEST(PrintSettings, PaperNameOutlivesThePageFormatItCameFrom) {
  TestPPD ppd(kContextPPD);
  Core core(ppd.get());
  PMPrintSettings settings = core.job.callback.settings;
  SetDestinationPaper(settings, "Destination Letter", 612, 792);
  // Every pass makes and drops a page format; the name must stay readable until the
  // caller lets it go (AddressSanitizer sees a read after release, LeakSanitizer a
  // page format, data or name kept).
  for (int pass = 0; pass < 200; ++pass) {
    // The caller owns the returned name: the first is released by hand at the end of the pass, the
    // second by its CFRef. Both are read only after the second call, so neither may depend on what
    // a later call does.
    CFStringRef name = nullptr;
    ASSERT_EQ(QVPrintSettingsGetPaperName(settings, &name), 0);
    ASSERT_NE(name, nullptr);
    CFRef<CFStringRef> again;
    ASSERT_EQ(QVPrintSettingsGetPaperName(settings, again.out()), 0);
    EXPECT_EQ(Text(name), "Destination Letter");
    EXPECT_EQ(Text(again.get()), "Destination Letter");
    CFRelease(name);
  }
  CFStringRef name = CFSTR("untouched");
  // Null arguments are refused before anything is written to the name.
  EXPECT_EQ(QVPrintSettingsGetPaperName(nullptr, &name), -50);
  EXPECT_EQ(QVPrintSettingsGetPaperName(settings, nullptr), -50);
  EXPECT_EQ(Text(name), "untouched");
  // Print settings that have no data form, or no paper in it.
  CFRef<CFURLRef> url(CFURLCreateWithString(nullptr, CFSTR("file:///tmp/"), nullptr));
  PMPrintSettingsSetValue(settings, CFSTR("NotAPropertyListValue"), url.get(), false);
  // A URL is not a property list type, so the settings cannot be turned into data. The call still
  // returns 0 with a null name, so callers must test the name and not only the result.
  EXPECT_EQ(QVPrintSettingsGetPaperName(settings, &name), 0);
  EXPECT_EQ(name, nullptr);
  // The URL is taken out again first, so that the missing width is the only reason left for having
  // no paper.
  PMPrintSettingsSetValue(settings, CFSTR("NotAPropertyListValue"), nullptr, false);
  PMPrintSettingsSetValue(settings, kQVPMPaperWidthKey, nullptr, false);
  name = CFSTR("untouched");
  EXPECT_EQ(QVPrintSettingsGetPaperName(settings, &name), 0);
  EXPECT_EQ(name, nullptr);
}

// A null session and a session whose context is null both give no text. Adding to a null array is
// ignored, so the count stays at the one real addition.
TEST(CoreContext, LocalisedTextsAndArrays) {
  PDECoreSession none{};
  EXPECT_EQ(QVCopyLocalizedStringFromTableInBundle(nullptr, CFSTR("k"), nullptr), nullptr);
  EXPECT_EQ(QVCopyLocalizedStringFromTableInBundle(&none, CFSTR("k"), nullptr), nullptr);
  CFRef<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CoArrayAddObject(array.get(), CFSTR("one"));
  CoArrayAddObject(nullptr, CFSTR("one"));
  EXPECT_EQ(CFArrayGetCount(array.get()), 1);
}

}  // namespace
