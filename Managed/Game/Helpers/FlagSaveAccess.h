#pragma once
// FlagSaveAccess: how gameplay reads and sets the save file's activity
// flags, held by a level's content. It finds the save manager's
// FlagSaveModule through the game root on first use and keeps it. An id
// without a record (0, or one that is no activity) changes nothing and
// reads as not set.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class FlagRecord;
class FlagSaveModule;

class FlagSaveAccess : public ModularBehaviour
{
public:
    FlagSaveModule* module = nullptr;

    // Without a root or its save manager the null-reference error.
    FlagSaveModule* GetModule();
    FlagRecord* FindRecord(int32_t id);
    FlagRecord* SetFlag(int32_t id);
    bool IsFlagSet(int32_t id);
};

void RegisterFlagSaveAccessClasses(XentraImage* image);
} // namespace Game
