// ProfileAgent's side of the two-layer program: compiled apart because the two layers'
// headers bring out the same names.
#include "client_link_agent.h"

#include "QVProfileFile.h"

int AgentWriteTables(const char* user, const char* model, const ProfileRecordTable* rgb,
                     const ProfileRecordTable* sim, const ProfileRecordTable* dst) {
  if (QVPListSetProfilePaths(user, model) != 0) return -1;
  return QVPListWriteProfile_All(rgb, sim, dst);
}

int AgentExistProfile() { return QVPListExistProfile(); }
