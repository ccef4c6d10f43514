// The shared PPD helper against small PPDs opened by libcups: the conflict probe answers as
// marking the choice would, and leaves every mark of the PPD as it found it.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVPPD.h"
#include "QVTestFolder.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// PageSize/PageRegion and InputSlot/ManualFeed are the pairs libcups couples.
const char kOptions[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PROBE.PPD"
*Manufacturer: "Probe"
*Product: "(Probe)"
*ModelName: "Probe"
*ShortNickName: "Probe"
*NickName: "Probe"
*PSVersion: "(3010.000) 0"
*OpenGroup: General
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: "a4"
*PageSize Letter: "letter"
*PageSize Env10: "env10"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4: "a4"
*PageRegion Letter: "letter"
*PageRegion Env10: "env10"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*ImageableArea Letter: "0 0 612 792"
*ImageableArea Env10: "0 0 297 684"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
*PaperDimension Letter: "612 792"
*PaperDimension Env10: "297 684"
*OpenUI *InputSlot: PickOne
*DefaultInputSlot: Tray1
*InputSlot Tray1: "t1"
*InputSlot Tray2: "t2"
*CloseUI: *InputSlot
*OpenUI *ManualFeed: Boolean
*DefaultManualFeed: False
*ManualFeed True: "m1"
*ManualFeed False: "m0"
*CloseUI: *ManualFeed
*OpenUI *Duplex: PickOne
*DefaultDuplex: None
*Duplex None: "d0"
*Duplex DuplexNoTumble: "d1"
*CloseUI: *Duplex
*OpenUI *QVColorAsGray: Boolean
*DefaultQVColorAsGray: False
*QVColorAsGray True: "g1"
*QVColorAsGray False: "g0"
*CloseUI: *QVColorAsGray
*CloseGroup: General
*OpenGroup: Finishing
*OpenSubGroup: Folding
*OpenUI *QVFold: PickOne
*DefaultQVFold: Off
*QVFold Off: "f0"
*QVFold Half: "f1"
*CloseUI: *QVFold
*CloseSubGroup: Folding
*CloseGroup: Finishing
)PPD";

struct ConstraintCase {
  const char* name;
  const char* constraints;                        // UIConstraints lines
  std::vector<std::pair<const char*, const char*>> marks;  // marked after the defaults
};

const ConstraintCase kCases[] = {
    {"none", "", {}},
    {"plain pair", "*UIConstraints: *QVColorAsGray True *Duplex DuplexNoTumble\n"
                   "*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray True\n",
     {{"Duplex", "DuplexNoTumble"}}},
    {"page size", "*UIConstraints: *PageSize Env10 *Duplex DuplexNoTumble\n"
                  "*UIConstraints: *Duplex DuplexNoTumble *PageSize Env10\n",
     {{"Duplex", "DuplexNoTumble"}}},
    {"page region marked", "*UIConstraints: *PageRegion Letter *Duplex DuplexNoTumble\n"
                           "*UIConstraints: *Duplex DuplexNoTumble *PageRegion Letter\n",
     {{"Duplex", "DuplexNoTumble"}, {"PageRegion", "Letter"}}},
    {"manual feed", "*UIConstraints: *ManualFeed True *QVFold Half\n"
                    "*UIConstraints: *QVFold Half *ManualFeed True\n",
     {{"QVFold", "Half"}, {"ManualFeed", "True"}}},
    {"input slot", "*UIConstraints: *InputSlot Tray2 *PageSize Env10\n"
                   "*UIConstraints: *PageSize Env10 *InputSlot Tray2\n",
     {{"PageSize", "Env10"}}},
    {"any choice", "*UIConstraints: *QVFold *QVColorAsGray True\n"
                   "*UIConstraints: *QVColorAsGray True *QVFold\n",
     {{"QVColorAsGray", "True"}}},
    {"one way", "*UIConstraints: *QVColorAsGray True *InputSlot Tray2\n", {{"InputSlot", "Tray2"}}},
};

class ProbePPD {
 public:
  ProbePPD(const std::string& path, bool markDefaults, const ConstraintCase& c) {
    ppd_ = ppdOpenFile(path.c_str());
    if (!ppd_) return;
    if (markDefaults) ppdMarkDefaults(ppd_);
    for (const auto& [option, choice] : c.marks) ppdMarkOption(ppd_, option, choice);
  }
  ~ProbePPD() {
    if (ppd_) ppdClose(ppd_);
  }
  ppd_file_t* get() const { return ppd_; }

 private:
  ppd_file_t* ppd_ = nullptr;
};

// Every option's marked choice and every choice's marked flag.
std::vector<std::string> Marks(ppd_file_t* ppd) {
  std::vector<std::string> out;
  for (ppd_option_t* o = ppdFirstOption(ppd); o; o = ppdNextOption(ppd)) {
    ppd_choice_t* m = ppdFindMarkedChoice(ppd, o->keyword);
    out.push_back(std::string(o->keyword) + "=" + (m ? m->choice : "-"));
    for (int i = 0; i < o->num_choices; ++i)
      if (o->choices[i].marked) out.push_back(std::string(o->keyword) + " flag " + o->choices[i].choice);
  }
  return out;
}

// What the probe must answer: the option's conflict flag once the choice is marked, on a
// PPD of its own so that nothing has to be put back.
bool MarkedAnswer(const std::string& path, bool markDefaults, const ConstraintCase& c, const char* option,
                  const char* choice) {
  ProbePPD fresh(path, markDefaults, c);
  ppdMarkOption(fresh.get(), option, choice);
  return ppdFindOption(fresh.get(), option)->conflicted != 0;
}

