#include "QVSpoolMerge.h"

#include <cstring>
#include <memory>
#include <new>

#include "QVDeviceWalk.h"
#include "QVProfileFile.h"

namespace {

enum { kClassRGB1 = 1, kClassRGB2 = 2, kClassSimDst = 3 };
enum { kLocationDisk = 4, kLocationCard = 5 };
enum { kMaxBaseBytes = 27, kMaxExtensionBytes = 3 };

// The file-name rule over at most maxBytes bytes, so that a 32-byte field that has
// lost its terminator is still judged inside its bounds.
int iJudgeName(const char* text, size_t maxBytes) {
  if (!text) return 0;
  const size_t length = strnlen(text, maxBytes);
  if (length == 0) return 0;
  const void* dot = memchr(text, '.', length);
  if (!dot) {
    if (length > kMaxBaseBytes) return 0;
  } else {
    const size_t base = static_cast<size_t>(static_cast<const char*>(dot) - text);
    const size_t extension = length - base - 1;
    if (base < 1 || base > kMaxBaseBytes || extension > kMaxExtensionBytes) return 0;
  }
  for (size_t i = 0; i < length; ++i)
    if (!FileNameFilter(text[i])) return 0;
  return 1;
}

bool bSameProfile(const ProfileRecord& a, const ProfileRecord& b) {
  return a.iLocation == b.iLocation && strncmp(a.FileName, b.FileName, kQVTextField) == 0;
}

int iSlotsInUse(const ProfileRecordTable& table) {
  if (table.iNum < 0) return 0;
  return table.iNum > kQVTableSlots ? kQVTableSlots : table.iNum;
}

}  // namespace

int FileNameFilter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return 1;
  return u != 0 && strchr("!#$%&'()-.^_`{}~", u) != nullptr;
}

int bJudgement8point3Format(const char* text) {
  if (!text) return 0;
  return iJudgeName(text, strlen(text));
}

void vDeleteMIBprofilesTemporary(int walkResult, ProfileRecordTable* table) {
  if (!table) return;
  const bool succeeded = walkResult == 0;
  for (ProfileRecord& record : table->litem) {
    switch (record.iInMenu) {
      case 1:
      case 2:
        // After a failed walk the slot is only marked free: its fields stay and
        // iNum is not lowered; compaction and the count repair of the next read
        // finish the removal.
        record.iInMenu = succeeded ? 1 : 0;
        break;
      case 4:
        record.iInMenu = succeeded ? 3 : 6;
        break;
      default:
        break;
    }
  }
}

void vRestructDetail(const ProfileRecord* spoolRecord, ProfileRecordTable* table) {
  if (!spoolRecord || !table) return;
  const int inUse = iSlotsInUse(*table);
  for (int i = 0; i < inUse; ++i) {
    ProfileRecord& stored = table->litem[i];
    // A slot freed by the start transition of a failed walk keeps its old fields but
    // holds no profile any more; matching it would leave a profile that this walk
    // did report in a free slot, to be dropped by the compaction.
    if (stored.iInMenu == 0 || !bSameProfile(stored, *spoolRecord)) continue;
    if (stored.iInMenu == 1 || stored.iInMenu == 5)
      stored.iInMenu = 2;
    else if (stored.iInMenu == 3 || stored.iInMenu == 6)
      stored.iInMenu = 4;
    return;
  }
  for (ProfileRecord& slot : table->litem) {
    if (slot.iInMenu != 0) continue;
    slot = *spoolRecord;
    slot.iInMenu = 2;
    ++table->iNum;
    return;
  }
}

int vRestructPlistSpool2Current(int walkResult) {
  // Three tables are 126 KB: too much for the stack of a request queue.
  std::unique_ptr<ProfileRecordTable[]> tables(new (std::nothrow) ProfileRecordTable[3]());
  if (!tables) return -1;
  ProfileRecordTable& rgb = tables[kQVTableRGB];
  ProfileRecordTable& sim = tables[kQVTableSIM];
  ProfileRecordTable& dst = tables[kQVTableDST];

  // A missing or unreadable file leaves three empty tables: the file written at the
  // end then holds only what the spool supplies.
  (void)QVPListReadProfile_All(&rgb, &sim, &dst);

  for (int t = 0; t < 3; ++t) vDeleteMIBprofilesTemporary(walkResult, &tables[t]);

  bool removed = false;
  for (int slot = 0; slot < kQVTableSlots; ++slot) {
    for (int t = 0; t < 3; ++t) {
      ProfileRecord& record = tables[t].litem[slot];
      if (record.FileName[0] == '\0' || iJudgeName(record.FileName, kQVTextField)) continue;
      record = ProfileRecord{};
      --tables[t].iNum;
      removed = true;
    }
  }
  if (removed)
    for (int t = 0; t < 3; ++t) QVPListPaddingProfile_Dict(&tables[t]);

  // The spool counts every index value received, which a misbehaving agent can push
  // past the table's 500 slots.
  const int spooled = iSlotsInUse(PlistForSpool);
  for (int i = 0; i < spooled; ++i) {
    const ProfileRecord& record = PlistForSpool.litem[i];
    if (record.iLocation != kLocationDisk && record.iLocation != kLocationCard) continue;
    if (!iJudgeName(record.FileName, kQVTextField)) continue;
    if (record.iProfileClass == kClassRGB1 || record.iProfileClass == kClassRGB2) {
      vRestructDetail(&record, &rgb);
    } else if (record.iProfileClass == kClassSimDst) {
      vRestructDetail(&record, &sim);
      vRestructDetail(&record, &dst);
    }
  }

  for (int t = 0; t < 3; ++t) {
    QVPListCleanProfile_Dict(&tables[t]);
    QVPListPaddingProfile_Dict(&tables[t]);
    QVPListSalvage_Dict(&tables[t]);
  }
  return QVPListWriteProfile_All(&rgb, &sim, &dst);
}
