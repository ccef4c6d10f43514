// The colour pane's nib "PDEMain" loaded the way the panel loads it, under a temporary
// installation root with the fake helper at the helper's path (it records every command
// and answers the write probe as configured), a profile file written by the store, the
// pane's bundle with a small strings table, and print settings and a session from the
// printing stand-in.  Controls are found in the shown view by their identifiers and
// driven with the window system's user events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppKit.h"
#include "ColorOptionsViews.h"
#include "PainChangeController.h"
#include "QVPrinting.h"
#include "QVProfileStore.h"
#include "QVTestFolder.h"

// The nib's owner, standing in for the panel: its outlets and the two actions that the
// controls send (counted).
class ViewsTestOwner : public NSObject, public NSObjectProtocol {
 public:
  bool setValueForKey(std::string_view key, NSObject* value) override;
  bool respondsToSelector(std::string_view selector) const override;
  bool performSelector(std::string_view selector, NSObject* sender) override;
  void constraints(NSObject*) { ++constraintsSent; }
  void selectItem(NSObject*) { ++selectItemSent; }

  ColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onColorView = nullptr;
  AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65* onAdvancedView = nullptr;
  NSView* pdeMainView = nullptr;
  PainChangeController_C664A094_ADF3_4D48_AA37_9BD953470D65* painChange = nullptr;
  NSObject* profileControl = nullptr;
  int constraintsSent = 0;
  int selectItemSent = 0;
};

// One registered profile of a table.
struct TestProfile {
  const char* fileName;
  const char* profileName;
  int32_t location;
  int32_t inMenu;
};

class ColourViews : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The tables of the profile file, written as the store writes them.
  void WriteProfiles(const std::vector<TestProfile>& rgb, const std::vector<TestProfile>& sim = {},
                     const std::vector<TestProfile>& dst = {});
  std::string ProfilePath() const;
  // The fake helper's reply to the write probe.
  void ProbeAnswers(const std::string& reply);
  int ProbeCount() const;

  // Loads the nib (or the given nib text) with the owner; false with the reason.
  bool LoadNib(std::string* why, const std::string& nibText = std::string());
  // What the panel does once the nib is there: print settings, PPD, tables, menus.
  void Build(ppd_file_s* ppd);
  // LoadNib and Build; then the views' PPD defaults and stored values.
  void Open(ppd_file_s* ppd);
  void Restore();
  void Save();

  // The control of that identifier in the shown view, or null.
  template <class T>
  T* Shown(const char* identifier) {
    return dynamic_cast<T*>(QVFindViewWithIdentifier(owner.pdeMainView, identifier));
  }
  // User events on the shown controls; each fails the test when the user could not do it.
  void Choose(const char* popUp, int index);
  void ChooseTitled(const char* popUp, const char* title);
  void Click(const char* button);
  void Tab(const char* label);

  CFMutableDictionaryRef Model();
  std::string ModelText(const char* key);
  std::string TopText(const char* key);

  qvtest::TempFolder root{"chroma-views"};
  PMPrintSettings settings = nullptr;
  PMPrintSession session = nullptr;
  ViewsTestOwner owner;
  NSNibObjects objects;
  NSBundle* savedBundle = nullptr;
};

// The fixture PPD with options left out or cut to their first choices, opened with
// libcups and its defaults marked; closed with the object.
class EditedPPD {
 public:
  struct Cut {
    const char* option;
    int keepChoices;  // 0: the whole option is left out
  };
  explicit EditedPPD(std::vector<Cut> cuts);
  ~EditedPPD();
  EditedPPD(const EditedPPD&) = delete;
  EditedPPD& operator=(const EditedPPD&) = delete;
  ppd_file_s* get() const { return ppd_; }

 private:
  qvtest::TempFolder folder_{"chroma-ppd"};
  ppd_file_s* ppd_ = nullptr;
};

std::string QVTestText(CFTypeRef s);
std::vector<std::string> QVTestTexts(CFArrayRef a);
