// A probe of the activity room's small toys, placed in the room's scene.
// Every frame it reports the spinners (their pivots' headings and targets,
// the first spinner's speeds, the step turner), the lines' widths, the
// flap, the trail flyer, the colour driver, the flower and the frame-rate
// graph; once, where the toys stand on screen. Late in the run it moves the
// frame-rate graph's anchor to the top-right corner and pulls the flower's
// end to twice its start distance. It also ties a marker track to a silent
// looping source (the flap's 0.2 s click) through an AudioMarkerSync and
// reports each time the track's callback fires, and shows a message relay
// and a module host.
#include <cmath>
#include <string>

#include "Managed/Game/ActivityRoom/PlacementHelpers.h"
#include "Managed/Game/ActivityRoom/RelayBehaviours.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/Game/ActivityRoom/SmallToys.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;

using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The frames at which the probe moves the graph's anchor and the flower's end.
const int32_t kAnchorFrame = 600;
// The steps that change the scene are spread out, so each one's effect shows in the reports before
// the next begins: anchor at 600, flower at 640, part A at 660, with readings at 670 and 700.
const int32_t kStretchFrame = 640;
const int32_t kPartGoneFrame = 660;
const int32_t kMarkerFrame = 40;

std::string Num(float v)
{
    char text[24];
    snprintf(text, sizeof text, " %.4f", v);
    return text;
}

// Gives a point's screen place as whole pixels with y counted down from the top: on a screen 720
// high, a p.y of 100 is printed as 620. The depth in p.z is ignored.
std::string ScreenOf(VelmoEngine::Camera* camera, Transform* t)
{
    const Vector3 p = camera->WorldToScreenPoint(t->get_position());
    char text[48];
    snprintf(text, sizeof text, " %.0f %.0f", p.x, VelmoEngine::Screen::get_height() - p.y);
    return text;
}
} // namespace

