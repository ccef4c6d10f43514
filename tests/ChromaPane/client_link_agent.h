#pragma once

#include "QVProfileStore.h"

// Through ProfileAgent's file layer: sets its paths for user and model and writes the
// three tables there.
int AgentWriteTables(const char* user, const char* model, const ProfileRecordTable* rgb,
                     const ProfileRecordTable* sim, const ProfileRecordTable* dst);
// ProfileAgent's answer whether the file at its profile path is there.
int AgentExistProfile();