TEST(PPDHelper, TheConflictProbeAnswersAsMarkingAndLeavesEveryMark) {
  qvtest::TempFolder folder("qvppd");
  for (const ConstraintCase& c : kCases) {
    std::string path = folder.Sub(std::string(c.name) + ".ppd");
    ASSERT_TRUE(qvtest::WriteTextFile(path, std::string(kOptions) + c.constraints));
    for (bool markDefaults : {true, false}) {
      ProbePPD ppd(path, markDefaults, c);
      ASSERT_NE(ppd.get(), nullptr) << c.name;
      const std::vector<std::string> before = Marks(ppd.get());
      int conflicts = 0;
      // libcups's own walk over the options is taken first: the probe walks them too.
      std::vector<ppd_option_t*> options;
      for (ppd_option_t* o = ppdFirstOption(ppd.get()); o; o = ppdNextOption(ppd.get())) options.push_back(o);
      ASSERT_EQ(options.size(), 7u);
      for (ppd_option_t* o : options) {
        for (int i = 0; i < o->num_choices; ++i) {
          const char* choice = o->choices[i].choice;
          bool expected = MarkedAnswer(path, markDefaults, c, o->keyword, choice);
          conflicts += expected;
          std::string keyword = o->keyword;
          EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), keyword.c_str(), choice), expected)
              << c.name << " " << keyword << " " << choice << (markDefaults ? "" : " (nothing marked)");
          EXPECT_EQ(Marks(ppd.get()), before) << c.name << " after " << keyword << " " << choice;
        }
      }
      if (std::string(c.name) != "none" && markDefaults) {
        EXPECT_GT(conflicts, 0) << c.name;
      }
    }
  }
  EXPECT_FALSE(QVPPDChoiceWouldConflict(nullptr, "Duplex", "None"));
}

TEST(PPDHelper, SavedMarksComeBackAfterCoupledMarks) {
  qvtest::TempFolder folder("qvppd");
  std::string path = folder.Sub("marks.ppd");
  ASSERT_TRUE(qvtest::WriteTextFile(path, kOptions));
  ProbePPD ppd(path, true, kCases[0]);
  QVPPDMarkChoice(ppd.get(), "ManualFeed", "True");  // InputSlot loses its mark
  const std::vector<std::string> before = Marks(ppd.get());
  QVPPDMarks saved(ppd.get());
  // Marking PageRegion takes PageSize's mark off; InputSlot takes ManualFeed's.
  QVPPDMarkChoice(ppd.get(), "PageRegion", "Letter");
  QVPPDMarkChoice(ppd.get(), "InputSlot", "Tray2");
  QVPPDMarkChoice(ppd.get(), "QVFold", "Half");
  EXPECT_FALSE(saved.Unchanged());
  EXPECT_TRUE(saved.Restore());
  EXPECT_EQ(Marks(ppd.get()), before);
}

}  // namespace

namespace {

const char kProbeHead[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ODD.PPD"
*Manufacturer: "Probe"
*Product: "(Probe)"
*ModelName: "Probe"
*ShortNickName: "Probe"
*NickName: "Probe"
*OpenUI *Duplex: PickOne
*DefaultDuplex: None
*Duplex None: "d0"
*Duplex DuplexNoTumble: "d1"
*CloseUI: *Duplex
)PPD";

// Options of an odd shape that libcups still reads, probed choice by choice.
struct OddCase {
  const char* name;
  const char* keyword;
  const char* option;  // its lines, then constraints with Duplex DuplexNoTumble
  std::vector<const char*> choices;
};

const OddCase kOddCases[] = {
    // Marking one choice adds it beside the others.
    {"PickMany", "QVFinish",
     "*OpenUI *QVFinish: PickMany\n*DefaultQVFinish: Staple\n*QVFinish Staple: \"s\"\n*QVFinish Punch: \"p\"\n"
     "*QVFinish Fold: \"f\"\n*CloseUI: *QVFinish\n"
     "*UIConstraints: *QVFinish Punch *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVFinish Punch\n",
     {"Staple", "Punch", "Fold"}},
    // A line without a choice keyword gives a choice named "", which the defaults mark
    // when the option states no default.
    {"choice named with nothing", "QVColorAsGray",
     "*OpenUI *QVColorAsGray: Boolean\n*QVColorAsGray False: \"g0\"\n*QVColorAsGray : \"g1\"\n"
     "*CloseUI: *QVColorAsGray\n"
     "*UIConstraints: *QVColorAsGray False *Duplex DuplexNoTumble\n*UIConstraints: *Duplex DuplexNoTumble *QVColorAsGray False\n",
     {"False", ""}},
};

TEST(PPDHelper, TheConflictProbeOfAnOddOptionAnswersAsMarkingAndLeavesEveryMark) {
  qvtest::TempFolder folder("qvppd");
  for (const OddCase& odd : kOddCases) {
    std::string path = folder.Sub("odd.ppd");
    ASSERT_TRUE(qvtest::WriteTextFile(path, std::string(kProbeHead) + odd.option));
    for (const char* duplex : {"None", "DuplexNoTumble"}) {
      ConstraintCase c{duplex, "", {{"Duplex", duplex}}};
      ProbePPD ppd(path, true, c);
      ASSERT_NE(ppd.get(), nullptr) << odd.name;
      const char* keyword = odd.keyword;
      const std::vector<std::string> before = Marks(ppd.get());
      for (const char* choice : odd.choices) {
        EXPECT_EQ(QVPPDChoiceWouldConflict(ppd.get(), keyword, choice), MarkedAnswer(path, true, c, keyword, choice))
            << odd.name << ", " << duplex << ": " << choice;
        EXPECT_EQ(Marks(ppd.get()), before) << odd.name << ", " << duplex << ": after " << choice;
      }
    }
  }
}

}  // namespace