// Runs as a script keyed to the frame count. The fields carry what one frame must hand to a later
// one; the toys themselves are looked up afresh on every update. Most one-time steps test the
// frame with ==, so they happen only if the update on exactly that frame gets past the check for
// missing toys.
class ActivityToyProbe : public ModularBehaviour
{
public:
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        SpinnerRing* ring = VelmoEngine::Generic::FindObjectOfType<SpinnerRing>();
        ToggleLineSet* lines = VelmoEngine::Generic::FindObjectOfType<ToggleLineSet>();
        TapAngleCycler* flap = VelmoEngine::Generic::FindObjectOfType<TapAngleCycler>();
        TrailFlyer* flyer = VelmoEngine::Generic::FindObjectOfType<TrailFlyer>();
        GradientMaterialColours* colours = VelmoEngine::Generic::FindObjectOfType<GradientMaterialColours>();
        StretchBetween* flower = VelmoEngine::Generic::FindObjectOfType<StretchBetween>();
        FrameRateGraph* graph = VelmoEngine::Generic::FindObjectOfType<FrameRateGraph>();
        // Until all seven toys are found nothing below runs, so the later code can use these
        // pointers without further checks.
        if (!ring || !lines || !flap || !flyer || !colours || !flower || !graph)
            return;
        // Common start of the per-frame lines, such as "toy f 40 t 1.3333"; the space after t
        // comes from Num.
        const std::string at = "toy f " + std::to_string(frame) + " t" + Num(VelmoEngine::Time::get_time());
        if (!placesReported)
            ReportPlaces(ring, lines, flap);
        if (frame == kMarkerFrame)
            StartMarkers();
        // The first Sync comes on the frame after StartMarkers, which gives sync its track and
        // player.
        if (sync && frame > kMarkerFrame)
        {
            // The callback reports the place of the call before this one.
            const int32_t now = sync->player->get_timeSamples();
            // lastSamples must be updated after Sync, because OnMarkers reads it while Sync is
            // running. With positions 1000 and then 1800 on two successive frames, a callback in
            // the second call reports "after 1000"; storing the new position first would lose the
            // start of the interval.
            sync->Sync();
            lastSamples = now;
        }
        ReportSpinners(at, ring);
        std::string text = at + " lines";
        for (uint32_t i = 0; i < lines->lines.Length(); ++i)
            text += Num(lines->lines.At(static_cast<int32_t>(i))->line->get_widthMultiplier());
        text += " on " + std::to_string(lines->linesOn ? 1 : 0) + " flap " + std::to_string(flap->angleIndex) +
                Num(flap->turnedTransform->get_localEulerAngles().x);
        ProbeLine("%s", text.c_str());
        Transform* spark = flyer->flyer;
        // The position and scale are those of the moving spark, while the last number is the
        // heading of the toy that owns it.
        ProbeLine("%s flyer %d%s%s%s%s", at.c_str(), VelmoEngine::Generic::GameObjectOf(spark)->get_activeSelf() ? 1 : 0,
                  Num(spark->get_localPosition().x).c_str(), Num(spark->get_localPosition().y).c_str(), Num(spark->get_localScale().x).c_str(),
                  Num(Transform::Of(flyer)->get_eulerAngles().y).c_str());
        const VelmoEngine::Color b = colours->materialB->get_color();
        const VelmoEngine::Color e = colours->materialE->get_color();
        ProbeLine("%s colour%s%s%s%s%s%s%s", at.c_str(), Num(colours->gradientTime).c_str(), Num(b.r).c_str(), Num(b.g).c_str(),
                  Num(b.b).c_str(), Num(e.r).c_str(), Num(e.g).c_str(), Num(e.b).c_str());
        ReportFlower(at, flower);
        // The newest sample lies just before writeIndex: at index 5 this prints sample 4. At index
        // 0 there is no earlier slot to read, so the 0.0000 printed there is a filler and not a
        // measurement.
        ProbeLine("%s graph %d%s", at.c_str(), graph->writeIndex,
                  Num(graph->writeIndex > 0 ? graph->samples.At(graph->writeIndex - 1) : 0.0f).c_str());
        if (frame >= kAnchorFrame)
        {
            // One unit in from the top-right corner (screen right is world
            // -x), placed again every frame so that it follows a resize.
            CameraViewportAnchor* anchor = VelmoEngine::Generic::FindObjectOfType<CameraViewportAnchor>();
            anchor->anchorX = anchor->anchorY = 2;
            // With screen right at world -x, a positive x offset moves the graph left, into the
            // picture, and the negative y offset moves it down.
            anchor->offsetX = 1.0f;
            anchor->offsetY = -1.0f;
            anchor->snapToPixels = false;
            // Place comes after the settings above so that it works from the new values.
            anchor->Place();
            // Reports the first placing and then only changes of width; a change of height alone
            // prints no line.
            if (frame == kAnchorFrame || VelmoEngine::Screen::get_width() != lastWidth)
                ProbeLine("toy anchor at%s screen %d %d", ScreenOf(anchor->viewCamera, Transform::Of(anchor)).c_str(),
                          VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height());
            lastWidth = VelmoEngine::Screen::get_width();
        }
        if (frame == kStretchFrame)
        {
            SineBob* bob = VelmoEngine::Generic::FindObjectOfType<SineBob>();
            // The bob stays off for the rest of the run; nothing here enables it again.
            bob->set_enabled(false);
            const Vector3 base = Transform::Of(flower)->get_position();
            const Vector3 end = flower->reference->TransformPoint(flower->endInReference);
            // Scales the present base-to-end vector to twice the start length. With a start
            // distance of 3 and a present distance of 4 the factor is 1.5, which gives a length of
            // 6. Base and end must not coincide, as their distance is the divisor.
            Vector3 twice = base + (end - base) * (2.0f * flower->startDistance / Vector3::Distance(base, end));
            flower->reference->set_position(twice);
            // ReportFlower has already run this frame, so the pulled position first appears in the
            // next frame's flower line.
            ProbeLine("toy flower pulled");
            // A spinner part set to stand still shows no whirl, and no
            // number that is not one.
            SpinnerRing* spinners = VelmoEngine::Generic::FindObjectOfType<SpinnerRing>();
            SpinnerRingItem* last = spinners->items.At(static_cast<int32_t>(spinners->items.Length()) - 1);
            // Both speeds are kept so that the spinner can go on as before after the test.
            const float restSpin = last->baseSpinA, spin = last->spinA;
            // With the base speed and the current speed both zero, a ratio of the two would be
            // 0/0, which is NaN; the isfinite test below would show that as 0.
            last->baseSpinA = last->spinA = 0.0f;
            last->UpdateMotion();
            const float blend = last->rendererA->get_material()->GetFloatID(last->spinBlendId);
            last->baseSpinA = restSpin;
            last->spinA = spin;
            ProbeLine("toy spinner standing blend %.3f finite %d", blend, std::isfinite(blend) ? 1 : 0);
        }
        // The last spinner's part A is destroyed: the spinner goes on with
        // its part B turning and its bob, and nothing is raised.
        SpinnerRingItem* last = ring->items.At(static_cast<int32_t>(ring->items.Length()) - 1);
        // Only part A's object is destroyed. The spinner stays in the ring's list, so the later
        // steps find it again at the same last index.
        if (frame == kPartGoneFrame)
            VelmoEngine::Object::Destroy(VelmoEngine::Generic::GameObjectOf(last->spinnerA));
        // Takes the starting values ten frames after the removal, for comparison thirty frames
        // later.
        if (frame == kPartGoneFrame + 10)
        {
            partBYaw = Transform::Of(last->spinnerB)->get_localEulerAngles().y;
            partGoneY = Transform::Of(last)->get_localPosition().y;
        }
        // Each answer is 1 or 0. Part B counts as turning if its heading differs by more than 1
        // degree: 90 to 135 gives 1, 90 to 90.5 gives 0. Only the two end readings are compared,
        // so whole turns in between do not show. The bob needs a height change above 0.00001.
        if (frame == kPartGoneFrame + 40)
            ProbeLine("toy spinner without part A gone %d turns B %d bobs %d", VelmoEngine::Object::op_Implicit(last->spinnerA) ? 0 : 1,
                      std::fabs(Transform::Of(last->spinnerB)->get_localEulerAngles().y - partBYaw) > 1.0f ? 1 : 0,
                      std::fabs(Transform::Of(last)->get_localPosition().y - partGoneY) > 1e-5f ? 1 : 0);
    }

    // Sets placesReported at its end, which keeps OnUpdateHook from calling it again. It needs at
    // least one line with two points, since the second point of the first line is reported.
    void ReportPlaces(SpinnerRing* ring, ToggleLineSet* lines, TapAngleCycler* flap)
    {
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        std::string text = "toy places spinners";
        for (uint32_t i = 0; i < ring->items.Length(); ++i)
            text += ScreenOf(camera, Transform::Of(ring->items.At(static_cast<int32_t>(i))));
        text += " point" + ScreenOf(camera, lines->lines.At(0)->points.At(1)) + " flap" + ScreenOf(camera, Transform::Of(flap));
        ProbeLine("%s", text.c_str());
        placesReported = true;
    }

    // Writes one number per spinner after each of the labels spin, target and speeds, in ring
    // order, so the nth number of each group belongs to the same spinner. The closing values come
    // from the first spinner and the step turner, so the ring must not be empty.
    static void ReportSpinners(const std::string& at, SpinnerRing* ring)
    {
        std::string text = at + " spin";
        for (uint32_t i = 0; i < ring->items.Length(); ++i)
            text += Num(ring->items.At(static_cast<int32_t>(i))->pivot->get_localEulerAngles().y);
        text += " target";
        for (uint32_t i = 0; i < ring->items.Length(); ++i)
            text += Num(ring->items.At(static_cast<int32_t>(i))->targetYaw);
        text += " speeds";
        for (uint32_t i = 0; i < ring->items.Length(); ++i)
            text += Num(ring->items.At(static_cast<int32_t>(i))->spinA);
        SpinnerRingItem* first = ring->items.At(0);
        text += " speedB" + Num(first->spinB) + " pop" + Num(first->pivot->get_localScale().x) + " turner" +
                Num(ring->stepTurner->get_localEulerAngles().y);
        ProbeLine("%s", text.c_str());
    }

    // Prints the distance and the stretched part's height as ratios to their starting values, side
    // by side, so the stretch can be compared with the pull. A start distance of 3 and a present
    // one of 6 print 2.0000. Both starting values are divisors and must not be zero.
    static void ReportFlower(const std::string& at, StretchBetween* flower)
    {
        const Vector3 base = Transform::Of(flower)->get_position();
        const float d = Vector3::Distance(base, flower->reference->TransformPoint(flower->endInReference));
        ProbeLine("%s flower%s%s%s", at.c_str(), Num(flower->reference->get_localPosition().y).c_str(), Num(d / flower->startDistance).c_str(),
                  Num(flower->stretchPart->get_localScale().y / flower->baseScale.y).c_str());
    }

    void StartMarkers()
    {
        LevelSoundLibrary* sounds = LevelSoundLibraryGet();
        VelmoEngine::GameObject* go = NewProbeObject("Marker Source", true);
        VelmoEngine::AudioSource* source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(go);
        source->set_clip(sounds->angleStepEven->clips.At(0));
        // Looping brings the play position back to the start, so the markers can be passed again
        // on later rounds.
        source->set_loop(true);
        source->set_volume(0.0f);
        source->PlayNow();
        MusicEventTrack* track = MusicEventTrack::Create();
        track->Add(100, 0);
        track->Add(200, 0);
        track->Add(5000, 0);
        // The method is given by name, so this string must match the one in
        // RegisterActivityToyProbes; the same holds for "OnRelayed" below.
        track->callback = EventCallbackDelegate::Create(this, "OnMarkers");
        // Once this field is set, OnUpdateHook calls Sync every later frame and reads sync->player
        // without a check, so the player has to be assigned before this method ends.
        sync = VelmoEngine::Generic::As<AudioMarkerSync>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<AudioMarkerSync>()));
        sync->track = track;
        sync->player = source;
        // A sync without a track does nothing.
        AudioMarkerSync* idle = VelmoEngine::Generic::As<AudioMarkerSync>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<AudioMarkerSync>()));
        // These three calls print nothing themselves; that the run gets past them is the result.
        idle->Sync();
        idle->Seek(10);
        idle->ResetMarkers();

        // The relay forwards a trigger to its subscriber; a message nobody
        // subscribed to does nothing.
        MessageRelay* relay = VelmoEngine::Generic::AddComponent<MessageRelay>(NewProbeObject("Relay", true));
        relay->triggerEntered = RelayDelegate::Create(this, "OnRelayed");
        relay->OnTriggerEnter(ring()->items.At(0)->hitCollider);
        // The exit message uses the second spinner's collider, so if it did reach OnRelayed, the
        // line would say "another" instead of "the first spinner". The ring therefore needs at
        // least two spinners.
        relay->OnTriggerExit(ring()->items.At(1)->hitCollider);
        ModuleHostBehaviour* host = VelmoEngine::Generic::AddComponent<ModuleHostBehaviour>(NewProbeObject("Module Host", true));
        // Prints 1 if the host has its module straight after being added and the module points
        // back to that same host.
        ProbeLine("toy module host %d", host->hosted && host->hosted->owner == host ? 1 : 0);
    }

    // Runs from within Sync, so lastSamples still holds the previous call's position. After the
    // source loops, the current position can be the smaller one, for example samples 300 after
    // 8000.
    void OnMarkers()
    {
        ProbeLine("toy markers fired f %d samples %d after %d", VelmoEngine::Time::get_frameCount(), sync->player->get_timeSamples(), lastSamples);
    }

    // Compares identity, not contents: the argument must be the very collider that StartMarkers
    // passed in.
    void OnRelayed(XentraObject* argument)
    {
        ProbeLine("toy relay entered %s", argument == static_cast<XentraObject*>(ring()->items.At(0)->hitCollider) ? "the first spinner" : "another");
    }

    // Does not check for a missing ring; StartMarkers calls it after OnUpdateHook has found one in
    // the same frame. Inside OnUpdateHook the local variable ring hides this method.
    static SpinnerRing* ring() { return VelmoEngine::Generic::FindObjectOfType<SpinnerRing>(); }

    bool placesReported = false;
    float partBYaw = 0.0f;
    float partGoneY = 0.0f;
    // Starting at 0 makes the first anchored frame report even if it is later than kAnchorFrame.
    int32_t lastWidth = 0;
    // Null until kMarkerFrame, which is what holds back the Sync calls before then.
    AudioMarkerSync* sync = nullptr;
    int32_t lastSamples = 0;
};

// Makes the class known to the image under its namespace and name. A new field, or a method to be
// called by name, needs its entry here too; the fields are marked as not serialized because they
// hold state of the running probe.
void RegisterActivityToyProbes(XentraImage* image)
{
    XentraClassBuilder<ActivityToyProbe, ModularBehaviour>(image, "GameTests", "ActivityToyProbe")
        .Field("placesReported", &ActivityToyProbe::placesReported, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("partBYaw", &ActivityToyProbe::partBYaw, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("partGoneY", &ActivityToyProbe::partGoneY, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("lastWidth", &ActivityToyProbe::lastWidth, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("sync", &ActivityToyProbe::sync, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("lastSamples", &ActivityToyProbe::lastSamples, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnMarkers", &ActivityToyProbe::OnMarkers)
        .Method("OnRelayed", &ActivityToyProbe::OnRelayed);
}
} // namespace GameTests
