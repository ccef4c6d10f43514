// The Quick Color presets: the items each fixes in the advanced pop-ups, the EconoMode
// overrides, and the summary items of a preset.
#include "ColorOptionsViews.h"
#include "PDECommon.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;
using Advanced = AdvancedColorOptions_C664A094_ADF3_4D48_AA37_9BD953470D65;

namespace {

enum { kPresetCount = 3, kImageEdge = 5, kTextEdge = 11, kGraphicsEdge = 17 };

// The menu index each advanced pop-up (row order) takes for Quick Color 0, 1 and 2.
constexpr SInt16 kPresets[Advanced::kPopUpCount][kPresetCount] = {
    {1, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 2}, {0, 0, 1},  // Image
    {1, 1, 1}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}, {2, 1, 2}, {1, 0, 1},  // Text
    {1, 1, 1}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 2}, {1, 0, 1},  // Graphics
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0},                                   // Simulation
};

// With EconoMode on these pop-ups go to their first item, in this order; Text
// EdgeEnhance never does.
struct Overrides {
  int count;
  int rows[2];
};
constexpr Overrides kEconoOverrides[kPresetCount] = {{1, {kGraphicsEdge}}, {0, {}}, {2, {kImageEdge, kGraphicsEdge}}};

bool IsPreset(SInt16 quickColor) { return quickColor >= 0 && quickColor < kPresetCount; }

// Whether the index stands for one of the PPD's choices of the row.  A PPD with fewer
// choices than the preset expects leaves that pop-up as it is (and its summary shows
// its current title); a registered-profile item after the choices is never a preset's.
bool IsChoice(const ColorControlRow& row, SInt16 index) {
  auto* popUp = dynamic_cast<NSPopUpButton*>(row.control);
  return popUp && row.choices && index < CFArrayGetCount(row.choices.get()) && index < popUp->numberOfItems();
}

// The preset's index for each pop-up after the overrides, -1 where the pop-up keeps its item.
void PresetIndexes(SInt16 quickColor, SInt16 econo, SInt16 out[Advanced::kPopUpCount]) {
  for (int n = 0; n < Advanced::kPopUpCount; ++n) out[n] = kPresets[n][quickColor];
  if (econo != 0)
    for (int k = 0; k < kEconoOverrides[quickColor].count; ++k) out[kEconoOverrides[quickColor].rows[k]] = 0;
}

}  // namespace

void Advanced::changeItemAccodingQuickColor_Eco(SInt16 quickColor, SInt16 econo) {
  ColorControlRow* table = getControlData();
  if (!IsPreset(quickColor) || !table) return;
  SInt16 index[kPopUpCount];
  PresetIndexes(quickColor, econo, index);
  for (int n = 0; n < kPopUpCount && table[n].control; ++n)
    if (IsChoice(table[n], index[n])) Common::commonSetControlValueWithSInt32_value(&table[n], index[n]);
}

void Advanced::getSummaryItemAccodingQuickColor_Eco_summaryDict_addArray(SInt16 quickColor, SInt16 econo,
                                                                          CFMutableDictionaryRef dict,
                                                                          CFMutableArrayRef array) {
  ColorControlRow* table = getControlData();
  if (!IsPreset(quickColor) || !table) return;
  // The overrides change the values of items already placed; computing the final index
  // first gives each name its one place in the array.
  SInt16 index[kPopUpCount];
  PresetIndexes(quickColor, econo, index);
  for (int n = 0; n < kPopUpCount && table[n].control; ++n) {
    auto* popUp = dynamic_cast<NSPopUpButton*>(table[n].control);
    CFRef<CFStringRef> title;
    if (IsChoice(table[n], index[n]))
      title = popUp->itemTitleAtIndex(index[n]);
    else
      title = Common::commonGetControlValueFromPPDWithNSString(&table[n]);
    Common::commonGetSummaryTextQuickColor_itemName_adddict_addArray(table[n].summaryKey, title.get(), dict, array);
  }
}
