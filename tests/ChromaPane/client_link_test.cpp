// ProfileAgent's file layer and the pane's client give their operations the same names;
// linked into one program, each call must still reach its own layer's body.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client_fixture.h"
#include "client_link_agent.h"

namespace {

using BothLayers = FakeHelperRoot;

TEST_F(BothLayers, EachNameReachesItsOwnLayer) {
  auto tables = std::make_unique<ProfileRecordTable[]>(3);
  ProfileRecord& r = tables[1].litem[0];
  r.iIndexOnDevice = 7;
  r.iInMenu = 1;
  r.iProfileClass = 1;
  std::strcpy(r.FileName, "sim.icc");
  std::strcpy(r.ProfileName, "Proof");
  r.iLocation = 4;
  tables[1].iNum = 1;

  // The agent's layer works on the file itself.
  ASSERT_EQ(AgentWriteTables(QVLoginName().c_str(), "ZPX540-1", &tables[0], &tables[1], &tables[2]), 0);
  EXPECT_EQ(AgentExistProfile(), 1);

  // The pane's layer reads that file directly but asks the helper for everything else:
  // without one it says the file is not there.
  auto read = std::make_unique<ProfileRecordTable[]>(3);
  ASSERT_EQ(QVPListReadProfile_All(&read[0], &read[1], &read[2]), 0);
  ASSERT_EQ(read[1].iNum, 1);
  EXPECT_STREQ(read[1].litem[0].FileName, "sim.icc");
  EXPECT_EQ(read[1].litem[0].iIndexOnDevice, 7);
  EXPECT_EQ(QVPListExistProfile(), 0);
}

}  // namespace
