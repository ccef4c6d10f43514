/*
 * Runs a fixed table of rules over the rows of a control table so that settings without effect are
 * greyed out. For each rule the condition controls are found by identifier, their live values are
 * converted to rule values and compared, and an expression joins the outcomes. A rule that holds
 * may set its target's value and then disables the target; one that fails enables it. Nothing
 * carries over between passes, so a pass has to follow a change of a control.
 */
#include "PDEColorPresetRules.h"

#include <cstring>

#include "NSView.h"
#include "PDECommon.h"

using Common = PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65;

// ---- the code names ----

const ColorPresetCodeName strOpe2enum_sample[] = {
    {"(", 1, kCSTOpenParen},      {")", 1, kCSTCloseParen},     {"&", 1, kCSTAnd},
    {"|", 1, kCSTOr},             {"=", 1, kCSTEqual},          {"!=", 2, kCSTNotEqual},
    {"->", 2, kCSTAssign},        {"<", 1, kCSTLess},           {">", 1, kCSTGreater},
    {"=<", 2, kCSTLessEqual},     {"<=", 2, kCSTLessEqual2},    {">=", 2, kCSTGreaterEqual},
    {"=>", 2, kCSTGreaterEqual2}, {"", 0, kCSTEndOperators},
};

const ColorPresetCodeName strOption2enum_Mod[] = {
    {"/GROUT", 6, kCSTGreyOut},  {"/CHMSG_", 7, kCSTChangeMessage}, {"/ERMSG_", 7, kCSTErrorMessage},
    {"/TOOLC_", 7, kCSTToolTip}, {"/HINT_", 6, kCSTHintAction},     {"", 0, kCSTEndActions},
};

const ColorPresetCodeName strMainOpe2enum_sample[] = {
    {"ABSTRACTION_CONDITION", 21, kCSTAbstractionCondition},
    {"ABSTRACTION_TARGET", 18, kCSTAbstractionTarget},
    {"VRCHG", 5, kCSTValueChange},
    {"DPICO", 5, kCSTDpico},
    {"HINT", 4, kCSTHint},
    {"", 0, kCSTEndKinds},
};

// ---- the rule table ----

namespace {

#define QV_CAG {"ColorAsGrayCheckBox", "Checked", 1, kCSTEqual}

// Pop-up values count from 1, so 4 is the item at index 3, just after the presets 0, 1 and 2. An
// empty selection gives 0 and also makes this true.
const ColorPresetCondition conditionsColorOptions_0000[] = {{"QuickColorPopup", "Custom", 4, kCSTNotEqual}};
const ColorPresetCondition conditionsColorOptions_0001[] = {QV_CAG};
const ColorPresetCondition conditionsColorOptions_0002[] = {QV_CAG, {"ImageRGBSourcePopup", "None", 1, kCSTEqual}};
const ColorPresetCondition conditionsColorOptions_0003[] = {
    QV_CAG, {"ImageDestinationProfilePopup", "Auto", 1, kCSTNotEqual}};
const ColorPresetCondition conditionsColorOptions_0004[] = {QV_CAG};
const ColorPresetCondition conditionsColorOptions_0005[] = {QV_CAG, {"TextRGBSourcePopup", "None", 1, kCSTEqual}};
const ColorPresetCondition conditionsColorOptions_0006[] = {
    QV_CAG, {"TextDestinationProfilePopup", "Auto", 1, kCSTNotEqual}};
const ColorPresetCondition conditionsColorOptions_0007[] = {QV_CAG};
const ColorPresetCondition conditionsColorOptions_0008[] = {QV_CAG,
                                                            {"GraphicsRGBSourcePopup", "None", 1, kCSTEqual}};
const ColorPresetCondition conditionsColorOptions_0009[] = {
    QV_CAG, {"GraphicsDestinationProfilePopup", "Auto", 1, kCSTNotEqual}};
const ColorPresetCondition conditionsColorOptions_0010[] = {QV_CAG};
const ColorPresetCondition conditionsColorOptions_0011[] = {QV_CAG, {"SimulationSourcePopup", "None", 1, kCSTEqual}};
const ColorPresetCondition conditionsColorOptions_0012[] = {{"EconoModeCheckBox", "Checked", 1, kCSTEqual},
                                                            {"EdgeTypePopup", "Off", 1, kCSTEqual}};
// EconoMode has no part here: it leaves text edge enhancement available, just as the EconoMode
// overrides of the presets leave that pop-up alone.
const ColorPresetCondition conditionsColorOptions_0013[] = {{"EdgeTypePopup", "Off", 1, kCSTEqual}};
const ColorPresetCondition conditionsColorOptions_0014[] = {{"EconoModeCheckBox", "Checked", 1, kCSTEqual},
                                                            {"EdgeTypePopup", "Off", 1, kCSTEqual}};

#undef QV_CAG

// A: no operator, the result is condition 0.  B: condition 0 OR condition 1.
const SInt32 conditions2ndColorOptions_0000[] = {kCSTEndExpression};
// Operands come before the operator that uses them. With condition 0 false and condition 1 true,
// the result starts false, the operand read last is true, and OR gives true.
const SInt32 conditions2ndColorOptions_0001[] = {0, 1, kCSTOr, kCSTEndExpression};

const ColorPresetAction options_0001[] = {{kCSTGreyOut, 0}};

}  // namespace

