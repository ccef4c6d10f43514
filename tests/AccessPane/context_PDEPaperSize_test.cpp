// The document's paper matched to the PPD's page sizes, its custom range, the print
// settings' destination paper and, before 10.4, the user's custom paper list.
#include "PDEPaperSize.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "PDECoreContext.h"
#include "QVTestFolder.h"
#include "core_TestJob.h"
#include "ppdui_TestPPD.h"

namespace {

// Drives the paper name resolution against a small PPD built from text, with the system version
// and home folder faked through environment variables. A case sets up an Environment first, then
// the PPD, then a Pane, which ties a job to its context; it changes the job's paper or print
// settings and reads the answer as text. The answer comes with an owned flag that decides whether
// the caller must release it, so the flag is checked along with the name. Cases at 10.6.8 cover
// size matching and the destination paper, those at 10.3.9 the display names from the user's list.
#define PRINTS_BY_NAME(T) \
  [[maybe_unused]] void PrintTo(const T& c, std::ostream* os) { *os << c.name; }

// A4 and Letter (the default), two choices whose text is "Tabloid", and a custom range of
// 100 to 500 by 150 to 700 points.
const char kPaperPPD[] =
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize A4/A4: \"\"\n"
    "*PageSize Letter/US Letter: \"\"\n"
    "*PageSize Tabloid/Tabloid: \"\"\n"
    "*PageSize TabloidExtra/Tabloid: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension Letter: \"612 792\"\n"
    "*PaperDimension Tabloid: \"792 1224\"\n"
    "*PaperDimension TabloidExtra: \"864 1296\"\n"
    "*ImageableArea A4: \"10 10 585 832\"\n"
    "*ImageableArea Letter: \"10 10 602 782\"\n"
    "*ImageableArea Tabloid: \"10 10 782 1214\"\n"
    "*ImageableArea TabloidExtra: \"10 10 854 1286\"\n"
    "*MaxMediaWidth: \"500\"\n"
    "*MaxMediaHeight: \"700\"\n"
    "*ParamCustomPageSize Width: 1 points 100 500\n"
    "*ParamCustomPageSize Height: 2 points 150 700\n";

// The system version and the home folder, as the case needs them, restored afterwards.
class Environment {
 public:
  // An empty home unsets HOME instead of setting it to an empty text. QUARVEL_ROOT is cleared in
  // every case, so a value from the caller's shell cannot move the folders a test looks in.
  Environment(const char* version, const std::string& home) {
    Save("QUARVEL_SYSTEM_VERSION", version);
    Save("HOME", home.empty() ? nullptr : home.c_str());
    Save("QUARVEL_ROOT", nullptr);
  }
  // A variable that did not exist before is unset again, not left as an empty text. This lets an
  // Environment be nested in a block: the inner one puts back the outer one's version when the
  // block ends.
  ~Environment() {
    for (auto& [name, value] : saved_)
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
  }

