// Probes of the arrival room's classes that need the engine's objects: the
// walker's head turning toward points at several distances and back, and
// the bucket's height value at the well's rim and below it.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/ArrivalRoom/ArrivalCharacter.h"
#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Effects/Motion.h"
#include "Managed/Game/Effects/ShakingLid.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

namespace
{
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}
} // namespace

// The walker's head looks at a point beside it 1, 4.5 and 8 units away on
// the floor, and 4.5 away but 3 higher: a second after each look, the share
// of the full turn toward the point it has made. Then it stops looking: a
// second later, its angle from rest and whether it still steps.
class HeadLookProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    HeadLookAt* head = nullptr;
    Quaternion rest = {};
    Vector3 target = {};
    std::string shares;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ArrivalRoomContent* room = ArrivalRoomView();
        if (!room || !room->walker || !room->walker->head)
            return;
        ++frames;
        static const float kCases[4][2] = {{1.0f, 0.0f}, {4.5f, 0.0f}, {8.0f, 0.0f}, {4.5f, 3.0f}};
        if (frames == 10)
        {
            head = room->walker->head;
            rest = head->headTransform->get_localRotation();
        }
        if (!head || frames < 10)
            return;
        const int32_t step = (frames - 10) / 60, at = (frames - 10) % 60;
        VelmoEngine::Transform* own = VelmoEngine::Transform::Of(head);
        if (step < 4 && at == 0)
        {
            const Vector3 side = own->get_rotation() * Vector3{1.0f, 0.0f, 0.0f};
            target = head->headTransform->get_position() + side * kCases[step][0] + Vector3{0.0f, kCases[step][1], 0.0f};
            room->walker->LookAt(target);
        }
        if (step < 4 && at == 59)
        {
            const Quaternion full = Quaternion::Inverse(own->get_rotation()) *
                                    Quaternion::LookRotation(target - head->headTransform->get_position(), Vector3{0.0f, 1.0f, 0.0f});
            char text[16];
            std::snprintf(text, sizeof text, "%s%.2f", shares.empty() ? "" : " ",
                          Quaternion::Angle(rest, head->headTransform->get_localRotation()) / Quaternion::Angle(rest, full));
            shares += text;
        }
        if (step == 4 && at == 0)
            room->walker->StopLooking();
        if (step == 5 && at == 0)
            Probe("head shares %s | back %.2f active %d", shares.c_str(), Quaternion::Angle(rest, head->headTransform->get_localRotation()),
                  head->isActive ? 1 : 0);
    }
};

// The bucket held still by the probe: the material's value with the follower
// at the rim, half the anchors' distance below it and past the bottom; then
// with both anchors at the rim (distance 0): at the rim, below and above.
class BucketHeightProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 30)
            return;
        HeightMaterialFloat* height = VelmoEngine::Generic::FindObjectOfType<HeightMaterialFloat>();
        if (!height)
        {
            Probe("bucket none");
            return;
        }
        if (BobAndPulse* bob = VelmoEngine::Generic::GetComponent<BobAndPulse>(static_cast<VelmoEngine::Component*>(height)))
            bob->set_enabled(false);
        VelmoEngine::Transform* rim = height->anchorTop;
        const float top = rim->get_position().y;
        std::string values;
        auto at = [&](float below) {
            const Vector3 p = height->follower->get_position();
            height->follower->set_position(Vector3{p.x, top - below, p.z});
            height->Step();
            char text[32];
            std::snprintf(text, sizeof text, "%s%.3f", values.empty() ? "" : " ", height->material->GetFloatID(height->propertyId));
            values += text;
        };
        const float distance = height->distance;
        at(0.0f);
        at(0.5f * distance);
        at(2.0f * distance);
        values += " |";
        height->anchorBottom->set_position(rim->get_position());
        height->Setup();
        at(0.0f);
        at(0.3f);
        at(-0.3f);
        Probe("bucket distance %.2f values %s", distance, values.c_str());
    }
};

// The shared sound set's sounds as the room reads them: each field's asset
// name, or "null", once the room has run a few frames.
class SharedSoundsProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 30)
            return;
        SharedSoundSet* set = SoundBankCache::shared;
        if (!VelmoEngine::Object::op_Implicit(set))
        {
            Probe("shared sounds: no set");
            return;
        }
        auto name = [](VelmoEngine::Object* o) -> std::string {
            return VelmoEngine::Object::op_Implicit(o) ? xentra_string_to_utf8(o->get_name()).c_str() : "null";
        };
        Probe("shared sounds: tap %s pop %s chime %s crank %s", name(set->tapSound).c_str(), name(set->lidPopSound).c_str(),
              name(set->elevatorChimeSound).c_str(), name(set->crankForwardClip).c_str());
    }
};

// The room's ambience with its intensity raised to 0.8, where the first and
// the third loops' ranges are both above 0: over a second, how often the
// first and the fourth loops' sources were started anew, and the free loop
// sources of the sound manager at its start and end.
class AmbienceLoopsProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    int32_t lastA = -1, lastC = -1, restartsA = 0, restartsC = 0, freeAtStart = 0;

    static int32_t PlayIdOf(PooledSoundSource* handle) { return VelmoEngine::Object::op_Implicit(handle) ? handle->playId : -1; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ArrivalRoomContent* room = ArrivalRoomView();
        RoomAmbienceMix* mix = VelmoEngine::Generic::FindObjectOfType<RoomAmbienceMix>();
        GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
        if (!room || !mix || !mix->intensity || !sounds)
            return;
        ++frames;
        if (frames == 90)
            mix->intensity->SetValue(0.8f);
        if (frames < 100 || frames > 160)
            return;
        const int32_t a = PlayIdOf(mix->loopHandleA), c = PlayIdOf(mix->loopHandleC);
        if (frames == 100)
            freeAtStart = sounds->freeLoopSources.Count();
        else
        {
            restartsA += a != lastA;
            restartsC += c != lastC;
        }
        lastA = a;
        lastC = c;
        if (frames == 160)
            Probe("ambience restarts A %d C %d free %d %d", restartsA, restartsC, freeAtStart, sounds->freeLoopSources.Count());
    }
};

void RegisterArrivalRoomProbes(XentraImage* image)
{
    XentraClassBuilder<SharedSoundsProbe, ModularBehaviour>(image, "GameTests", "SharedSoundsProbe");
    XentraClassBuilder<HeadLookProbe, ModularBehaviour>(image, "GameTests", "HeadLookProbe");
    XentraClassBuilder<BucketHeightProbe, ModularBehaviour>(image, "GameTests", "BucketHeightProbe");
    XentraClassBuilder<AmbienceLoopsProbe, ModularBehaviour>(image, "GameTests", "AmbienceLoopsProbe");
}
} // namespace GameTests
