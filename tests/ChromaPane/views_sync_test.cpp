// The controls to and from the print settings: PPD choices, check boxes, registered
// profiles with their nibble-encoded printer-side paths, and what bad stored values,
// bad profile files and missing profiles give.
#include <string>

#include "PDECommon.h"
#include "QVNibblePath.h"
#include "core_FixturePPD.h"
#include "views_fixture.h"

namespace {

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

// The printer-side folder is chosen by the profile's location number: 5 gives this path and 4
// gives kDisk. A stored file name is the folder plus the profile's file name, nibble-encoded.
const std::string kCard = "/ataCf1a/data/USfiles/Profiles/";
const std::string kDisk = "/ata1a/data/USfiles/Profiles/";

// In the menus: warm (disk), cool (card), plain (another location); left has left them.
const std::vector<TestProfile> kRGB = {{"warm.icc", "Warm", 4, 6},
                                       {"left.icc", "Left", 4, 2},
                                       {"cool.icc", "Cool", 5, 4},
                                       {"plain.icc", "Plain", 7, 6}};
// The last two numbers of a TestProfile are its location and its menu state. In this file's data
// the states 3, 4 and 6 put a profile in the menus, while 2, as for left.icc, keeps it out.
const std::vector<TestProfile> kSIM = {{"proof.icc", "Proof", 5, 6}};
const std::vector<TestProfile> kDST = {{"press.icc", "Press", 4, 3}};

// The returned CFRef owns the string. Callers either use get() within the same statement or
// release() it to pass the ownership on.
CFRef<CFStringRef> Str(const std::string& s) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8));
}

// Lists the titles in menu order, so a test can check both the PPD choices and the profiles that
// follow them.
std::vector<std::string> Titles(NSPopUpButton* p) {
  std::vector<std::string> out;
  for (NSInteger i = 0; i < p->numberOfItems(); ++i) out.push_back(QVTestText(p->itemTitleAtIndex(i).get()));
  return out;
}

TEST(NibbleCodec, EncodesEachByteAsTwoNibbleCharactersAndDecodesPairs) {
  EXPECT_EQ(QVNibbleEncode("/ata1a/"), "2?61746131612?");
  EXPECT_EQ(QVNibbleEncode("\xC3\xA9\xFF"), "<3:9??");
  EXPECT_EQ(QVNibbleDecode("2?61746131612?"), "/ata1a/");
  // The missing partner counts as character code 0, not as '0'. The result fits 0x60 + (0x00 -
  // 0x30) = 0x30, while a partner '0' would have given 0x60.
  EXPECT_EQ(QVNibbleDecode("2?6"), std::string("/\x30"));  // the odd last character is paired with a zero
  std::string all;
  // Runs through the 256 byte values, the zero byte among them, so the round trip also shows that
  // no step stops at a terminator.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(QVNibbleDecode(QVNibbleEncode(all)), all);
}

