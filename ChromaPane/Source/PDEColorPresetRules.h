// The colour-preset rules: some colour settings leave others without effect (colour as
// grayscale makes the RGB and simulation settings moot, edge type at its first choice the
// edge enhancements, and the advanced view is meant only for the custom Quick Color).
// A fixed table of rules says which control each setting greys out; the engine evaluates
// every rule against the current controls of a control table and greys out or
// re-enables each rule's target.  The engine keeps no state between passes.
#pragma once

#include <cstdint>

#include "ColorControlRow.h"
#include "CoreFoundation.h"

// Rule codes.  The engine works on the codes alone; their texts are for the reader.
enum : SInt32 {
  kCSTOpenParen = 1001,   // "("  skipped in expressions
  kCSTCloseParen = 1002,  // ")"  skipped in expressions
  kCSTAnd = 1003,         // "&"
  kCSTOr = 1004,          // "|"
  kCSTEqual = 1005,       // "="
  kCSTNotEqual = 1006,    // "!="
  kCSTAssign = 1007,      // "->" sets the target's value; never true as a condition
  kCSTLess = 1009,        // "<"
  kCSTGreater = 1010,     // ">"
  kCSTLessEqual = 1011,   // "=<"
  kCSTLessEqual2 = 1012,  // "<="
  kCSTGreaterEqual = 1013,   // ">="
  kCSTGreaterEqual2 = 1014,  // "=>"
  kCSTEndExpression = 1017,  // ends an expression; as a target operator: no value change
  kCSTEndOperators = 1018,
  kCSTEndTable = 1019,       // kind of the table's last record
  kCSTAbstractionCondition = 1020,
  kCSTAbstractionTarget = 1021,
  kCSTValueChange = 1022,    // "VRCHG": the kind of every rule of the table
  kCSTDpico = 1023,
  kCSTHint = 1024,
  kCSTEndKinds = 1025,
  kCSTGreyOut = 1027,        // "/GROUT": grey the target out while the rule holds
  kCSTChangeMessage = 1028,
  kCSTErrorMessage = 1029,
  kCSTToolTip = 1030,
  kCSTHintAction = 1031,
  kCSTEndActions = 1032,
};

// Limits of the rule table: conditions per rule (and so the operands 0 to 19) and the
// tokens an expression is read for.
enum { kCSTMaxConditions = 20, kCSTMaxTokens = 40, kCSTMaxOperand = 999 };

struct ColorPresetCondition {
  char identifier[32];  // the control identifier of a row
  char valueText[32];   // the name of the compared value, for the reader only
  SInt32 value;         // a rule value
  SInt32 op;            // a condition operator code
};

struct ColorPresetAction {
  SInt32 action;    // kCSTGreyOut; no other code has an effect
  SInt32 argument;  // not read
};

struct ColorPresetRule {
  SInt32 kind;                              // kCSTValueChange, or kCSTEndTable
  int8_t conditionCount;                    // 0 to 20
  const ColorPresetCondition* conditions;
  int64_t tokenCount;                       // not read by the engine
  const SInt32* expression;                 // ended by kCSTEndExpression
  char target[64];                          // identifier of the control the rule acts on
  SInt32 targetValue, targetOperator;       // not read
  char secondTarget[64];                    // a copy of the target; not read
  SInt32 secondValue, secondOperator;       // kCSTAssign: the target is set to secondValue
  int8_t actionCount;
  const ColorPresetAction* actions;
};

// One entry of a code-name table; each table ends with an entry whose text is empty.
struct ColorPresetCodeName {
  const char* text;
  SInt32 length;
  SInt32 code;
};

extern const ColorPresetCodeName strOpe2enum_sample[];      // operators
extern const ColorPresetCodeName strOption2enum_Mod[];      // actions
extern const ColorPresetCodeName strMainOpe2enum_sample[];  // record kinds

// 19 rules and the end record.
extern const ColorPresetRule cstColorOption[];

// Applies every rule to the table: a rule that holds changes its target's value when it
// says so and greys the target out; one that does not re-enables it.  The table is the
// joined table of both views or one view's table; a rule whose target is not in it does
// nothing.
void vColorPresetConstraints(ColorControlRow* table);
// 1 when the rule holds over the table's current controls, else 0 (also for a rule
// number outside the table).
Boolean bMatchCondition(int rule, const ColorControlRow* table);
void vValueChange(int rule, ColorControlRow* table);
// Greys the rule's target out / enables it again.
void vActOption(int rule, ColorControlRow* table);
void vActReverseOption(int rule, ColorControlRow* table);
