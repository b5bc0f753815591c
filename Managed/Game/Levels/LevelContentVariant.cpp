/*
 * Describes the rail level's content class and its zone loop entries to the runtime, so that their
 * fields can be filled from serialized data.
 */
#include "Managed/Game/Levels/LevelContentVariant.h"

#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void RegisterLevelContentVariantClasses(XentraImage* image)
{
    // Marked serializable because entries are held by value of their fields in a level's
    // zoneLoops, not as behaviours of their own. The handle belongs to a loop in play and is left
    // out of the data.
    XentraClassBuilder<ZoneLoopEntry, MusicMover>(image, "", "ZoneLoopEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("loopSound", &ZoneLoopEntry::loopSound)
        .Field("level", &ZoneLoopEntry::level)
        .Field("loopHandle", &ZoneLoopEntry::loopHandle, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("GetLevel", &ZoneLoopEntry::GetLevel, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("GetSpeed", &ZoneLoopEntry::GetSpeed, kXentraMethodPublic | kXentraMethodVirtual);
    // Ctor is registered so that flag, which is not serialized, starts out true.
    XentraClassBuilder<LevelContentVariant, LevelContentBehaviour>(image, "", "LevelContentVariant")
        .Constructor(&LevelContentVariant::Ctor)
        .Field("flag", &LevelContentVariant::flag, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("forwardDepth", &LevelContentVariant::forwardDepth)
        .Field("path", &LevelContentVariant::path)
        .Field("keyTable", &LevelContentVariant::keyTable)
        .Field("entrances", &LevelContentVariant::entrances)
        .Field("zoneLoops", &LevelContentVariant::zoneLoops)
        .Field("zoneLoopRanges", &LevelContentVariant::zoneLoopRanges);
}
} // namespace Game