// The limit applies to the stored text: 1,023 characters are decoded and 1,024 are refused. Of the
// 1,023 characters '3', 511 pairs give 0x33, and the odd last one gives 0x30 - 0x30, a zero byte
// that stays in the path.
TEST(NibbleCodec, StoredValuesAreBoundedBeforeTheyAreDecoded) {
  int answer = 42;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &answer));
  struct Case {
    const char* name;
    // The case owns its value. Strings are moved in with release(), while the number is retained
    // once more because the local variable still holds its own reference.
    CFRef<CFTypeRef> stored;
    bool ok;
    std::string path;
  } cases[] = {
      {"a disk path", CFRef<CFTypeRef>(Str(QVNibbleEncode(kDisk + "a.icc")).release()), true, kDisk + "a.icc"},
      {"odd length", CFRef<CFTypeRef>(Str("2?6").release()), true, "/0"},
      {"1,023 characters", CFRef<CFTypeRef>(Str(std::string(1023, '3')).release()), true, std::string(511, '3') + std::string(1, '\0')},
      {"1,024 characters", CFRef<CFTypeRef>(Str(std::string(1024, '3')).release()), false, ""},
      {"not ASCII", CFRef<CFTypeRef>(Str("2?\xC3\xA9").release()), false, ""},
      {"decodes to no UTF-8", CFRef<CFTypeRef>(Str("??").release()), false, ""},
      {"a number", CFRef<CFTypeRef>::Retain(number.get()), false, ""},
      {"nothing", CFRef<CFTypeRef>(), false, ""},
  };
  for (const Case& c : cases) {
    // Starts with a text that no case expects, so a refused value must be seen to clear the path
    // and not just leave it.
    std::string path = "was";
    EXPECT_EQ(QVNibbleDecodeStoredPath(c.stored.get(), &path), c.ok) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// A title is the file name, the profile name in brackets and a suffix for the location: Platte for
// 4, Karte for 5 and nothing for 7. left.icc is absent because of its menu state.
TEST_F(ColourViews, ProfileMenusListTheRegisteredProfilesAfterThePPDChoices) {
  WriteProfiles(kRGB, kSIM, kDST);
  FixturePPD ppd;
  Open(ppd.get());
  EXPECT_EQ(Titles(owner.onAdvancedView->menus[0]),
            (std::vector<std::string>{"None", "sRGB", "Wide Gamut RGB", "warm.icc(Warm)Platte", "cool.icc(Cool)Karte",
                                      "plain.icc(Plain)"}));
  // Rows 3, 9 and 15 are the destination profiles of image, text and graphics; they share the one
  // DST list, as the RGB source rows share theirs.
  for (int row : {3, 9, 15}) EXPECT_EQ(Titles(owner.onAdvancedView->menus[row]).back(), "press.icc(Press)Platte");
  EXPECT_EQ(Titles(owner.onAdvancedView->menus[18]).back(), "proof.icc(Proof)Karte");
  EXPECT_EQ(owner.onAdvancedView->menus[1]->numberOfItems(), 3);  // no profiles for intents

  // Equal titles keep an item each; 31-byte names are not shortened.
  std::string f31(27, 'f'), p31(31, 'p');
  // 27 letters and ".icc" make a file name of 31 bytes. The temporary string behind c_str() lives
  // until the end of this statement, so the call must finish with it.
  WriteProfiles({{"same.icc", "Same", 4, 6}, {"same.icc", "Same", 4, 6}, {(f31 + ".icc").c_str(), p31.c_str(), 4, 6}});
  // Building the items a second time replaces the earlier profiles: the expected list holds the
  // three PPD choices and the new profiles, with nothing left of the first file.
  owner.painChange->createPDEItemForPPDKeyEachView();
  EXPECT_EQ(Titles(owner.onAdvancedView->menus[6]),
            (std::vector<std::string>{"None", "sRGB", "Wide Gamut RGB", "same.icc(Same)Platte", "same.icc(Same)Platte",
                                      f31 + ".icc(" + p31 + ")Platte"}));
}

TEST_F(ColourViews, ChoosingAProfileStoresItsPathAndAChoiceClearsTheFlag) {
  WriteProfiles(kRGB, kSIM, kDST);
  FixturePPD ppd;
  Open(ppd.get());
  Click("GoToAdvancedOptionsButton");
  // Items 0 to 2 are the PPD choices and 3 is warm.icc, so 4 is cool.icc; left.icc takes no place
  // in the count.
  Choose("ImageRGBSourcePopup", 4);  // the second menu profile of a three-choice pop-up
  Save();
  // While a profile is selected, the option itself is stored as None. The flag and the file name
  // carry the real selection.
  EXPECT_EQ(ModelText("QVImageRGBSource"), "None");
  EXPECT_EQ(ModelText("QVImageRGBSourceCustom"), "True");
  EXPECT_EQ(ModelText("QVImageRGBSourceCustomFilename"), QVNibbleEncode(kCard + "cool.icc"));
  EXPECT_EQ(TopText("QVImageRGBSourceCustomFilename"), QVNibbleEncode(kCard + "cool.icc"));
  EXPECT_EQ(ModelText("QVTextRGBSourceCustom"), "False");
  EXPECT_EQ(ModelText("QVTextRGBSourceCustomFilename"), "(none)");
  EXPECT_EQ(ModelText("QVImageRenderIntentCustom"), "(none)");  // no profile row

  ChooseTitled("ImageRGBSourcePopup", "Wide Gamut RGB");
  Save();
  EXPECT_EQ(ModelText("QVImageRGBSource"), "WideRGB");
  EXPECT_EQ(ModelText("QVImageRGBSourceCustom"), "False");
  // Since an old file name can remain in the settings, the flag alone tells whether it counts.
  EXPECT_EQ(ModelText("QVImageRGBSourceCustomFilename"), QVNibbleEncode(kCard + "cool.icc"));  // left as it was

  // A profile at another location is stored by its file name alone.
  ChooseTitled("ImageRGBSourcePopup", "plain.icc(Plain)");
  Tab("Simulation");
  ChooseTitled("SimulationSourcePopup", "proof.icc(Proof)Karte");
  Save();
  EXPECT_EQ(ModelText("QVImageRGBSourceCustomFilename"), QVNibbleEncode("plain.icc"));
  EXPECT_EQ(ModelText("QVSimSource"), "None");
  EXPECT_EQ(ModelText("QVSimSourceCustomFilename"), QVNibbleEncode(kCard + "proof.icc"));
}

// Saves, disturbs the view and restores, so that the selection can come just from the stored
// settings.
TEST_F(ColourViews, ASecondDialogRestoresTheStoredProfile) {
  WriteProfiles(kRGB, kSIM, kDST);
  FixturePPD ppd;
  Open(ppd.get());
  Click("GoToAdvancedOptionsButton");
  ChooseTitled("ImageRGBSourcePopup", "cool.icc(Cool)Karte");
  ChooseTitled("ImageDestinationProfilePopup", "press.icc(Press)Platte");
  Save();
  // Moves the pop-up away from the saved item; without this the later index 4 could be the
  // selection that was still there.
  owner.onAdvancedView->menus[0]->selectItemAtIndex(0);
  Restore();
  EXPECT_EQ(owner.onAdvancedView->menus[0]->indexOfSelectedItem(), 4);
  // The destination menu has two PPD choices here, so the one DST profile stands at index 2.
  EXPECT_EQ(owner.onAdvancedView->menus[3]->indexOfSelectedItem(), 2);
  EXPECT_EQ(owner.onAdvancedView->menus[9]->indexOfSelectedItem(), 0);  // the PPD default
}

// The stored choice is WideRGB, index 2, and the default is sRGB, index 1. So the index tells the
// paths apart: a flag of True with an unusable file name gives 1 and not 2, and a flag that does
// not count gives 2.
TEST_F(ColourViews, AStoredProfileThatCannotBeFoundShowsThePPDDefault) {
  WriteProfiles(kRGB);
  FixturePPD ppd;
  Open(ppd.get());
  int seven = 7;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &seven));
  struct Case {
    const char* name;
    const char* flag;
    // Each value that is not null comes with one reference of its own, from release() or CFRetain,
    // and the loop gives it back once it is in the dictionary.
    CFTypeRef filename;  // none: missing
    int selected;        // of QVImageRGBSource: 1 is the default sRGB, 2 WideRGB as stored
  } cases[] = {
      {"found", "True", Str(QVNibbleEncode(kCard + "cool.icc")).release(), 4},
      {"left the menus", "True", Str(QVNibbleEncode(kDisk + "left.icc")).release(), 1},
      {"another location", "True", Str(QVNibbleEncode("plain.icc")).release(), 1},
      {"deleted", "True", Str(QVNibbleEncode(kDisk + "gone.icc")).release(), 1},
      {"same file on the other location", "True", Str(QVNibbleEncode(kDisk + "cool.icc")).release(), 1},
      {"odd length", "True", Str(QVNibbleEncode(kCard + "cool.icc") + "3").release(), 1},
      {"not ASCII", "True", Str("2?\xC3\xA9").release(), 1},
      {"longer than 1,023", "True", Str(std::string(1024, '4')).release(), 1},
      {"no UTF-8 after decoding", "True", Str("2?????").release(), 1},
      {"a number", "True", CFRetain(number.get()), 1},
      {"missing", "True", nullptr, 1},
      // Only exactly "True" marks a profile: otherwise the stored choice counts.
      {"flag TRUE", "TRUE", Str(QVNibbleEncode(kCard + "cool.icc")).release(), 2},
      {"flag False", "False", Str(QVNibbleEncode(kCard + "cool.icc")).release(), 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the settings so that no file name from the previous case remains; the case with a
    // missing name needs this.
    CFDictionaryRemoveAllValues(Model());
    CFDictionarySetValue(Model(), CFSTR("QVImageRGBSource"), CFSTR("WideRGB"));
    CFDictionarySetValue(Model(), CFSTR("QVImageRGBSourceCustom"), Str(c.flag).get());
    if (c.filename) {
      CFDictionarySetValue(Model(), CFSTR("QVImageRGBSourceCustomFilename"), c.filename);
      CFRelease(c.filename);
    }
    Restore();
    EXPECT_EQ(owner.onAdvancedView->menus[0]->indexOfSelectedItem(), c.selected);
  }
}