// This extra level is needed because QV_A and QV_B each stand for two arguments: they are expanded
// on the way through, so QV_RULE_ gets six arguments where a table line shows five.
#define QV_RULE(...) QV_RULE_(__VA_ARGS__)
// The second operator is kCSTEndExpression, so vValueChange leaves the target's value alone and a
// rule built here acts on the enabled state.
#define QV_RULE_(conditions, count, expression, tokens, target, targetValue)                                \
  {kCSTValueChange, count,     conditions, tokens, expression, target, targetValue, kCSTEndExpression, target, \
   targetValue,     kCSTEndExpression, 1, options_0001}
#define QV_A conditions2ndColorOptions_0000, 0
#define QV_B conditions2ndColorOptions_0001, 3

// Each target has one rule. With two, a later rule that fails would enable a control that an
// earlier one had just greyed out, so several reasons for greying out one control are joined by OR
// inside its rule. A rule's position is the number that the functions below take.
const ColorPresetRule cstColorOption[] = {
    QV_RULE(conditionsColorOptions_0000, 1, QV_A, "GoToAdvancedOptionsButton", -1),
    QV_RULE(conditionsColorOptions_0001, 1, QV_A, "ImageRGBSourcePopup", -1),
    QV_RULE(conditionsColorOptions_0002, 2, QV_B, "ImageRenderIntentPopup", -1),
    QV_RULE(conditionsColorOptions_0003, 2, QV_B, "ImageGrayTreatmentPopup", -1),
    QV_RULE(conditionsColorOptions_0001, 1, QV_A, "ImageDestinationProfilePopup", -1),
    QV_RULE(conditionsColorOptions_0004, 1, QV_A, "TextRGBSourcePopup", -1),
    QV_RULE(conditionsColorOptions_0005, 2, QV_B, "TextRenderIntentPopup", -1),
    QV_RULE(conditionsColorOptions_0006, 2, QV_B, "TextGrayTreatmentPopup", -1),
    QV_RULE(conditionsColorOptions_0004, 1, QV_A, "TextDestinationProfilePopup", -1),
    QV_RULE(conditionsColorOptions_0007, 1, QV_A, "GraphicsRGBSourcePopup", -1),
    QV_RULE(conditionsColorOptions_0008, 2, QV_B, "GraphicsRenderIntentPopup", -1),
    QV_RULE(conditionsColorOptions_0009, 2, QV_B, "GraphicsGrayTreatmentPopup", -1),
    QV_RULE(conditionsColorOptions_0007, 1, QV_A, "GraphicsDestinationProfilePopup", -1),
    QV_RULE(conditionsColorOptions_0010, 1, QV_A, "SimulationSourcePopup", -1),
    QV_RULE(conditionsColorOptions_0011, 2, QV_B, "SimulationRenderIntentPopup", -1),
    QV_RULE(conditionsColorOptions_0011, 2, QV_B, "SimulationGrayTreatmentPopup", -1),
    QV_RULE(conditionsColorOptions_0012, 2, QV_B, "ImageEdgeEnhancePopup", -1),
    // One condition under the two-operand expression: the missing one is false.
    QV_RULE(conditionsColorOptions_0013, 1, conditions2ndColorOptions_0001, 0, "TextEdgeEnhancePopup", 0),
    QV_RULE(conditionsColorOptions_0014, 2, QV_B, "GraphicsEdgeEnhancePopup", -1),
    {kCSTEndTable, 0, nullptr, 0, nullptr, "", kCSTEndExpression, 0, "", kCSTEndExpression, 0, 0, nullptr},
};

#undef QV_RULE
#undef QV_RULE_
#undef QV_A
#undef QV_B

// ---- the engine ----

