// A probe of the followers, the touch part animator, the threshold trigger
// and play-once slots, run inside the first room.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Text past 511 characters is cut off, since vsnprintf never writes beyond the buffer; the prefix
// is added afterwards and takes none of that room.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

Transform* NewTransform(const char* name, Vector3 at)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    go->CtorWithName(xentra_string_new(name));
    Transform* t = Transform::Of(go->get_transform());
    t->set_position(at);
    return t;
}

// A running total since the manager began counting, so callers read it before and after a step and
// log the difference.
int32_t PlayCount() { return SingletonGetInstance<GameSoundManager>()->playCounter; }
} // namespace

// The deferred start runs the checks that need no waiting and leaves one animator running; the
// update hook then follows that animator over the next frames.
class FollowerProbe : public ModularBehaviour
{
public:
    OneShotSoundAsset* sound = nullptr;
    // Null until the deferred start has built it. OnUpdateHook counts no frames before then.
    TouchPartAnimator* animator = nullptr;
    int32_t frames = 0;

    // Init has to run while all four transforms still stand at the origin, because later
    // displacements are measured from there. With a = 0.5, first moves to x = -0.5, and 0 - (-0.5)
    // gives a displacement of +0.5.
    void Stretch(float a, float b, float c)
    {
        StretchFollower* f = xentra_new<StretchFollower>();
        f->Ctor();
        f->driven = NewTransform("driven", Vector3{});
        f->first = NewTransform("first", Vector3{});
        f->source = NewTransform("source", Vector3{});
        f->third = NewTransform("third", Vector3{});
        f->Init();
        // Not flipped: the displacement is start minus now.
        f->first->set_position(Vector3{-a, 0, 0});
        f->source->set_position(Vector3{-b, 0, 0});
        f->third->set_position(Vector3{-c, 0, 0});
        f->Update();
        Probe("follow stretch %.1f %.1f %.1f scale %.2f", a, b, c, f->driven->get_localScale().x);
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Stretch(0.5f, 0.2f, 0.1f);
        // Differs from the call above only in the middle value, which now equals the first: the
        // displacements of first and source tie.
        Stretch(0.5f, 0.5f, 0.1f);
        GroundFollower* g = xentra_new<GroundFollower>();
        g->Ctor();
        g->driven = NewTransform("ground", Vector3{});
        g->source = NewTransform("ground source", Vector3{2.0f, 3.0f, 1.0f});
        g->watched = NewTransform("watched", Vector3{0.0f, 5.0f, 0.0f});
        g->Init();
        // Moved only after Init, so the update sees the watched transform one unit below where it
        // began (5 to 4), while the source has not moved.
        g->watched->set_position(Vector3{0.0f, 4.0f, 0.0f});
        g->Update();
        const Vector3 p = g->driven->get_position(), s = g->driven->get_localScale();
        Probe("follow ground at %.2f %.2f %.2f scale %.2f %.2f %.2f", p.x, p.y, p.z, s.x, s.y, s.z);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const Vector3 doubled = FlatFollower::ScaleFor(Vector3{1.0f, 2.0f, 1.0f}, Vector3{2.0f, 1.0f, 1.0f});
        // The x handed over works out as NaN (0 / 1 is 0, and 0 times NaN is NaN), while y and z
        // are ordinary. Only the x of the result is logged.
        const Vector3 zero = FlatFollower::ScaleFor(Vector3{1.0f, 1.0f, 1.0f}, Vector3{0.0f / 1.0f * nan, 1.0f, 1.0f});
        Probe("follow flat doubled %.1f %.1f %.1f zero x %.1f", doubled.x, doubled.y, doubled.z, zero.x);

        // The threshold: crossings back and forth each play; the last value 0
        // never counts as a side.
        ThresholdAnimationSettings* settings = xentra_new<ThresholdAnimationSettings>();
        settings->Ctor();
        settings->threshold = 0.5f;
        settings->playMode = 0;
        settings->sound = sound;
        const int32_t before = PlayCount();
        // From 0.7 on, the values change sides of 0.5 three times: 0.7 to 0.3, 0.3 to 0.6 and 0.6
        // to 0.4. The closing 0.45 stays below and adds no crossing; the opening 0.5 lies exactly
        // on the threshold.
        for (float v : {0.5f, 0.7f, 0.3f, 0.6f, 0.4f, 0.45f})
            settings->Update(v);
        Probe("follow threshold plays %d", PlayCount() - before);

        PlayOnceAnimation::played[1] = true;
        PlayOnceAnimation* once = VelmoEngine::Generic::AddComponent<PlayOnceAnimation>(get_gameObject());
        once->slot = 2;
        // Play may raise for this slot, so it runs inside CatchManaged; the log then shows the
        // exception's class, or "none", and the checks below still run.
        XentraException* e = CatchManaged([&] { once->Play(); });
        Probe("follow play once slot 2 %s", e ? xentra_object_get_class(e)->GetName() : "none");

        // The part animator: one item of half a second.
        VelmoEngine::GameObject* host = xentra_new<VelmoEngine::GameObject>();
        host->CtorWithName(xentra_string_new("part animator"));
        // Kept inactive while the component is added and filled, so that its items, sound and
        // priority are in place when the host becomes active.
        host->SetActive(false);
        animator = VelmoEngine::Generic::AddComponent<TouchPartAnimator>(host);
        animator->items = XentraArrayRef<TouchPartAnimatorItem*>{xentra_array_new(XentraClassBinding<TouchPartAnimatorItem>::klass, 1)};
        TouchPartAnimatorItem* item = xentra_new<TouchPartAnimatorItem>();
        item->Ctor();
        item->duration = 0.5f;
        item->transform = NewTransform("part", Vector3{});
        animator->items.Data()[0] = item;
        animator->sound = sound;
        // Set apart from the animator further down, which keeps the default priority and is looked
        // up among the touch handlers.
        animator->touchPriority = -1;
        host->SetActive(true);
        // Read before both triggers, so the logged difference covers the two together and would
        // show a second play.
        const int32_t start = PlayCount();
        animator->Trigger();
        animator->Trigger(); // running: ignored
        Probe("follow parts first %d active %d", PlayCount() - start, animator->AnyItemActive() ? 1 : 0);

        // Beginning runs the base step too: an animator of the default
        // priority registers for touches.
        VelmoEngine::GameObject* touchable = xentra_new<VelmoEngine::GameObject>();
        touchable->CtorWithName(xentra_string_new("touchable part animator"));
        touchable->SetActive(false);
        TouchPartAnimator* registered = VelmoEngine::Generic::AddComponent<TouchPartAnimator>(touchable);
        touchable->SetActive(true);
        TouchInputManager* touch = SingletonGetInstance<TouchInputManager>();
        // The lookup uses a newly made delegate, so a hit depends on target and method name
        // matching rather than on the same delegate object. Without a manager the index stays -1
        // and the handler list is not touched.
        const int32_t at = touch ? touch->FindHandler(TouchHandlerDelegate::Create(registered, "HandleTouches")) : -1;
        Probe("follow parts touch handler %d priority %d", at >= 0 ? 1 : 0, at >= 0 ? touch->handlers.At(at).priority : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!animator)
            return;
        ++frames;
        // At 60 frames a second this is about 0.17 s after the first trigger: past the 0.1 s
        // interval set below, yet inside the item's 0.5 s. A very different frame rate would
        // change what is tested.
        if (frames == 10)
        {
            // Retriggering allowed once the interval has passed: it restarts
            // and stops the previous sound.
            animator->allowRetrigger = true;
            animator->retriggerInterval = 0.1f;
            // Kept before Trigger, since the restart can put a new source into lastSound and the
            // old one could no longer be checked.
            PooledSoundSource* previous = animator->lastSound;
            const int32_t start = PlayCount();
            animator->Trigger();
            Probe("follow parts retrigger %d elapsed %.2f previous stopped %d", PlayCount() - start, animator->items.Data()[0]->elapsed,
                  previous && !previous->source->get_isPlaying() ? 1 : 0);
        }
        // Fifty frames after the restart, about 0.83 s at 60 frames a second, so the half-second
        // item has had time to end.
        if (frames == 60)
            Probe("follow parts done active %d", animator->AnyItemActive() ? 1 : 0);
    }
};

// Called from RegisterGameTestScripts, which declares this function by hand; a changed signature
// must be changed there too. The frames counter is not declared to the runtime.
void RegisterFollowerProbe(XentraImage* image)
{
    XentraClassBuilder<FollowerProbe, ModularBehaviour>(image, "GameTests", "FollowerProbe")
        .Field("sound", &FollowerProbe::sound)
        .Field("animator", &FollowerProbe::animator, kXentraFieldPrivate);
}
} // namespace GameTests