// No file, an empty file, text that is no property list and a property list with an array at the
// top must give the same result: three PPD choices and no profiles.
TEST_F(ColourViews, ABadProfileFileGivesNoProfileItemsAndStoredProfilesFallBack) {
  const char* bodies[] = {nullptr, "", "garbage", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body ? body : "missing");
    if (body) {
      ASSERT_TRUE(qvtest::WriteTextFile(ProfilePath(), body));
    }
    // The pointer is cleared before the objects it points into are destroyed, then Open loads the
    // nib anew for the next body.
    owner.painChange = nullptr;
    objects.clear();
    FixturePPD ppd;
    Open(ppd.get());
    EXPECT_EQ(owner.onAdvancedView->menus[0]->numberOfItems(), 3);
    CFDictionarySetValue(Model(), CFSTR("QVImageRGBSourceCustom"), CFSTR("True"));
    CFDictionarySetValue(Model(), CFSTR("QVImageRGBSourceCustomFilename"),
                         Str(QVNibbleEncode(kCard + "cool.icc")).get());
    Restore();
    EXPECT_EQ(owner.onAdvancedView->menus[0]->indexOfSelectedItem(), 1);
    // The tables are released at the end of the turn, while the PPD of this turn still exists.
    owner.painChange->deallocPDEControlTableEachView();
  }
}

