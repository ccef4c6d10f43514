// A private installation root with the profile folder, the profile paths pointed at
// it and the SNMP library isolated from the system's files; helpers to run a walk
// and to read back what its merge wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QVDeviceWalk.h"
#include "QVProfileFile.h"
#include "QVSnmpPeers.h"
#include "QVSys.h"
#include "QVTestFolder.h"

struct Tables {
  ProfileRecordTable t[3];
  ProfileRecordTable& rgb() { return t[kQVTableRGB]; }
  ProfileRecordTable& sim() { return t[kQVTableSIM]; }
  ProfileRecordTable& dst() { return t[kQVTableDST]; }
};
using TablesPtr = std::unique_ptr<Tables>;
inline TablesPtr NewTables() { return TablesPtr(new Tables{}); }

inline ProfileRecord Profile(int index, int state, int klass, const char* file, int location = 4,
                             const char* name = "") {
  ProfileRecord r{};
  r.iIndexOnDevice = index;
  r.iInMenu = state;
  r.iProfileClass = klass;
  strncpy(r.FileName, file, sizeof r.FileName - 1);
  strncpy(r.ProfileName, name, sizeof r.ProfileName - 1);
  r.iLocation = location;
  return r;
}

// Puts records into the first slots of a table and counts them.
inline void Fill(ProfileRecordTable* table, std::initializer_list<ProfileRecord> records) {
  *table = ProfileRecordTable{};
  for (const ProfileRecord& r : records) table->litem[table->iNum++] = r;
}

class ProfileRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::IsolateSnmpClient();
    ASSERT_FALSE(root_.path().empty());
    setenv("QUARVEL_ROOT", root_.path().c_str(), 1);
    folder_ = root_.MakeFolder("Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(QVPListSetProfilePaths("user", "ZPX540-1"), 0);
  }
  void TearDown() override { unsetenv("QUARVEL_ROOT"); }

  std::string ProfilePath() const { return QV_PLIST_PROFILE_PATH; }

  // The three tables of the profile file as the store reads them; fails the test
  // when the file does not read.
  TablesPtr ReadBack() {
    TablesPtr tables = NewTables();
    EXPECT_EQ(QVPListReadProfile_All(&tables->rgb(), &tables->sim(), &tables->dst()), 0) << ProfilePath();
    return tables;
  }
  void Store(Tables& tables) {
    ASSERT_EQ(QVPListWriteProfile_All(&tables.rgb(), &tables.sim(), &tables.dst()), 0);
  }

  int Walk(const std::vector<std::string>& words) {
    qvtest::ArgvWords argv(words);
    return mib_walk(argv.argc(), argv.argv());
  }
  // The colour pane's command line for a printer address and a root.
  static std::vector<std::string> PaneWords(const std::string& address,
                                            const std::string& root = qvtest::kProfileEntryOid) {
    return {"snmpwalk", "-Os", "-c", qvtest::kTestCommunity, "-v", "1", address, root};
  }

  qvtest::TempFolder root_{"qvwalk"};
  std::string folder_;
};
