/*
 * Scales the progress bar, and connects the room's content to the level it belongs to: it places
 * an arriving child at the right door, turns a tap on the skip button into a step of the delivered
 * activity, and lets other code find the content. The content hooks run the base class first and
 * then add their own work, a touch handler at begin and the arrival at level ready. The two lookup
 * functions go through the world root's current level content, one returning null and the other
 * raising an error when another kind of level is loaded.
 */
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"

#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

// Without a bar the hook stops early, and barRestScale keeps its default of one on all axes.
void ProgressIndicator::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    if (!Object::op_Implicit(bar))
        return;
    // The bar's authored scale is its full length; it shows the stored value.
    barRestScale = bar->get_localScale();
    // Has to follow the capture above: SetValue overwrites the bar's scale, so a rest scale read
    // afterwards would already be shortened, and with a stored value of 0 it would be lost.
    SetValue(value);
}

// Multiplies the rest scale, not the current one, so repeated calls do not compound. With a rest x
// of 2, a value of 0.25 gives 0.5. The value is not clamped, so 1.5 stretches the bar to 3, and it
// is stored even when there is no bar.
void ProgressIndicator::SetValue(float newValue)
{
    value = newValue;
    if (Object::op_Implicit(bar))
        bar->set_localScale(VelmoEngine::Vector3{barRestScale.x * value, barRestScale.y, barRestScale.z});
}

// Static, so the flag belongs to the class and does not go away with one content object.
bool ActivityRoomContent::startOnce = false;

namespace
{
// The entrance whose door leads to the level: the same record, else a
// record of the same scene (the landing is reached under more than one).
LevelEntrance* EntranceLeadingTo(LevelRecord* level, XentraArrayRef<LevelEntrance*> entrances)
{
    // The first door to the same scene is only a fallback: the loop goes on, because a later
    // entrance may hold the very record. With a same-scene door at 0 and an exact one at 1, the
    // entrance at 1 is returned.
    LevelEntrance* sameScene = nullptr;
    for (uint32_t i = 0; entrances && i < entrances.Length(); ++i)
    {
        LevelEntrance* entrance = entrances.At(static_cast<int32_t>(i));
        EntranceDoor* door = Object::op_Implicit(entrance)
                                 ? VelmoEngine::Generic::GetComponent<EntranceDoor>(static_cast<VelmoEngine::Component*>(entrance))
                                 : nullptr;
        // Both must exist before the comparisons, since the build index is read through
        // targetLevel below.
        if (!Object::op_Implicit(door) || !Object::op_Implicit(door->targetLevel))
            continue;
        if (Object::op_Equality(door->targetLevel, level))
            return entrance;
        if (!sameScene && door->targetLevel->buildIndex == level->buildIndex)
            sameScene = entrance;
    }
    return sameScene;
}
} // namespace

void ActivityRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    // The delegate finds its method by name, so this string has to match the name OnTouches is
    // registered under at the end of the file.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(0));
}

// With no previous level there is no door to arrive through, and the hook ends after the base
// class's work. A previous level that no door leads to is logged as a warning and leaves the
// loader's arrival vector alone.
void ActivityRoomContent::OnLevelReady()
{
    LevelContentBehaviour::OnLevelReady();
    LevelRecord* previous = LevelLoader::GetPreviousLevel();
    if (!Object::op_Implicit(previous))
        return;
    LevelEntrance* entrance = EntranceLeadingTo(previous, entrances);
    if (!entrance)
    {
        VelmoEngine::Debug::LogWarning(("ActivityRoomContent: no door leads back to " + NameOf(previous) + "; the child stands at the room's view").c_str(),
                                       this);
        return;
    }
    // Read before Arrive runs, so whatever that does to the entrance cannot change the position
    // handed to the loader.
    const VelmoEngine::Vector3 at = VelmoEngine::Transform::Of(entrance)->get_position();
    entrance->Arrive(0.5f);
    if (LevelLoader* loader = SingletonGetInstance<LevelLoader>(); Object::op_Implicit(loader))
        loader->SetArrivalVector(at);
    VelmoEngine::Debug::Log(("ActivityRoomContent: arrived through the door back to " + NameOf(previous)).c_str(), this);
}

// Looks at one touch that began in this call's list. The button, its collider, the camera and the
// carousel may each be absent; the tap then has no effect.
void ActivityRoomContent::OnTouches(XentraList* list)
{
    TouchRecord* touch = TouchInputFindTouchByPhase(XentraListRef<TouchRecord*>{list}, TouchRecord::kBegan, false);
    if (!touch || !Object::op_Implicit(skipButton) || !Object::op_Implicit(touchCamera))
        return;
    VelmoEngine::Collider* collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(skipButton);
    if (!Object::op_Implicit(collider))
        return;
    // The ray is tested against the collider's bounding box alone and not cast into the scene, so
    // an object standing in front of the button does not block the tap.
    VelmoEngine::Bounds bounds = collider->get_bounds();
    if (!bounds.IntersectRay(touchCamera->ScreenPointToRay(VelmoEngine::Vector3{touch->position.x, touch->position.y, 0.0f})))
        return;
    ActivityBehaviour* activity = Object::op_Implicit(carousel) ? carousel->GetDeliveredActivity() : nullptr;
    if (Object::op_Implicit(activity))
        activity->AdvanceStep();
}

