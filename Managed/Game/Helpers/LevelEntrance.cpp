/*
 * Gives each entrance a mix value that jumps on arrival and drifts back to rest, and lets a travel
 * target start a level transition. Arrive sets the value and the update hook lowers or raises it
 * towards restMixValue, so readers of GetMixValue see a short swell with no timer involved.
 */
#include "Managed/Game/Helpers/LevelEntrance.h"

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
void LevelEntrance::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Begins at rest, so the update changes nothing until the first arrival.
    mixValue = restMixValue;
}

void LevelEntrance::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Moves at a constant settleSpeed per second and stops exactly at the rest value. With the
    // defaults, an arrival at 0.5 is back at 0 after one second.
    mixValue = VelmoEngine::Mathf::MoveTowards(mixValue, restMixValue, settleSpeed * VelmoEngine::Time::get_deltaTime());
}

// Replaces the mix value instead of adding to it, so a second arrival during the settling starts
// again from its own strength.
void LevelEntrance::Arrive(float strength)
{
    ++arrivals;
    mixValue = strength;
    VelmoEngine::Debug::Log(("LevelEntrance: arrival through " + NameOf(this)).c_str(), this);
}

void TravelTarget::StartTravel()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    // All three are tested before anything is logged or started, so a missing one raises with no
    // transition begun.
    if (!VelmoEngine::Object::op_Implicit(loader) || !VelmoEngine::Object::op_Implicit(targetLevel) ||
        !VelmoEngine::Object::op_Implicit(focus))
        RaiseNullReference();
    VelmoEngine::Debug::Log(("TravelTarget: travelling to " + NameOf(targetLevel)).c_str(), this);
    loader->StartTransition(targetLevel, 1, focus->get_position() + VelmoEngine::Vector3{0.0f, -2.0f, 0.0f});
}

void RegisterLevelEntranceClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<LevelEntrance, ModularBehaviour>(image, "", "LevelEntrance")
        .Field("restMixValue", &LevelEntrance::restMixValue)
        .Field("settleSpeed", &LevelEntrance::settleSpeed)
        .Field("direction", &LevelEntrance::direction)
        .Field("mixValue", &LevelEntrance::mixValue, state)
        .Field("arrivals", &LevelEntrance::arrivals, state)
        .Method("OnBeginHook", &LevelEntrance::OnBeginHook, slot)
        .Method("OnUpdateHook", &LevelEntrance::OnUpdateHook, slot)
        .Method("Arrive", &LevelEntrance::Arrive, slot)
        .Method("GetMixValue", &LevelEntrance::GetMixValue, slot)
        .Method("Refresh", &LevelEntrance::Refresh, slot);
    XentraClassBuilder<TravelTarget, VelmoEngine::MonoBehaviour>(image, "", "TravelTarget")
        .Field("targetLevel", &TravelTarget::targetLevel)
        .Field("focus", &TravelTarget::focus)
        .Method("StartTravel", &TravelTarget::StartTravel);
    // Reopens the class built above, so it must come after that builder. By now TravelTarget, the
    // type of door, is registered too.
    XentraClassBuilder<LevelEntrance, ModularBehaviour>(XentraClassOf<LevelEntrance>::Get()).Field("door", &LevelEntrance::door);
}
} // namespace Game