namespace {

// The rule, or none when the number lies outside the table.
const ColorPresetRule* Rule(int number) {
  // Walking to the end record keeps the number in range without a stored count: 0 to 18 find a
  // rule, 19 gives none.
  if (number < 0) return nullptr;
  for (int i = 0; cstColorOption[i].kind != kCSTEndTable; ++i)
    if (i == number) return &cstColorOption[i];
  return nullptr;
}

// The first row before the end row whose identifier has the same length and bytes as
// the first `size` bytes (up to a NUL) of the wanted one; none is a normal outcome.
ColorControlRow* FindRow(const ColorControlRow* table, const char* wanted, size_t size) {
  if (!table || !wanted) return nullptr;
  size_t n = strnlen(wanted, size);
  // The end row has to be present to stop this loop. A row without a control does not stop it,
  // unlike the table walks in PDECommonControls.cpp.
  for (CFIndex i = 0; table[i].type != kColorRowEnd; ++i) {
    const char* id = table[i].identifier;
    // Comparing the lengths first keeps a longer identifier that merely begins with the wanted
    // text from matching.
    if (id && std::strlen(id) == n && std::memcmp(id, wanted, n) == 0) return const_cast<ColorControlRow*>(&table[i]);
  }
  return nullptr;
}

bool Compare(SInt32 value, SInt32 op, SInt32 wanted) {
  switch (op) {
    case kCSTEqual:
      return value == wanted;
    case kCSTNotEqual:
      return value != wanted;
    case kCSTLess:
      return value < wanted;
    case kCSTGreater:
      return value > wanted;
    case kCSTLessEqual:
    case kCSTLessEqual2:
      return value <= wanted;
    case kCSTGreaterEqual:
    case kCSTGreaterEqual2:
      return value >= wanted;
    default:  // "->" and codes without a use
      return false;
  }
}

void SetEnabled(int number, ColorControlRow* table, bool enabled) {
  const ColorPresetRule* rule = Rule(number);
  if (!rule || !rule->actions) return;
  for (int a = 0; a < rule->actionCount; ++a) {
    ColorControlRow* row = FindRow(table, rule->target, sizeof rule->target);
    if (!row || rule->actions[a].action != kCSTGreyOut) continue;
    if (auto* control = dynamic_cast<NSControl*>(row->control)) control->setEnabled(enabled);
  }
}

}  // namespace

Boolean bMatchCondition(int number, const ColorControlRow* table) {
  const ColorPresetRule* rule = Rule(number);
  if (!rule) return 0;
  // A condition whose row is not in the table stays false whatever its operator, even for "!=". A
  // rule can thus fail for lack of a row, and its target is then enabled if it is present.
  bool truth[kCSTMaxConditions] = {};
  // Conditions past the limit are not evaluated: no operand can name them.
  int count = rule->conditions ? rule->conditionCount : 0;
  if (count > kCSTMaxConditions) count = kCSTMaxConditions;
  for (int j = 0; j < count; ++j) {
    const ColorPresetCondition& c = rule->conditions[j];
    const ColorControlRow* row = FindRow(table, c.identifier, sizeof c.identifier);
    if (!row) continue;
    SInt32 value = Common::commonConvertToCSTValue_convalue(row, Common::commonGetControlValueWithSInt32(row));
    truth[j] = Compare(value, c.op, c.value);
  }
  // Starting from condition 0 lets an expression without an operator return that condition
  // unchanged; without conditions it returns false.
  bool result = truth[0];
  // An operator before any operand combines with false; an operand beyond the
  // conditions is false.
  bool last = false;
  // Tokens are taken left to right without precedence, each operator joining the running result
  // with the operand read last: 0, 1, AND, 2, OR means (0 AND 1) OR 2. The token limit stops an
  // expression that lacks its end code.
  for (int t = 0; rule->expression && t < kCSTMaxTokens; ++t) {
    SInt32 token = rule->expression[t];
    if (token == kCSTEndExpression) break;
    // Operands end at 999, below the first operator code 1001, so no token can be both. The bound
    // is tested before the array is read, which makes 20 to 999 false.
    if (token >= 0 && token <= kCSTMaxOperand)
      last = token < kCSTMaxConditions && truth[token];
    else if (token == kCSTAnd)
      result = result && last;
    else if (token == kCSTOr)
      result = result || last;
  }
  return result ? 1 : 0;
}

void vValueChange(int number, ColorControlRow* table) {
  const ColorPresetRule* rule = Rule(number);
  if (!rule) return;
  ColorControlRow* row = FindRow(table, rule->target, sizeof rule->target);
  if (!row || rule->secondOperator != kCSTAssign) return;
  Common::commonSetControlValueWithSInt32_value(row, Common::commonConvertFromCSTValue_convalue(row, rule->secondValue));
}

void vActOption(int number, ColorControlRow* table) { SetEnabled(number, table, false); }

// This restores the enabled state alone: a value set by vValueChange is not put back, since the
// earlier one is not kept.
void vActReverseOption(int number, ColorControlRow* table) { SetEnabled(number, table, true); }

void vColorPresetConstraints(ColorControlRow* table) {
  if (!table) return;
  for (int i = 0; cstColorOption[i].kind != kCSTEndTable; ++i) {
    // Conditions read the live controls, so a value set by one rule is seen by the rules after it,
    // and table order matters for such rules. Greying out changes no value.
    if (bMatchCondition(i, table)) {
      vValueChange(i, table);
      vActOption(i, table);
    } else {
      vActReverseOption(i, table);
    }
  }
}
