// The rules that keep the three tables consistent across device walks and edits.
#include <cstring>

#include "QVProfileStore.h"

// Three rules change a table in place, where a slot with iInMenu 0 is free, and the mapping fills
// a separate output table. The spool merge cleans, pads, then salvages: cleaning wipes slots and
// leaves gaps, padding closes them, and salvage moves state 3 to 6, including records that
// cleaning has just put in state 3.
static bool IsFree(const ProfileRecord& r) { return r.iInMenu == 0; }

static bool SameProfile(const ProfileRecord& a, const ProfileRecord& b) {
  return a.iLocation == b.iLocation && strncmp(a.FileName, b.FileName, kQVTextField) == 0;
}

void QVPListCleanProfile_Dict(ProfileRecordTable* table) {
  for (ProfileRecord& r : table->litem) {
    if (r.iIndexOnDevice != 0 || r.FileName[0] == 0) continue;
    if (r.iInMenu == 3 || r.iInMenu == 4) {
      // A nonzero index lets salvage accept the record: index 0 in state 4 becomes 501 in state 3
      // here, then state 6.
      r.iIndexOnDevice = 501;
      r.iInMenu = 3;
    } else {
      std::memset(&r, 0, sizeof r);
      --table->iNum;
    }
  }
}

void QVPListSalvage_Dict(ProfileRecordTable* table) {
  for (ProfileRecord& r : table->litem)
    if (r.iIndexOnDevice != 0 && r.FileName[0] != 0 && r.iInMenu == 3) r.iInMenu = 6;
}

void QVPListPaddingProfile_Dict(ProfileRecordTable* table) {
  int next = 0;  // the first slot after i that may still hold a record
  for (int i = 0; i < kQVTableSlots; ++i) {
    if (!IsFree(table->litem[i])) continue;
    // The search position never moves back, so records keep their order: with only slots 0 and 3
    // used, slot 3 moves to 1.
    if (next <= i) next = i + 1;
    while (next < kQVTableSlots && IsFree(table->litem[next])) ++next;
    if (next >= kQVTableSlots) break;
    table->litem[i] = table->litem[next];
    std::memset(&table->litem[next], 0, sizeof(ProfileRecord));
  }
}

static bool InFirst(const ProfileRecordTable* t, const ProfileRecord& r) {
  int n = t->iNum < 0 ? 0 : t->iNum > kQVTableSlots ? kQVTableSlots : t->iNum;
  for (int i = 0; i < n; ++i)
    if (SameProfile(t->litem[i], r)) return true;
  return false;
}

int QVPListMapping_Pap(const ProfileRecordTable* edited, const ProfileRecordTable* current, ProfileRecordTable* output,
                       const ProfileRecordTable* deleted) {
  int i = 0;
  int currentCount = current->iNum < 0 ? 0 : current->iNum > kQVTableSlots ? kQVTableSlots : current->iNum;
  for (int c = 0; c < currentCount && i < kQVTableSlots; ++c) {
    const ProfileRecord& r = current->litem[c];
    if ((r.iInMenu == 2 || r.iInMenu == 4) && !InFirst(edited, r) && !InFirst(deleted, r)) output->litem[i++] = r;
  }
  int editedCount = edited->iNum < 0 ? 0 : edited->iNum > kQVTableSlots ? kQVTableSlots : edited->iNum;
  for (int e = 0; e < editedCount && i < kQVTableSlots; ++e) output->litem[i++] = edited->litem[e];
  // With 3 records kept from current and 10 edited ones, iNum becomes 13 but the return value is
  // 10.
  output->iNum = i;
  return edited->iNum;
}