// The cases build on each other: a brightness value that cannot be used leaves index 4 from the
// first case, and Minus2 then moves it to 0. The check box differs: True, TRUE and true mean on,
// while yes switches it off and tRUE does not switch it on.
TEST_F(ColourViews, StoredValuesSetTheControlsAndBadOnesLeaveThemAlone) {
  FixturePPD ppd;
  Open(ppd.get());
  ChooseTitled("BrightnessPopup", "+1");
  int one = 1;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &one));
  CFRef<CFArrayRef> array(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
  CFRef<CFDictionaryRef> dict(CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks));
  struct Case {
    const char* name;
    CFTypeRef brightness;
    const char* econo;
    int brightnessIndex;
    int econoOn;
  } cases[] = {
      {"choices", CFSTR("Plus2"), "True", 4, 1},
      {"no longer a choice", CFSTR("Plus9"), "TRUE", 4, 1},
      {"a number", number.get(), "true", 4, 1},
      {"an array", array.get(), "yes", 4, 0},
      {"a dictionary", dict.get(), "False", 4, 0},
      {"back", CFSTR("Minus2"), "tRUE", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFDictionarySetValue(Model(), CFSTR("QVBrightness"), c.brightness);
    CFDictionarySetValue(Model(), CFSTR("QVEconoMode"), Str(c.econo).get());
    CFDictionarySetValue(Model(), CFSTR("QVEdgeType"), CFSTR("Strong"));  // the next row is still set
    owner.painChange->getControlValueFromTickettEachView();
    EXPECT_EQ(owner.onColorView->menu_Brightness->indexOfSelectedItem(), c.brightnessIndex);
    EXPECT_EQ(owner.onColorView->getEconoModeValue(), c.econoOn);
    EXPECT_EQ(owner.onColorView->menu_EdgeStrength->indexOfSelectedItem(), 2);
    // Moves the edge pop-up off Strong again, so the next case must set it anew, even after a
    // brightness value that was refused.
    owner.onColorView->menu_EdgeStrength->selectItemAtIndex(0);
  }
}

TEST_F(ColourViews, SavingWritesEveryOptionAndTheTopLevelCopy) {
  FixturePPD ppd;
  Open(ppd.get());
  Click("EconoModeCheckBox");
  Save();
  CFDictionaryRef model = Model();
  // The seven flags belong to the rows that can hold profiles: the RGB sources and the
  // destinations of image, text and graphics, and the simulation source. A file name is added once
  // a profile is chosen, which has not happened here.
  EXPECT_EQ(CFDictionaryGetCount(model), 26 + 7);  // the options and the profile flags; no file name yet
  EXPECT_EQ(ModelText("QVEconoMode"), "True");
  EXPECT_EQ(TopText("QVEconoMode"), "True");
  EXPECT_EQ(ModelText("QVColorAsGray"), "False");
  EXPECT_EQ(ModelText("QVQuickColor"), "Standard");
}

}  // namespace
