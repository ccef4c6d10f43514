// The few reads and marks of the CUPS PPD record that the control table and the job
// ticket need beyond the option records, through the platform's PPD helper.
#pragma once

#include <vector>

#include "CoreFoundation.h"

typedef struct ppd_file_s ppd_file_t;

// The option's text and its choices' texts in PPD order, each read as UTF-8 (a text that
// is no UTF-8 gives an empty string); false when the PPD lacks the option.
bool QVPPDOptionTexts(ppd_file_t* ppd, const char* keyword, CFRef<CFStringRef>* optionText,
                      std::vector<CFRef<CFStringRef>>* choiceTexts);
// Marks the choice unless the PPD has it marked already.
void QVPPDMarkUnlessMarked(ppd_file_t* ppd, const char* option, const char* choice);