 private:
  // The old value is copied into a string before setenv or unsetenv runs, because the pointer from
  // getenv may no longer be valid after the variable changes.
  void Save(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// A job and the context it works on, joined for one case. The session holds the address of the
// context member, so a Pane must stay where it was made and must not be copied.
struct Pane {
  explicit Pane(ppd_file_t* ppd) : job(ppd) {
    job.session.Context = &context;
    PDECoreOnInitialize(&job.session);
  }
  // Runs before the members are destroyed, so the context is released while the job and its
  // session still exist.
  ~Pane() { PDECoreContextRelease(&context); }
  // The resolution's answer as text, with the owned flag checked and released.
  std::string Resolve(bool* owned = nullptr) {
    // The flag starts at 0, so a call that returns early without setting it does not lead to a
    // release. The text is copied out before CFRelease, since an owned name may be gone
    // afterwards.
    Boolean flag = 0;
    CFStringRef name = GetPaperNameByStandardTicketArgument(&flag, &job.session);
    std::string text = name ? Text(name) : "<none>";
    if (owned) *owned = flag;
    if (flag && name) CFRelease(name);
    return text;
  }
  TestJob job;
  PDECoreContext context{};
};

void SetNumber(TestJob& job, CFStringRef key, double value) {
  CFRef<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberDoubleType, &value));
  job.SetTop(key, n.get());
}

// The size is 612 by 792 whatever the name is, so a case can tell a match by name from one by
// size: "Envelope DL" is answered as itself although these are Letter's measures.
void SetDestination(TestJob& job, const char* name) {
  job.SetTop(kQVPMPaperNameKey, Str(name).get());
  SetNumber(job, kQVPMPaperWidthKey, 612);
  SetNumber(job, kQVPMPaperHeightKey, 792);
}

// One row of the resolution table. Sizes are in points, as in the PPD; owned says whether the
// answer is a string the caller has to release, which in these rows is so just for a destination
// name that no choice's text matches.
struct PaperCase {
  const char* name;
  const char* paper;
  double width, height;
  PMOrientation orientation;
  double mapping;           // 0: no mapping type in the print settings
  const char* destination;  // none: no destination paper
  const char* answer;
  bool owned;
};
PRINTS_BY_NAME(PaperCase)

class PaperSize : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperSize, Resolution) {
  const auto& c = GetParam();
  Environment env("10.6.8", "");
  TestPPD ppd(kPaperPPD);
  Pane pane(ppd.get());
  pane.job.SetPaper(c.paper, c.width, c.height, c.orientation);
  // With 0 the key is left out altogether, which is a different case from a key that holds another
  // type such as 1.
  if (c.mapping != 0) SetNumber(pane.job, kQVPageToPaperMappingTypeKey, c.mapping);
  if (c.destination) SetDestination(pane.job, c.destination);
  bool owned = false;
  EXPECT_EQ(pane.Resolve(&owned), c.answer);
  EXPECT_EQ(owned, c.owned);
}

