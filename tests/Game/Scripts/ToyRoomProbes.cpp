// Probes of the toy room's content placed in the first room: the 2D world
// the content sets when it begins (the quality settings' third set holds
// only the iPhone 6s, which the test's player poses as or not), the music set it hands over, and the room's
// mechanism travelling between its stops and shaking.
#include <algorithm>
#include <string>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Helpers/QualityTierSettings.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Levels/CameraArrivalContent.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/GrabJoints.h"
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomSmallClasses.h"
#include "Managed/Game/ToyRoom/LevelSnapshot.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Makes an active probe object and places it in world space. Callers that later use SetParent with
// false keep these numbers as local values, so a point made at zero lands exactly on its parent.
Transform* NewPoint(const char* name, Vector3 position)
{
    Transform* t = Transform::Of(NewProbeObject(name, true)->get_transform());
    t->set_position(position);
    return t;
}

// A value for printing: rounding noise about zero prints as 0.
float Tidy(float v) { return v > -0.005f && v < 0.005f ? 0.0f : v; }

// A curve holding one value throughout (no keys: an empty curve).
VelmoEngine::AnimationCurve* FlatCurve(int32_t keyCount, float value)
{
    // Keys lie 1000 seconds apart and all carry the same value, so FlatCurve(2, 0.5f) has keys at
    // 0 and 1000, both 0.5, and stays at 0.5 for far longer than the probe runs. A count of 0
    // gives a real array of length zero, not a null one.
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, static_cast<uint32_t>(keyCount))};
    for (int32_t i = 0; i < keyCount; ++i)
        keys.At(i).Ctor(1000.0f * static_cast<float>(i), value);
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

// Gives the tuning's release curves an existing curve object with no keys instead of leaving the
// fields null.
VelmoEngine::AnimationCurve* EmptyCurve() { return FlatCurve(0, 0.0f); }

// The two words are used as one bit set with a bit per device generation: 1 << n in the low word
// names generation n, and -1 in a word sets all 32 of its bits.
DeviceGenerationSet* NewDeviceSet(int32_t low, int32_t high)
{
    auto* set = static_cast<DeviceGenerationSet*>(
        VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<DeviceGenerationSet>()));
    set->devicesLow = low;
    set->devicesHigh = high;
    return set;
}
} // namespace

// Builds the room in the start hook, then works as a script keyed on its own frame counter: each
// update checks the frame number, acts on the room or prints a line. Later steps rely on earlier
// ones (the shelf must have come to rest before the shake and the proximity checks), so moving one
// frame number can change what other lines print.
class ToyRoomWorldProbe : public ModularBehaviour
{
public:
    // Serves both as the indicator's lamp and as the impact mark. When it is null, the indicator,
    // the air-zone board and the impact pool are not created, and the update skips the steps that
    // use them.
    GameObject* lampPrefab = nullptr;
    // The lit and dark looks are shared by the lamps and the impact marks; which one an object
    // wears is later told by comparing material instance ids.
    VelmoEngine::Material* litSource = nullptr;
    VelmoEngine::Material* darkSource = nullptr;
    IndexIndicator* indicator = nullptr;
    LoopSoundAsset* loopSound = nullptr;
    ToyRoomMusicMix* mix = nullptr;
    TransformTracker* shelfTracker = nullptr;
    TransformTracker* otherTracker = nullptr;
    AirZoneBoard* board = nullptr;
    ImpactEffectPool* impacts = nullptr;
    LevelLinkBehaviour* mechanism = nullptr;
    ToyRoomContent* content = nullptr;
    FoundSoundTrigger* trigger = nullptr;
    ToyRoomRegistrant* registrant = nullptr;
    ToyTuning* tuning = nullptr;
    // The sound budget as it stood just before the burst of frame 20, kept in a field because it
    // is printed on frames 21 and 75.
    int32_t budgetBefore = 0;
    // Counts only the updates in which the mechanism exists, so the first counted frame is 1 and
    // follows the start hook.
    int32_t frame = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // The object stays inactive until its device sets are assigned, so the settings component
        // finds them in place when it wakes. It is also activated before the room, whose content
        // sets up the world afterwards.
        GameObject* quality = NewProbeObject("Quality", false);
        QualityTierSettings* settings = VelmoEngine::Generic::AddComponent<QualityTierSettings>(quality);
        // Both words are -1, so every bit is set and any device the test poses as belongs to this
        // set and to the next one.
        settings->antialiasingDevices = NewDeviceSet(-1, -1);
        settings->fullFrameRateDevices = NewDeviceSet(-1, -1);
        // Only the iPhone 6s runs the full physics step.
        settings->kitchenLowEndDevices = NewDeviceSet(1 << static_cast<int32_t>(KnownDeviceGeneration::iPhone6S), 0);
        quality->SetActive(true);

