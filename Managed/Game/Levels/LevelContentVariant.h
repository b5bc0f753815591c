#pragma once
// The content root of a level walked on rails: besides what every level
// content holds, it says which way drags go in depth (forwardDepth), and
// gives the walking path, its key table and the level's entrances for
// arrival placement.

#include "Managed/Game/Helpers/LevelContent.h"

namespace Game
{
class BezierPath;
class LevelEntrance;
class PathKeyTable;

class LevelContentVariant : public LevelContentBehaviour
{
public:
    bool isVariant = true;
    bool forwardDepth = false;
    BezierPath* path = nullptr;
    PathKeyTable* keyTable = nullptr;
    XentraArrayRef<LevelEntrance*> entrances;

    void Ctor()
    {
        isVariant = true;
        LevelContentBehaviour::Ctor();
    }
};

void RegisterLevelContentVariantClasses(XentraImage* image);
} // namespace Game