// Sizes must match exactly: 595.28 is not A4's 595, and as it also exceeds the custom maximum
// width of 500 the default Letter is answered. The custom range includes its ends, so 100 by 700
// keeps its own name while a width of 99.5 does not. Destination names are compared with the
// choices' texts without regard to case, and the keyword is answered: "tabloid" fits two choices
// and gives the later, TabloidExtra. A mapping type of 2.5 still counts as fit to page.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperSize,
    ::testing::Values(
        PaperCase{"ExactSizeWhateverTheName", "Something", 595, 842, kPMPortrait, 0, nullptr, "A4", false},
        PaperCase{"AFractionOffMatchesNone", "A4", 595.28, 841.89, kPMPortrait, 0, nullptr, "Letter", false},
        PaperCase{"WithinTheCustomRange", "Postcard 300", 300, 400, kPMPortrait, 0, nullptr, "Postcard 300", false},
        PaperCase{"RangeEdgesCount", "Edge", 100, 700, kPMPortrait, 0, nullptr, "Edge", false},
        PaperCase{"OutsideTheRange", "Poster", 2000, 3000, kPMPortrait, 0, nullptr, "Letter", false},
        PaperCase{"JustOutsideTheRange", "Narrow", 99.5, 400, kPMPortrait, 0, nullptr, "Letter", false},
        PaperCase{"LandscapeAsPortrait", "A4", 595, 842, kPMLandscape, 0, nullptr, "A4", false},
        PaperCase{"ReverseLandscapeAsPortrait", "A4", 595, 842, kPMReverseLandscape, 0, nullptr, "A4", false},
        PaperCase{"FitToPageCaseDifferentText", "A4", 595, 842, kPMPortrait, 2, "us LETTER", "Letter", false},
        PaperCase{"FitToPageNoSuchText", "A4", 595, 842, kPMPortrait, 2, "Envelope DL", "Envelope DL", true},
        PaperCase{"FitToPageLaterChoiceWins", "A4", 595, 842, kPMPortrait, 2, "tabloid", "TabloidExtra", false},
        PaperCase{"FitToPageReplacesACustomName", "Postcard", 300, 400, kPMPortrait, 2, "Envelope DL", "Envelope DL",
                  true},
        PaperCase{"FitToPageWithoutDestination", "A4", 595, 842, kPMPortrait, 2, nullptr, "A4", false},
        PaperCase{"MappingTypeOneIgnoresDestination", "A4", 595, 842, kPMPortrait, 1, "US Letter", "A4", false},
        PaperCase{"MappingTypeNotWhole", "A4", 595, 842, kPMPortrait, 2.5, "US Letter", "Letter", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperSize, MappingTypeThatIsNoNumberIsNoFitToPage) {
  Environment env("10.6.8", "");
  TestPPD ppd(kPaperPPD);
  Pane pane(ppd.get());
  // The text "2" is not converted to a number, so the destination US Letter is ignored and the
  // job's starting paper, A4, is answered.
  pane.job.SetTop(kQVPageToPaperMappingTypeKey, CFSTR("2"));
  SetDestination(pane.job, "US Letter");
  EXPECT_FALSE(IsDocumentUseFitToPage(&pane.job.session));
  EXPECT_EQ(pane.Resolve(), "A4");
  SetNumber(pane.job, kQVPageToPaperMappingTypeKey, 2);
  EXPECT_TRUE(IsDocumentUseFitToPage(&pane.job.session));
  {
    // Before 10.4 fit to page is off even though the mapping type is still 2, and asking for the
    // destination name succeeds without writing to the output. The block ends the old version so
    // that the checks below run at 10.6.8 again.
    Environment old("10.3.9", "");
    EXPECT_FALSE(IsDocumentUseFitToPage(&pane.job.session));
    CFStringRef name = CFSTR("untouched");
    EXPECT_EQ(GetDestinationPaperName(&pane.job.session, &name), 0);
    EXPECT_EQ(Text(name), "untouched");
  }
  // A destination paper whose name is no text.
  SetNumber(pane.job, kQVPMPaperNameKey, 2);
  CFStringRef name = nullptr;
  EXPECT_NE(GetDestinationPaperName(&pane.job.session, &name), 0);
  // The failed destination lookup does not spoil the resolution; it falls back on the document's
  // own paper.
  EXPECT_EQ(pane.Resolve(), "A4");
}

// A document paper that cannot be read gives no name at all. That differs from a readable paper of
// an unknown size, for which the PPD's default is answered.
TEST(PaperSize, DocumentPaperThatCannotBeHadGivesNone) {
  Environment env("10.6.8", "");
  TestPPD ppd(kPaperPPD);
  {
    Pane pane(ppd.get());
    PMRelease(pane.job.callback.format);
    // Cleared after the release so that the field does not keep a pointer to a freed page format.
    pane.job.callback.format = nullptr;
    EXPECT_EQ(pane.Resolve(), "<none>");
  }
  {
    Pane pane(ppd.get());
    pane.job.SetPaper(nullptr, 0, 0);  // a page format without paper
    EXPECT_EQ(pane.Resolve(), "<none>");
  }
  struct {
    const char* name;
    CFTypeRef paperName;
  } cases[] = {{"NoName", nullptr}, {"NumberAsName", kCFBooleanTrue}};
  for (const auto& c : cases) {
    Pane pane(ppd.get());
    PMPaper paper = nullptr;
    ASSERT_EQ(QVPMPaperCreateWithNameValue(c.paperName, 595, 842, &paper), 0);
    // The format the job came with is released before its field is overwritten, or it would leak.
    // The paper is released only after the new format has been made from it.
    PMRelease(pane.job.callback.format);
    PMCreatePageFormatWithPMPaper(&pane.job.callback.format, paper);
    PMRelease(paper);
    CFStringRef name = nullptr;
    Boolean owned = 0;
    EXPECT_EQ(GetDocumentPaperName(&pane.job.session, &name, &owned), kQVPaperNameMissing) << c.name;
    EXPECT_EQ(pane.Resolve(), "<none>") << c.name;
    // The same status is expected before 10.4, so the custom paper list is no way round a missing
    // name. Declared after the pane, this Environment ends first and the pane is torn down at
    // 10.6.8.
    Environment old("10.3.9", "");
    EXPECT_EQ(GetDocumentPaperName(&pane.job.session, &name, &owned), kQVPaperNameMissing) << c.name;
  }
  Pane noSession(ppd.get());
  Boolean owned = 0;
  EXPECT_EQ(GetPaperNameByStandardTicketArgument(&owned, nullptr), nullptr);
}

TEST(PaperSize, NoSizesInThePPDGivesNoDefault) {
  Environment env("10.6.8", "");
  // "PageSize" without choices, and no "PageSize" at all: nothing to fall back on.
  for (const char* body : {"*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n*CloseUI: *PageSize\n",
                           "*OpenUI *Dup/Duplex: PickOne\n*DefaultDup: None\n*Dup None/Off: \"\"\n*CloseUI: *Dup\n"}) {
    TestPPD ppd(body);
    Pane pane(ppd.get());
    EXPECT_EQ(pane.context.ppdPapers.choices, nullptr);
    pane.job.SetPaper("Poster", 2000, 3000);
    EXPECT_EQ(pane.Resolve(), "<none>");
    pane.job.SetPaper("Small", 300, 400);  // the custom range is 0 to 0 here
    EXPECT_EQ(pane.Resolve(), "<none>");
  }
  // A "PageSize" with no marked choice still has its sizes and its default.
  TestPPD ppd(kPaperPPD);
  // Makes sure of the precondition: if a size were marked, the Letter below could come from the
  // mark and not from the default.
  ASSERT_EQ(MarkedChoice(ppd.get(), "PageSize"), "");
  Pane pane(ppd.get());
  pane.job.SetPaper("Poster", 2000, 3000);
  EXPECT_EQ(pane.Resolve(), "Letter");
  pane.job.DropPPD();  // no PPD handle: no custom range either
  pane.job.SetPaper("Small", 300, 400);
  // 300 by 400 lies within the PPD's custom range and would have been answered as "Small"; with
  // the handle gone the default is used. The default itself still comes through, although the PPD
  // was dropped after the pane was set up.
  EXPECT_EQ(pane.Resolve(), "Letter");
}

// ---- before 10.4: the user's custom paper list ----

const char kPlistHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// One state of the user's list and the name it gives for the paper "MyCard". The body is wrapped
// in the plist head and closing tag when written.
struct ListCase {
  const char* name;
  const char* list;  // the file's body; none: no file
  const char* answer;
  bool owned;
};
PRINTS_BY_NAME(ListCase)

class CustomPaperList : public ::testing::TestWithParam<ListCase> {};

TEST_P(CustomPaperList, DisplayNameBefore10_4) {
  const auto& c = GetParam();
  qvtest::TempFolder home("custompapers");
  // The folder is made even when no file is written, so "NoList" tests a missing file; a missing
  // folder is a failure and has its own test below.
  const std::string folder = home.MakeFolder("Library/Preferences");
  if (c.list) {
    ASSERT_TRUE(qvtest::WriteTextFile(folder + "/com.apple.print.custompapers.plist",
                                      std::string(kPlistHead) + c.list + "</plist>\n"));
  }
  Environment env("10.3.9", home.path());
  TestPPD ppd(kPaperPPD);
  Pane pane(ppd.get());
  pane.job.SetPaper("MyCard", 300, 400);
  CFStringRef name = nullptr;
  Boolean owned = 0;
  EXPECT_EQ(GetDocumentPaperName(&pane.job.session, &name, &owned), 0);
  EXPECT_EQ(Text(name), c.answer);
  EXPECT_EQ(owned, c.owned);
  if (owned) CFRelease(name);
  // Through the whole resolution: the size lies in the custom range.
  bool resolvedOwned = false;
  EXPECT_EQ(pane.Resolve(&resolvedOwned), c.answer);
  EXPECT_EQ(resolvedOwned, c.owned);
  // An exact size releases the copy again and answers the keyword.
  pane.job.SetPaper("MyCard", 595, 842);
  // Owned must be false here even for "InTheList", where the lookup first made a copy: the answer
  // is now the PPD's keyword.
  EXPECT_EQ(pane.Resolve(&resolvedOwned), "A4");
  EXPECT_FALSE(resolvedOwned);
}

// Only an entry that is a dictionary with a text under "name" changes the answer, and then it is
// an owned copy. Every other state, even a file that does not parse, succeeds with the paper's own
// name, not owned.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomPaperList,
    ::testing::Values(
        ListCase{"InTheList",
                 "<dict><key>MyCard</key><dict><key>name</key><string>My Card 10x14</string></dict></dict>",
                 "My Card 10x14", true},
        ListCase{"NotInTheList", "<dict><key>Other</key><dict><key>name</key><string>Other</string></dict></dict>",
                 "MyCard", false},
        ListCase{"NoList", nullptr, "MyCard", false},
        ListCase{"ListIsNoDictionary", "<array><string>MyCard</string></array>", "MyCard", false},
        ListCase{"EntryIsNoDictionary", "<dict><key>MyCard</key><string>My Card</string></dict>", "MyCard", false},
        ListCase{"EntryWithoutName", "<dict><key>MyCard</key><dict><key>width</key><real>300</real></dict></dict>",
                 "MyCard", false},
        ListCase{"NameIsNoText", "<dict><key>MyCard</key><dict><key>name</key><integer>5</integer></dict></dict>",
                 "MyCard", false},
        ListCase{"Malformed", "<dict><key>MyCard</key>", "MyCard", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without Library/Preferences the lookup reports fnfErr but still hands back the name it was
// given, not owned. The resolution heeds the status, so the answer is none even though 300 by 400
// is within the custom range.
TEST(CustomPaperList, FolderThatCannotBeFoundFailsWithItsStatus) {
  qvtest::TempFolder home("nopreferences");
  Environment env("10.3.9", home.path());
  CFStringRef name = nullptr;
  Boolean owned = 0;
  EXPECT_EQ(GetCustomPaperNameFromPlist(CFSTR("MyCard"), &name, &owned), fnfErr);
  EXPECT_EQ(Text(name), "MyCard");
  EXPECT_EQ(owned, 0);
  TestPPD ppd(kPaperPPD);
  Pane pane(ppd.get());
  pane.job.SetPaper("MyCard", 300, 400);
  EXPECT_EQ(pane.Resolve(), "<none>");
}

TEST(CustomPaperList, PreferencesFolderUnderTheRoot) {
  qvtest::TempFolder root("prefroot");
  Environment env("10.3.9", "/home/someone");
  // Set after the Environment, whose constructor clears this variable; its destructor also
  // restores it. The home path is then taken below the root, giving root +
  // "/home/someone/Library/Preferences".
  setenv("QUARVEL_ROOT", root.path().c_str(), 1);
  const std::string folder = root.MakeFolder("home/someone/Library/Preferences");
  ASSERT_TRUE(qvtest::WriteTextFile(
      folder + "/com.apple.print.custompapers.plist",
      std::string(kPlistHead) +
          "<dict><key>MyCard</key><dict><key>name</key><string>Under the root</string></dict></dict></plist>\n"));
  CFStringRef name = nullptr;
  Boolean owned = 0;
  EXPECT_EQ(GetCustomPaperNameFromPlist(CFSTR("MyCard"), &name, &owned), 0);
  EXPECT_EQ(Text(name), "Under the root");
  // Stops the test if the name is not owned, since the release that follows would then give up a
  // reference the test does not hold.
  ASSERT_TRUE(owned);
  CFRelease(name);
}

}  // namespace
