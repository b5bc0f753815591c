/*
 * Connects the level loader and the player's finger to the parts on entrances. On arrival, each
 * entrance found in the level has its part looked up and either shown or hidden. During play, a
 * touch handler keeps one finger per part: the part itself stores the touch record, while the
 * handler stores the finger's id, and both are needed to notice that a pooled record has changed
 * hands. Registration installs the arrival function as the loader's hook.
 */
#include "Managed/Game/Entrances/EntranceParts.h"

#include <cstdio>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Entrances/PressableParts.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// Parts are named by the entrance they sit on.
void LogPart(const char* what, PressablePart* part)
{
    VelmoEngine::Transform* parent = VelmoEngine::Transform::Of(part)->get_parent();
    // A part without a parent is logged under its own name.
    const std::string name = Object::op_Implicit(parent) ? NameOf(parent) : NameOf(part);
    char line[160];
    std::snprintf(line, sizeof line, "EntrancePart: the part of %s %s at %.2f s", name.c_str(), what, VelmoEngine::Time::get_time());
    VelmoEngine::Debug::Log(line, part);
}
} // namespace

void ApplyEntrancePartsForArrival(int32_t arrivalMode, LevelRecord* origin)
{
    if (arrivalMode != 0 && arrivalMode != 1)
        return;
    XentraArrayRef<LevelEntrance*> entrances = VelmoEngine::Generic::FindObjectsOfType<LevelEntrance>();
    // The way back may be a door or a crank's travel target.
    LevelEntrance* back = arrivalMode == 1 && Object::op_Implicit(origin) ? FindEntranceForLevel(origin, entrances) : nullptr;
    // An entrance without a pop-scale part is skipped. If back is null, as in mode 0, the
    // comparison below matches no entrance and the parts found all pop in.
    for (uint32_t i = 0; entrances && i < entrances.Length(); ++i)
    {
        LevelEntrance* entrance = entrances.At(static_cast<int32_t>(i));
        PopScalePart* part = VelmoEngine::Generic::GetComponentInChildren<PopScalePart>(static_cast<VelmoEngine::Component*>(entrance));
        if (!Object::op_Implicit(part))
            continue;
        if (entrance == back)
        {
            part->Hide();
            LogPart("hidden on the arrival through its entrance", part);
        }
        else
        {
            part->Show();
            LogPart("pops in", part);
        }
    }
}

void EntrancePartTouch::Awake()
{
    // The delegate is bound by the method's name, so this string has to match the one registered
    // for OnTouches below.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3));
}

void EntrancePartTouch::OnTouches(XentraList* list)
{
    if (!Object::op_Implicit(part))
        return;
    XentraListRef<TouchRecord*> touches{list};
    TouchRecord* held = part->trackedTouch;
    // Records are pooled: one handed to another finger has ended ours.
    if (held && (held->phase == TouchRecord::kEnded || held->fingerId != fingerId))
    {
        // Letting go clears the part's tracked touch, so the search below can accept a new finger
        // in this same call.
        LetGo();
        held = nullptr;
    }
    // While a finger holds the part the search is skipped, so a second finger on it changes
    // nothing. The hit test also refuses a part that is already tracking a touch.
    if (TouchRecord* record = held ? nullptr : FindBeganTouch(touches, [this](TouchRecord* t) { return part->HitTest(t, true, nullptr); }))
    {
        record->claimed = true;
        part->TrackTouch(record);
        // The id is copied because the record may later describe another finger; the comparison
        // above relies on this copy.
        fingerId = record->fingerId;
        ++presses;
        part->SetDown(true);
        LogPart("pressed", part);
        held = record;
    }
}

void EntrancePartTouch::LetGo()
{
    // The touch is dropped before SetDown runs the release, so the part is already free when its
    // release code executes.
    part->ClearTrackedTouch();
    fingerId = -1;
    part->SetDown(false);
    LogPart("released", part);
}

void RegisterEntrancePartClasses(XentraImage* image)
{
    // The finger id and press count are runtime state and stay out of serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<EntrancePartTouch, VelmoEngine::MonoBehaviour>(image, "", "EntrancePartTouch")
        .Field("part", &EntrancePartTouch::part)
        .Field("fingerId", &EntrancePartTouch::fingerId, state)
        .Field("presses", &EntrancePartTouch::presses, state)
        .Constructor(&EntrancePartTouch::Ctor)
        .Method("Awake", &EntrancePartTouch::Awake, kXentraMethodPrivate)
        .Method("OnTouches", &EntrancePartTouch::OnTouches);
    LevelLoader::arrivalPartsHook = &ApplyEntrancePartsForArrival;
}
} // namespace Game