// The runtime type check has to come before the cast: static_cast verifies nothing, and the root's
// content may belong to another kind of level.
ActivityRoomContent* ActivityRoomContentGet()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    LevelContentBehaviour* content = root ? root->levelContent : nullptr;
    if (!content || !xentra_object_isinst(content, XentraClassBinding<ActivityRoomContent>::klass))
        return nullptr;
    return static_cast<ActivityRoomContent*>(content);
}

// For callers that use the result without a test, such as the block puzzle when it reads the floor
// reference.
ActivityRoomContent* ActivityRoomContentRequire()
{
    ActivityRoomContent* content = ActivityRoomContentGet();
    if (!content)
        RaiseNullReference();
    return content;
}

void RegisterProgressIndicatorClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The rest scale is captured from the bar at init, so it is kept out of the serialized data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ProgressIndicator, ModularBehaviour>(image, "", "ProgressIndicator")
        .Field("bar", &ProgressIndicator::bar)
        .Field("style", &ProgressIndicator::style)
        .Field("value", &ProgressIndicator::value)
        .Field("barRestScale", &ProgressIndicator::barRestScale, hidden)
        .Method("OnInitHook", &ProgressIndicator::OnInitHook, slot)
        .Method("SetStyle", &ProgressIndicator::SetStyle)
        .Method("SetValue", &ProgressIndicator::SetValue)
        .Method("GetValue", &ProgressIndicator::GetValue);
}

void RegisterActivityRoomContentClasses(XentraImage* image)
{
    // Marks the two hooks that override the base class's virtual slots. OnTouches overrides
    // nothing and is registered as a plain method, which the touch delegate needs to find it.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ActivityRoomContent, LevelContentBehaviour>(image, "", "ActivityRoomContent")
        .Field("floorReference", &ActivityRoomContent::floorReference)
        .Field("creatureTrio", &ActivityRoomContent::creatureTrio)
        .Field("landingTray", &ActivityRoomContent::landingTray)
        .Field("activityTray", &ActivityRoomContent::activityTray)
        .Field("showBackdrop", &ActivityRoomContent::showBackdrop)
        .Field("revealDisplay", &ActivityRoomContent::revealDisplay)
        .Field("showcaseFigure", &ActivityRoomContent::showcaseFigure)
        .Field("carousel", &ActivityRoomContent::carousel)
        .Field("showController", &ActivityRoomContent::showController)
        .Field("handRig", &ActivityRoomContent::handRig)
        .Field("trayDisplay", &ActivityRoomContent::trayDisplay)
        .Field("hostPair", &ActivityRoomContent::hostPair)
        .Field("effectSet", &ActivityRoomContent::effectSet)
        .Field("flagAccess", &ActivityRoomContent::flagAccess)
        .Field("music", &ActivityRoomContent::music)
        .Field("skipButton", &ActivityRoomContent::skipButton)
        .Field("touchCamera", &ActivityRoomContent::touchCamera)
        .Field("playArea", &ActivityRoomContent::playArea)
        .Field("orbitSpace", &ActivityRoomContent::orbitSpace)
        .Field("orbitReference", &ActivityRoomContent::orbitReference)
        .Field("orbitObstacles", &ActivityRoomContent::orbitObstacles)
        .Field("playAreaCenter", &ActivityRoomContent::playAreaCenter)
        .Field("floatFollower", &ActivityRoomContent::floatFollower)
        .Field("launchPuff", &ActivityRoomContent::launchPuff)
        .Field("stagePuff", &ActivityRoomContent::stagePuff)
        .Field("finalStagePuff", &ActivityRoomContent::finalStagePuff)
        .Field("progressIndicator", &ActivityRoomContent::progressIndicator)
        .Field("entrances", &ActivityRoomContent::entrances)
        .Field("stackingArea", &ActivityRoomContent::stackingArea)
        .Field("stackingParts", &ActivityRoomContent::stackingParts)
        .Field("focusAnchor", &ActivityRoomContent::focusAnchor)
        .StaticField("startOnce", &ActivityRoomContent::startOnce)
        .Constructor(&ActivityRoomContent::Ctor)
        .Method("OnBeginHook", &ActivityRoomContent::OnBeginHook, slot)
        .Method("OnLevelReady", &ActivityRoomContent::OnLevelReady, slot)
        .Method("OnTouches", &ActivityRoomContent::OnTouches);
    XentraClassBuilder<ActivityRoomLink, ContentLinkedBehaviour>(image, "", "ActivityRoomLink");
}
} // namespace Game
