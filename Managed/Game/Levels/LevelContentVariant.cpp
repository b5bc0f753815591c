#include "Managed/Game/Levels/LevelContentVariant.h"

#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void RegisterLevelContentVariantClasses(XentraImage* image)
{
    XentraClassBuilder<LevelContentVariant, LevelContentBehaviour>(image, "", "LevelContentVariant")
        .Constructor(&LevelContentVariant::Ctor)
        .Field("isVariant", &LevelContentVariant::isVariant, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("forwardDepth", &LevelContentVariant::forwardDepth)
        .Field("path", &LevelContentVariant::path)
        .Field("keyTable", &LevelContentVariant::keyTable)
        .Field("entrances", &LevelContentVariant::entrances);
}
} // namespace Game
