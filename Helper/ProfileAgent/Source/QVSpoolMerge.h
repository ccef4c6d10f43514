// The spool merge that ends every device walk, and the file-name rule.
#pragma once

#include "QVProfileStore.h"

// Brings the profile file at the current path up to date from the spool table
// (PlistForSpool) after a walk whose result is walkResult (0: the walk succeeded).
// Returns the result of the final write, 0 or -1.
int vRestructPlistSpool2Current(int walkResult);

// The start transition of one table's menu states before the spool is merged.
void vDeleteMIBprofilesTemporary(int walkResult, ProfileRecordTable* table);

// Merges one spool record into one table: marks the stored profile as reported, or
// adds the record in state 2 at the first free slot.
void vRestructDetail(const ProfileRecord* spoolRecord, ProfileRecordTable* table);

// The file-name rule: 1 when the text is a usable profile file name, else 0.
int bJudgement8point3Format(const char* text);

// 1 when the byte may stand in a profile file name, else 0.
int FileNameFilter(char c);