        auto* track = static_cast<MusicEventTrack*>(
            VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<MusicEventTrack>()));
        track->Add(0, 0);
        // Marked as fired before the hand-over, so the world line below can show whether the flag
        // is still up once the content has begun.
        track->entries.At(0)->fired = true;

        // The room is created inactive, which lets the mechanism, the content and the sound
        // components be added and linked to each other before any of them begins. Activating it
        // earlier would start them with empty fields.
        GameObject* room = NewProbeObject("Toy Room", false);
        mechanism = VelmoEngine::Generic::AddComponent<LevelLinkBehaviour>(room);
        // The shelf starts at y 9, while the stops made below stand at y 0, 3 and 6, so its start
        // is not the position of any stop.
        mechanism->movingPart = NewPoint("Shelf", Vector3{0.0f, 9.0f, 0.0f});
        mechanism->stops.array = xentra_array_new(XentraClassBinding<Transform>::klass, 3);
        for (int32_t i = 0; i < 3; ++i)
            mechanism->stops.At(i) = NewPoint("Stop", Vector3{0.0f, 3.0f * static_cast<float>(i), 0.0f});
        // A trip takes half a second. The linear figure printed on frames 15 and 40 divides the
        // travel timer by this same 0.5, so the two must be changed together.
        mechanism->travelTime = 0.5f;
        mechanism->referenceIndex = 2;
        content = VelmoEngine::Generic::AddComponent<ToyRoomContent>(room);
        content->viewController = mechanism;
        content->roomMusicSet = track;
        // No preset arrangement: the room is left as it is laid out.
        content->layoutPresets = xentra_new<ToyLayoutPresets>();
        content->layoutPresets->presetAsset = VelmoEngine::Generic::AddComponent<ToyLayoutPresetAsset>(room);
        // A preset asset with an array of length zero: the content has a list to look through, and
        // the list holds nothing.
        content->layoutPresets->presetAsset->entries = NewArray<LayoutPresetEntry*>(0);
        // The room's sound classes reach the content through the root's
        // view and the sound bank cache's slot, as in the room itself.
        Required(GameRootGet<WorldRoot>())->roomContent5 = content;
        // The set is put in the cache's slot before the room is activated, so the room's
        // components can find it from their first step. The loop it carries is the one the
        // proximity checks listen for.
        ToyRoomAudioSet* sounds = VelmoEngine::Generic::AddComponent<ToyRoomAudioSet>(room);
        sounds->loopSound = loopSound;
        SoundBankCache::roomSets[2] = sounds;
        mix = VelmoEngine::Generic::AddComponent<ToyRoomMusicMix>(room);
        registrant = VelmoEngine::Generic::AddComponent<ToyRoomRegistrant>(room);
        // Lives on an object of its own that is active from the start, unlike the parts of the
        // room. Its link to the music mix is checked on frame 60.
        trigger = VelmoEngine::Generic::AddComponent<FoundSoundTrigger>(NewProbeObject("Box Clip Events", true));
        // Everything added to the room begins here. The line below is printed in the same call, so
        // it shows what the content sets at once and not what it might set on a later frame.
        room->SetActive(true);

        const VelmoEngine::Vector2 g = VelmoEngine::Physics2D::get_gravity();
        MusicManager* music = SingletonGetInstance<MusicManager>();
        // The step is printed with nine decimals because nearby physics rates differ only far
        // behind the point: 1/60 is 0.016666667 and 1/50 is 0.020000000. The flags compare
        // identity, so 1 means the very track and mechanism made above.
        ProbeLine("world gravity %.2f %.2f threshold %.1f rotation %.1f step %.9f shadows %d toys %d music %d fired %d mechanism %d", g.x, g.y,
              VelmoEngine::Physics2D::get_velocityThreshold(), VelmoEngine::Physics2D::get_maxRotationSpeed(),
              VelmoEngine::Time::get_fixedDeltaTime(), ToyTuning::shadowsEnabled ? 1 : 0, ToyRecycler::maxToys,
              music && music->eventTrack == track ? 1 : 0, track->entries.At(0)->fired ? 1 : 0, content->Mechanism() == mechanism ? 1 : 0);
        ProbeRestoreRoutine();
        if (lampPrefab)
        {
            PlaceIndicator();
            PlaceServices();
        }
        // Starts the shelf's first trip. It comes after the indicator is placed, so the lamps are
        // there to follow the whole move.
        mechanism->Trigger();
        // Kept inactive until both release curves are assigned, for the same reason as the room.
        // The component itself is kept in a field so the update can spend its sound budget.
        GameObject* tuningObject = NewProbeObject("Toy Tuning", false);
        tuning = VelmoEngine::Generic::AddComponent<ToyTuning>(tuningObject);
        tuning->releaseBounceCurve = EmptyCurve();
        tuning->hoverReleaseCurve = EmptyCurve();
        tuningObject->SetActive(true);
    }

    // Restore routines of the room (which has no presets) stepped by hand,
    // with a kept arrangement and the corridor's revisit flag up: one runs
    // to its end, one is disposed after its first step; then one is reset.
    void ProbeRestoreRoutine()
    {
        std::string text;
        for (const bool dispose : {false, true})
        {
            // Each pass gets a new snapshot, so the pointer comparison at the end tells whether
            // the routine left exactly this one in place or replaced or cleared it.
            ToyRoomSnapshot* kept = xentra_new<ToyRoomSnapshot>();
            ToyRoomContent::savedSnapshot = kept;
            CameraArrivalContent::RoomRevisitFlag = true;
            auto* routine = static_cast<RestoreRoutineIterator*>(content->RestoreRoutine());
            std::string steps;
            // The routine is stepped a fixed four times, even past its end, and each step adds one
            // digit: a routine that yields twice and then finishes gives 1100. This also shows
            // that further steps on a finished routine are harmless to call or, if not, where the
            // digits change.
            for (int32_t i = 0; i < 4; ++i)
            {
                steps += routine->MoveNext() ? "1" : "0";
                // Disposing after the first step leaves three more MoveNext calls on a disposed
                // routine; their digits, the flag and the snapshot show what disposal did.
                if (dispose && i == 0)
                    routine->Dispose();
            }
            text += std::string(dispose ? " disposed " : " run ") + steps + " flag " + (CameraArrivalContent::RoomRevisitFlag ? "1" : "0") +
                    " kept " + (ToyRoomContent::savedSnapshot == kept ? "1" : "0");
        }
        // Reset is expected to throw, as it does for compiler-made iterators; the catch turns the
        // error into a value, and null means that nothing was thrown.
        XentraException* reset = CatchManaged([&] { content->RestoreRoutine()->Reset(); });
        // The error's class without its "Exception" (the test counts those).
        const std::string refused = reset ? reset->GetClass()->GetName() : "none";
        // NotSupportedException becomes NotSupported. When nothing was thrown the text is none,
        // find returns npos and substr keeps the whole word.
        text += " reset " + refused.substr(0, refused.find("Exception"));
        // Both values are static and outlive this routine, so they are put back to their empty
        // state; otherwise the room would go on with a kept arrangement and a revisit that only
        // this probe made up.
        ToyRoomContent::savedSnapshot = nullptr;
        CameraArrivalContent::RoomRevisitFlag = false;
        ProbeLine("restore%s", text.c_str());
    }

    // Three lamps (copies of a plain renderer object) showing the mechanism.
    void PlaceIndicator()
    {
        GameObject* host = NewProbeObject("Indicator", false);
        indicator = VelmoEngine::Generic::AddComponent<IndexIndicator>(host);
        Transform* row = NewPoint("Lamps", Vector3{-4.0f, 0.0f, 0.0f});
        for (int32_t i = 0; i < 3; ++i)
        {
            // The lamps are parented with false, so each copy keeps its local placement and moves
            // with the row to x -4. They must hang under the row before the host is activated.
            auto* lamp = static_cast<GameObject*>(VelmoEngine::Object::Instantiate(lampPrefab));
            Transform::Of(lamp->get_transform())->SetParent(row, false);
        }
        indicator->lampRow = row;
        indicator->indexSource = mechanism;
        indicator->indicatorBody = NewPoint("Indicator Body", Vector3{-4.0f, 1.0f, 0.0f});
        indicator->litMaterial = litSource;
        indicator->darkMaterial = darkSource;
        // A curve that is 0.5 throughout takes time out of the result, so the bob printed with the
        // lamps does not depend on when in the curve the frame falls.
        indicator->bobCurve = FlatCurve(2, 0.5f);
        host->SetActive(true);
    }

    // The room's air-zone board and a pool of three impact marks (lit on
    // layer 0, dark elsewhere).
    void PlaceServices()
    {
        // The board needs no fields set, so it goes on an active object, while the pool below
        // waits inactive for its prefab, size and looks.
        board = VelmoEngine::Generic::AddComponent<AirZoneBoard>(NewProbeObject("Air Zones", true));
        GameObject* host = NewProbeObject("Impacts", false);
        impacts = VelmoEngine::Generic::AddComponent<ImpactEffectPool>(host);
        impacts->markPrefab = lampPrefab;
        impacts->poolSize = 3;
        // Bit 0 alone is set: layer 0 gives 1 << 0 = 1, which meets the mask and takes the masked
        // look, while layer 5 gives 32, which does not.
        impacts->layerMask = 1;
        impacts->maskedLook = litSource;
        impacts->otherLook = darkSource;
        host->SetActive(true);
    }

    void ProbeServices()
    {
        // A suction zone set this frame is up until the board's last step.
        board->SetSuctionZone(VelmoEngine::Vector2{1.0f, 2.0f}, mechanism->movingPart, 4.0f);
        // Read in the same frame as the call that set the zone; the line printed on frame 31 reads
        // it again to show whether the board has dropped it by then.
        const bool upNow = board->suctionZone->active && !board->blowZone->active;
        // Four impacts on a ring of three: the fourth reuses the first mark.
        Transform* hit = mechanism->movingPart;
        GameObject* first = impacts->Spawn(hit, 0, Vector3{1.0f, 1.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 0.8f);
        // The direction and scale must be read before the fourth spawn. That one takes over the
        // first mark with another normal and size 0.6, and would overwrite the values of the first
        // hit, normal (1, 0, 0) and size 0.8.
        const Vector3 up = Transform::Of(first->get_transform())->get_up();
        const float scale = Transform::Of(first->get_transform())->get_localScale().x;
        // Its result is not needed; the spawn only uses up the second place on the ring so that
        // the fourth comes round to the first.
        impacts->Spawn(hit, 5, Vector3{2.0f, 1.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 0.6f);
        GameObject* third = impacts->Spawn(hit, 5, Vector3{3.0f, 1.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 0.6f);
        GameObject* fourth = impacts->Spawn(hit, 0, Vector3{4.0f, 1.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 0.6f);
        // Compares instance ids of the shared material; a missing material counts as other. The
        // first mark is looked at after its reuse, which does no harm because the first and fourth
        // hits are both on layer 0.
        auto looks = [&](GameObject* mark) {
            VelmoEngine::Material* m = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(mark)->get_sharedMaterial();
            return m && m->GetInstanceID() == litSource->GetInstanceID() ? "masked" : "other";
        };
        ProbeLine("impacts ring %d parent %d looks %s %s up %.2f %.2f scale %.2f zone %d", fourth == first ? 1 : 0,
              Transform::Of(third->get_transform())->get_parent() == hit ? 1 : 0, looks(first), looks(third), Tidy(up.x), Tidy(up.y),
              scale, upNow ? 1 : 0);
        // A mark on a wall (a box scaled 1 x 14 x 2, hit on its side) is as
        // wide in the world as one on the floor, along the wall's height too.
        GameObject* wallObject = NewProbeObject("Tall Wall", true);
        Transform* wall = Transform::Of(wallObject->get_transform());
        wall->set_localScale(Vector3{1.0f, 14.0f, 2.0f});
        // A fifth spawn, which takes over another mark of the ring. The ring line has already been
        // printed, so nothing it reported can change.
        GameObject* onWall = impacts->Spawn(wall, 0, Vector3{0.5f, 3.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, 0.8f);
        // The lossy scale includes the wall's own 1 x 14 x 2, so it gives the size in the world.
        // The local scale would hide a mark stretched by its parent.
        const Vector3 across = Transform::Of(onWall->get_transform())->get_lossyScale();
        ProbeLine("impacts on a wall %.2f %.2f", across.x, across.z);
        // Trackers of the shelf and of the lamps' row: only the shelf's is told.
        Bindings();
        GameObject* trackers = NewProbeObject("Trackers", false);
        // Both trackers sit on one inactive object and get their targets before it wakes. Only the
        // shelf is notified afterwards, and the two states printed on frame 31 tell whether the
        // notice reached the right one alone.
        shelfTracker = VelmoEngine::Generic::AddComponent<TransformTracker>(trackers);
        shelfTracker->target = mechanism->movingPart;
        otherTracker = VelmoEngine::Generic::AddComponent<TransformTracker>(trackers);
        otherTracker->target = indicator->lampRow;
        trackers->SetActive(true);
        TransformTracker::Notify(mechanism->movingPart);
    }

    // A puppet binding over Model{Hips{Spine}, Arm}: template bones Spine,
    // Arm and Tail (which the model lacks), bound to an object at (2, 3).
    void Bindings()
    {
        // Hips hangs under the model and Spine under Hips, so finding Spine takes a search deeper
        // than the model's direct children, while Arm is a direct child.
        Transform* model = NewPoint("Model", Vector3{});
        Transform* hips = NewPoint("Hips", Vector3{});
        hips->SetParent(model, false);
        NewPoint("Spine", Vector3{})->SetParent(hips, false);
        NewPoint("Arm", Vector3{})->SetParent(model, false);
        PuppetBinding* binding = xentra_new<PuppetBinding>();
        binding->searchRoot = model;
        binding->templateBones.array = xentra_array_new(XentraClassBinding<VelmoEngine::Object>::klass, 3);
        const char* names[] = {"Spine", "Arm", "Tail"};
        // The template bones are new objects that share nothing with the model's bones but their
        // names, so a link can only come about by name. Tail has no namesake in the model.
        for (int32_t i = 0; i < 3; ++i)
            binding->templateBones.At(i) = NewPoint(names[i], Vector3{});
        binding->Bind(NewPoint("Vacuum", Vector3{2.0f, 3.0f, 0.0f}));
        std::string line;
        for (uint32_t i = 0; i < binding->links.Length(); ++i)
        {
            PuppetBoneLink* link = binding->links.At(static_cast<int32_t>(i));
            // Each link prints as bone/previous template: a bone found with no earlier template
            // reads Spine/none, and one not found starts with null.
            line += " " + (Object::op_Implicit(link->bone) ? NameOf(link->bone) : std::string("null")) + "/" +
                    (link->previousTemplate ? NameOf(link->previousTemplate) : std::string("none"));
        }
        ProbeLine("binding at %.1f %.1f part %d links%s", binding->boundPosition.x, binding->boundPosition.y,
                  Object::op_Implicit(binding->boundToyPart) ? 1 : 0, line.c_str());
    }

    // Each lamp lit (l) or dark (d), then whether the blink is in its dark
    // half, then the body's height over its rest.
    void ProbeLamps()
    {
        std::string lamps;
        for (uint32_t i = 0; i < indicator->lamps.Length(); ++i)
        {
            // Compared with the indicator's own lit material by instance id, so a lamp with no
            // material, or with any other one, prints d.
            VelmoEngine::Material* m = indicator->lamps.At(static_cast<int32_t>(i))->lampRenderer->get_sharedMaterial();
            lamps += m && m->GetInstanceID() == indicator->litMaterial->GetInstanceID() ? "l" : "d";
        }
        // The blink has a period of 0.2 s and is dark in its first half: at time 0.25 the
        // remainder is 0.05, so this is true; at 0.33 it is 0.13, so it is false. Printing it lets
        // the reader judge the lamps whatever the frame's exact time.
        const bool darkHalf = VelmoEngine::Mathf::Repeat(VelmoEngine::Time::get_time(), 0.2f) < 0.1f;
        ProbeLine("lamps frame %d %s dark-half %d bob %.3f", frame, lamps.c_str(), darkHalf ? 1 : 0,
              indicator->indicatorBody->get_localPosition().y - indicator->bodyRestPosition.y);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // An update can come before the deferred start hook has built the room. Leaving here also
        // holds the frame counter back, so the script's numbers count from a finished room.
        if (!mechanism)
            return;
        ++frame;
        if (indicator && (frame == 12 || frame == 15 || frame == 40 || frame == 90))
            ProbeLamps();
        // Taken before this frame's own actions, so every line below prints where the shelf stood
        // when the update began.
        const Vector3 p = mechanism->movingPart->get_position();
        if (frame == 5)
            mechanism->Trigger(); // ignored: the shelf is on its way
        // Linear is how far an even pace would have gone over the 3 units between neighbouring
        // stops: a timer of 0.25 gives 0.25 / 0.5 * 3 = 1.5, and it stays at 3 once the trip is
        // over. Beside the real height it shows the easing.
        if (frame == 15 || frame == 40)
            ProbeLine("mechanism frame %d at %.2f %.2f linear %.2f indices %d %d %d moving %d", frame, p.x, p.y,
                  VelmoEngine::Mathf::Min(mechanism->travelTimer / 0.5f, 1.0f) * 3.0f, mechanism->GetReferenceIndex(),
                  mechanism->GetCurrentIndex(), mechanism->GetTargetIndex(), mechanism->GetStateFlag() ? 1 : 0);
        // Begins only after the trip has been reported on frame 40. The last argument, 0.05, is
        // the bound that the check three frames later holds the shelf's x to.
        if (frame == 45)
            mechanism->TimedEffect(0.5f, 100.0f, 0.05f);
        // All stops have x 0, so a sideways offset can only come from the shake. An x of 0.03
        // prints 1; exactly 0 (no shake) or 0.06 (too wide) prints 0.
        if (frame == 48)
            ProbeLine("shake %d", p.x != 0.0f && p.x >= -0.05f && p.x <= 0.05f ? 1 : 0);
        if (frame == 20)
        {
            // Twenty impacts in one frame: the second's budget lets 15 through.
            budgetBefore = tuning->impactSoundBudget;
            for (int32_t i = 0; i < 20; ++i)
                tuning->PlayBudgetedSound(nullptr, p, 1.0f);
        }
        // Frame 21 shows what the burst left of the budget, and frame 75, more than fifty frames
        // later, whether it has been filled up again.
        if (frame == 21 || frame == 75)
            ProbeLine("budget frame %d %d %d", frame, budgetBefore, tuning->impactSoundBudget);
        if (impacts && frame == 30)
            ProbeServices();
        // The trackers and the board exist whenever the pool does, since one branch of the start
        // hook makes the services and frame 30 makes the trackers, so testing the pool is enough.
        if (impacts && frame == 31)
            ProbeLine("next frame zone %d trackers %d %d", board->suctionZone->active ? 1 : 0, shelfTracker->state, otherTracker->state);
        if (frame == 60)
        {
            // Read before the trigger, so the line shows the change from not found to found and
            // not merely the final state.
            const int32_t before = CollectibleIsFound(11) ? 1 : 0;
            trigger->Trigger(); // the room has no found sound: nothing plays, 11 is found
            ProbeLine("found %d %d registrant %d mix %d", before, CollectibleIsFound(11) ? 1 : 0, content->registrant == registrant ? 1 : 0,
                  trigger->musicMix && trigger->musicMix->roomMechanism == mechanism ? 1 : 0);
        }
        // The proximity loop: the shelf rests at y 3; its second stop is
        // moved 5 units above it, then 4.99.
        if (frame == 50 || frame == 56 || frame == 62)
            ProbeLine("proximity frame %d loop %d", frame, Object::op_Implicit(mix->proximityLoop) ? 1 : 0);
        // Each move is followed by a check four frames later, which gives the mix time to react: 8
        // - 3 = 5 on frame 52 is checked on 56, and 7.99 - 3 = 4.99 on frame 58 is checked on 62.
        // Frame 50 is the reading before any move.
        if (frame == 52 || frame == 58)
            mechanism->stops.At(1)->set_position(Vector3{0.0f, frame == 52 ? 8.0f : 7.99f, 0.0f});
        // Forty-five frames after the shake began, this shows whether x came back to rest and
        // whether y stayed put although the second stop was moved.
        if (frame == 90)
            ProbeLine("settled at %.3f %.3f", p.x, p.y);
    }
};

// Grab joints between a fixed slime and a free toy in a world without
// gravity: the spring settles about 0.8 of the catch distance, the motors
// spin the toy towards the side it was caught on, heavy slimes and unknown
// kinds get the plain joint type, and a plain type that is no joint holds
// nothing.
class SlimeGrabJointProbe : public ModularBehaviour
{
public:
    VelmoEngine::Rigidbody2D* springToy = nullptr;
    VelmoEngine::Rigidbody2D* leftHingeToy = nullptr;
    VelmoEngine::Rigidbody2D* rightHingeToy = nullptr;
    VelmoEngine::Rigidbody2D* aboveHingeToy = nullptr;
    VelmoEngine::Rigidbody2D* wheelToy = nullptr;
    VelmoEngine::Rigidbody2D* sliderToy = nullptr;
    // The slider toy's farthest distance from its slime, which stands at x 90; it begins at 0 and
    // only grows.
    float sliderMax = 0.0f;
    // Starts above any distance the toy will reach, so the first sample replaces it. The smallest
    // and largest distances together show how far the spring swung.
    float springMin = 1000.0f;
    float springMax = 0.0f;
    int32_t frame = 0;

    // Kinematic bodies are not moved by joint forces, so a fixed slime stays where it is put and
    // all the motion shows in the toy.
    static VelmoEngine::Rigidbody2D* NewBody(const char* name, Vector3 position, bool fixed)
    {
        GameObject* o = NewProbeObject(name, true);
        Transform::Of(o->get_transform())->set_position(position);
        auto* body = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(o);
        if (fixed)
            body->set_bodyType(VelmoEngine::RigidbodyType2D::Kinematic);
        return body;
    }

    // A fixed slime at slimeAt holding a toy at toyAt by the kind's joint.
    VelmoEngine::Rigidbody2D* Hold(Vector3 slimeAt, int32_t slimeKind, Vector3 toyAt, int32_t jointKind, std::string& joint)
    {
        VelmoEngine::Rigidbody2D* slime = NewBody("Slime", slimeAt, true);
        VelmoEngine::Rigidbody2D* toy = NewBody("Toy", toyAt, false);
        // The toy's own position is passed as the catch point, so the joint is made for a toy held
        // exactly where it stands. The friction joint is the plain type to fall back on.
        VelmoEngine::Joint2D* j =
            CreateGrabJoint(slime->get_gameObject(), slimeKind, toyAt, jointKind, VelmoEngine::Generic::TypeOf<VelmoEngine::FrictionJoint2D>());
        // Overwritten on every call, so a caller that wants the joint's name must add it to its
        // text before the next Hold.
        joint = j ? xentra_object_get_class(j)->GetName() : "null";
        // The joint sits on the slime and is tied to the toy only now; a refused joint is null and
        // leaves the toy free.
        if (j)
            j->set_connectedBody(toy);
        return toy;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // Gravity is a setting of the whole 2D world. With it at zero, a toy moves only by its
        // joint or by the push given to the slider's toy.
        VelmoEngine::Physics2D::set_gravity(VelmoEngine::Vector2{0.0f, 0.0f});
        std::string kinds;
        std::string name;
        // Caught 5 units out along x, so a rest at about 0.8 of that distance means an x near 4.
        springToy = Hold(Vector3{0.0f, 0.0f, 0.0f}, 0, Vector3{5.0f, 0.0f, 0.0f}, GrabJointKinds::kSpring, name);
        kinds += name;
        // Three hinges differ only in the side of the catch: left, right and straight above. Their
        // joint type is the same, so its name is listed once. The right one is also 1 unit up,
        // which gives the pinned position two coordinates to show.
        leftHingeToy = Hold(Vector3{20.0f, 0.0f, 0.0f}, 0, Vector3{18.0f, 0.0f, 0.0f}, GrabJointKinds::kHinge, name);
        kinds += " " + name;
        rightHingeToy = Hold(Vector3{30.0f, 0.0f, 0.0f}, 0, Vector3{32.0f, 1.0f, 0.0f}, GrabJointKinds::kHinge, name);
        aboveHingeToy = Hold(Vector3{40.0f, 0.0f, 0.0f}, 0, Vector3{40.0f, 2.0f, 0.0f}, GrabJointKinds::kHinge, name);
        wheelToy = Hold(Vector3{50.0f, 0.0f, 0.0f}, 0, Vector3{51.0f, 0.0f, 0.0f}, GrabJointKinds::kWheel, name);
        kinds += " " + name;
        for (int32_t kind : {3, 4})
        {
            // Kind 3 puts its slime at 60 + 30 = 90 and its toy at 91. The update measures the
            // slider from that 90, so this formula and the update must change together.
            VelmoEngine::Rigidbody2D* toy = Hold(Vector3{60.0f + 10.0f * static_cast<float>(kind), 0.0f, 0.0f}, 0, Vector3{61.0f + 10.0f * static_cast<float>(kind), 0.0f, 0.0f},
                 kind, name);
            kinds += " " + name;
            // Flung outwards along the slider's axis.
            if (kind == GrabJointKinds::kSlider)
            {
                sliderToy = toy;
                toy->set_velocity(VelmoEngine::Vector2{10.0f, 0.0f});
            }
        }
        // A heavy slime never springs; kind 9 names no joint.
        Hold(Vector3{100.0f, 0.0f, 0.0f}, GrabJointKinds::kHeavySlime, Vector3{101.0f, 0.0f, 0.0f}, GrabJointKinds::kSpring, name);
        kinds += " " + name;
        Hold(Vector3{110.0f, 0.0f, 0.0f}, 0, Vector3{111.0f, 0.0f, 0.0f}, 9, name);
        kinds += " " + name;
        VelmoEngine::Rigidbody2D* slime = NewBody("Slime", Vector3{120.0f, 0.0f, 0.0f}, true);
        // Rigidbody2D is a component but no joint, so with the unknown kind 9 there is nothing to
        // make; 1 is printed when null comes back. The call below asks for the same refusal
        // without a slime.
        VelmoEngine::Joint2D* none = CreateGrabJoint(slime->get_gameObject(), 0, Vector3{121.0f, 0.0f, 0.0f}, 9,
                                                     VelmoEngine::Generic::TypeOf<VelmoEngine::Rigidbody2D>());
        VelmoEngine::Joint2D* noSlime = CreateGrabJoint(nullptr, 0, Vector3{}, GrabJointKinds::kSpring, nullptr);
        ProbeLine("grabjoints %s refused %d %d", kinds.c_str(), none ? 0 : 1, noSlime ? 0 : 1);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The toys appear in the deferred start hook; until then there is nothing to measure, and
        // the frame count waits.
        if (!springToy)
            return;
        ++frame;
        // The slime stands at the origin and the toy was caught on the x axis, so x alone is the
        // distance. The y printed at the end shows whether it left the axis.
        const float d = springToy->get_position().x;
        springMin = std::min(springMin, d);
        springMax = std::max(springMax, d);
        sliderMax = std::max(sliderMax, sliderToy->get_position().x - 90.0f);
        // Samples are gathered on every update, but the line is printed once, on frame 120.
        if (frame != 120)
            return;
        // Reduces a spin to its direction, since the exact speed is not compared: 30 gives 1, -30
        // gives -1, and anything from -1 to 1 counts as still.
        auto spin = [](VelmoEngine::Rigidbody2D* b) { return b->get_angularVelocity() > 1.0f ? 1 : b->get_angularVelocity() < -1.0f ? -1 : 0; };
        const VelmoEngine::Vector2 pinned = rightHingeToy->get_position();
        ProbeLine("grabsteps spring %.2f %.2f at %.2f %.2f spins %d %d %d %d pinned %.2f %.2f slider %.2f %.2f", springMin, springMax, d, springToy->get_position().y,
                  spin(leftHingeToy), spin(rightHingeToy), spin(aboveHingeToy), spin(wheelToy), pinned.x, pinned.y, sliderMax,
                  sliderToy->get_position().x - 90.0f);
    }
};

// The fingers on the play plane through the owner (z 2): each change of the
// touch count prints the points, checked against the touch's camera ray
// carried to z 2; then a feed of 25 touches converts the first 20 and a feed of
// one leaves the older points as they were.
class TouchPlaneProbe : public ModularBehaviour
{
public:
    TouchPlanePointsModule* planePoints = nullptr;
    // The touch count last reported. A line is printed only when the count differs from it, so
    // moving a finger without lifting it prints nothing.
    int32_t lastCount = 0;
    int32_t frame = 0;

    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        // The plane goes through the owner, so the owner is put at z 2 before the module is made.
        // AtPlaneZ has the same 2 written in it.
        Transform::Of(get_transform())->set_position(Vector3{0.0f, 0.0f, 2.0f});
        GetOrAddModule(planePoints);
    }

    // Works out the expected point without the module. The distance along the ray is the gap in z
    // over the direction's z: from z -10 with direction z 0.8 it is 12 / 0.8 = 15. The ray must
    // not run parallel to the plane, or this divides by zero.
    static Vector3 AtPlaneZ(TouchRecord* t)
    {
        VelmoEngine::Ray ray = TouchToWorldRay(t);
        const Vector3 o = ray.get_origin();
        return ray.GetPoint((2.0f - o.z) / ray.get_direction().z);
    }

    // The start, previous and current positions are the same, so the touch is one that has just
    // begun and has not moved.
    static TouchRecord* Touch(float x, float y)
    {
        TouchRecord* t = TouchRecord::New();
        t->phase = TouchRecord::kBegan;
        t->position = t->startPosition = t->previousPosition = VelmoEngine::Vector2{x, y};
        return t;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        const int32_t n = planePoints->Count();
        if (n != lastCount)
        {
            std::string text;
            float off = 0.0f;
            for (int32_t i = 0; i < n; ++i)
            {
                // Points and touches run in step: point i is the one converted from touch i.
                const Vector3 p = planePoints->points.Data()[i];
                const Vector3 camera = AtPlaneZ(planePoints->touches.At(i));
                // Keeps the largest miss over all fingers, so a single wrong point is enough to
                // turn the printed flag to 1.
                off = std::max(off, (p - camera).get_magnitude());
                char buf[64];
                std::snprintf(buf, sizeof buf, " %.2f %.2f %.2f", p.x, p.y, p.z);
                text += buf;
            }
            ProbeLine("plane count %d off %d points%s", n, off < 1e-3f ? 0 : 1, text.c_str());
            lastCount = n;
        }
        if (frame != 400)
            return;
        // Touches stand 20 pixels apart from x 0 to 480, so each has a different point on the
        // plane and a mix-up of indices would show.
        XentraListRef<TouchRecord*> many = NewList<TouchRecord*>();
        for (int32_t i = 0; i < 25; ++i)
            ListAdd(many, Touch(20.0f * static_cast<float>(i), 100.0f));
        // Hands the list straight to the module, so the result does not depend on real fingers.
        planePoints->OnTouches(many.list);
        const int32_t manyCount = planePoints->Count();
        // Index 19 is the twentieth touch, at x 380, the last one within the limit. It is copied
        // here, before the second feed can write to the points.
        const Vector3 last = planePoints->points.Data()[19];
        const Vector3 expected = AtPlaneZ(many.At(19));
        XentraListRef<TouchRecord*> one = NewList<TouchRecord*>();
        // Placed away from all the earlier touches, so the new first point cannot be taken for an
        // old one. Point 1 is then compared with the earlier list's second touch to show that it
        // was left alone.
        ListAdd(one, Touch(500.0f, 300.0f));
        planePoints->OnTouches(one.list);
        ProbeLine("planefeed counts %d %d twentieth %d kept %d", manyCount, planePoints->Count(), (last - expected).get_magnitude() < 1e-3f ? 1 : 0,
                  (planePoints->points.Data()[1] - AtPlaneZ(many.At(1))).get_magnitude() < 1e-3f ? 1 : 0);
        // Takes the fed count as already reported, so the feed itself does not print as a change
        // of fingers on the next update.
        lastCount = planePoints->Count();
    }
};

// Describes the three probes to the runtime, each with its base class, its name and its members by
// name and address. A probe must be registered here before the runtime can create it by name.
void RegisterToyRoomProbes(XentraImage* image)
{
    XentraClassBuilder<TouchPlaneProbe, ModularBehaviour>(image, "GameTests", "TouchPlaneProbe")
        .Field("planePoints", &TouchPlaneProbe::planePoints, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("lastCount", &TouchPlaneProbe::lastCount, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("frame", &TouchPlaneProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized);
    // All these members are filled while the probe runs, so they are marked as private and not
    // serialized.
    XentraClassBuilder<SlimeGrabJointProbe, ModularBehaviour>(image, "GameTests", "SlimeGrabJointProbe")
        .Field("springToy", &SlimeGrabJointProbe::springToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("leftHingeToy", &SlimeGrabJointProbe::leftHingeToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("rightHingeToy", &SlimeGrabJointProbe::rightHingeToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("aboveHingeToy", &SlimeGrabJointProbe::aboveHingeToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("wheelToy", &SlimeGrabJointProbe::wheelToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("sliderToy", &SlimeGrabJointProbe::sliderToy, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("sliderMax", &SlimeGrabJointProbe::sliderMax, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("springMin", &SlimeGrabJointProbe::springMin, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("springMax", &SlimeGrabJointProbe::springMax, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("frame", &SlimeGrabJointProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized);
    // The four members without flags (the prefab, the two materials and the loop sound) can be
    // given from outside as serialized fields. The start hook reads them, so they have to be set
    // before it runs; the others are filled by the probe itself.
    XentraClassBuilder<ToyRoomWorldProbe, ModularBehaviour>(image, "GameTests", "ToyRoomWorldProbe")
        .Field("lampPrefab", &ToyRoomWorldProbe::lampPrefab)
        .Field("litSource", &ToyRoomWorldProbe::litSource)
        .Field("darkSource", &ToyRoomWorldProbe::darkSource)
        .Field("indicator", &ToyRoomWorldProbe::indicator, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("loopSound", &ToyRoomWorldProbe::loopSound)
        .Field("board", &ToyRoomWorldProbe::board, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("impacts", &ToyRoomWorldProbe::impacts, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("shelfTracker", &ToyRoomWorldProbe::shelfTracker, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("otherTracker", &ToyRoomWorldProbe::otherTracker, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("mix", &ToyRoomWorldProbe::mix, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("mechanism", &ToyRoomWorldProbe::mechanism, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("content", &ToyRoomWorldProbe::content, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("trigger", &ToyRoomWorldProbe::trigger, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("registrant", &ToyRoomWorldProbe::registrant, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tuning", &ToyRoomWorldProbe::tuning, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("budgetBefore", &ToyRoomWorldProbe::budgetBefore, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("frame", &ToyRoomWorldProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace GameTests
