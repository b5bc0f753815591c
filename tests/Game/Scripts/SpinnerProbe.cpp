// A probe of the touch spinner's read-outs and reactions and of the
// placement point records and their pick, run inside the first room.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/PlacementPoints.h"
#include "Managed/Game/Framework/TouchSpinner.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Quaternion;

namespace
{
// Lives in an unnamed namespace, so it doesn't clash at link time with the function of the same
// name in another probe. Text beyond 511 characters is cut off.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

template<class T>
T* Made()
{
    // Allocation and initialisation are separate steps. The default weight, scale and mode that
    // Placement prints are read after both.
    T* made = xentra_new<T>();
    xentra_runtime_object_init(made);
    return made;
}
} // namespace

class SpinnerProbe : public ModularBehaviour
{
public:
    // Stays null until the deferred start hook has built the spinners, and the update hook uses
    // that as its sign to wait.
    TouchSpinner* spinner = nullptr;
    TouchSpinner* other = nullptr;
    int32_t frames = 0;

    TouchSpinner* NewSpinner(const char* name)
    {
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new(name));
        // Kept inactive until the fields are set, so the spinner wakes with its priority and
        // rotateTarget already in place.
        go->SetActive(false);
        TouchSpinner* s = VelmoEngine::Generic::AddComponent<TouchSpinner>(go);
        s->touchPriority = -1;
        s->rotateTarget = false;
        go->SetActive(true);
        return s;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        spinner = NewSpinner("spinner");
        other = NewSpinner("other");
        // Taken before any speed is set, as the starting point for the rotation read a second
        // later.
        const Quaternion before = spinner->GetSpinRotation();
        Probe("spin stored before %.1f %.1f %.1f %.1f", before.x, before.y, before.z, before.w);
        float ratios[3];
        // Rest, a negative speed and a larger positive one, so the ratios show how both sign and
        // size are treated.
        const float speeds[3] = {0.0f, -500.0f, 1000.0f};
        for (int i = 0; i < 3; ++i)
        {
            spinner->speed = speeds[i];
            ratios[i] = spinner->GetSpeedRatio();
        }
        Probe("spin ratios %.2f %.2f %.2f", ratios[0], ratios[1], ratios[2]);
        // The tap needs a resting spinner, because a touch that begins while it turns is ignored.
        spinner->speed = 0.0f;
        TouchRecord* touch = TouchRecord::New();
        spinner->currentTouch = touch;
        spinner->OnTouchBegan(touch);
        const float tapped = spinner->speed;
        spinner->OnTouchBegan(touch); // turning: ignored
        const float again = spinner->speed;
        spinner->OnTouchEnded(touch);
        // The tap's speed is checked against the range 100 to 200 rather than one value. The
        // second touch must leave it exactly unchanged, and the last figure is 0 once the ended
        // touch has been let go.
        Probe("spin tap %d ignored while turning %d tracked after end %d", tapped >= 100.0f && tapped <= 200.0f ? 1 : 0,
              again == tapped ? 1 : 0, spinner->currentTouch ? 1 : 0);
        spinner->speed = 0.0f;
        // Added from rest and far larger than the other speeds here, so the printed number is the
        // limit itself.
        spinner->AddSpin(5000.0f);
        Probe("spin clamped %.0f", spinner->speed);
        // Sets up the measurement in the update hook: one spinner slows down from 300 while the
        // other stands still.
        spinner->speed = 300.0f;
        other->speed = 0.0f;

        Placement();
    }

    void Placement()
    {
        PlacementPoint* made = Made<PlacementPoint>();
        PlacementPointGroup* group = Made<PlacementPointGroup>();
        // Printed before the group is given its list, so the last figure tells whether a new group
        // brings one of its own.
        Probe("place made weight %.1f scale %.0f %.0f %.0f mode %d group points %d", made->weight, made->scale.x, made->scale.y, made->scale.z,
              made->mode, group->points ? 1 : 0);
        PlacementPointSet* set = VelmoEngine::Generic::AddComponent<PlacementPointSet>(get_gameObject());
        set->settings = xentra_new<PlacementPointSettings>();
        set->settings->groups = NewList<PlacementPointGroup*>();
        group->id = 4;
        group->points = NewList<PlacementPoint*>();
        for (int i = 0; i < 3; ++i)
            ListAdd(group->points, Made<PlacementPoint>());
        ListAdd(set->settings->groups, group);
        // With the first point flagged, the pick in order should pass over it and return the
        // second.
        group->points.At(0)->flagged = true;
        const bool second = set->PickPoint(4, true) == group->points.At(1);
        int counts[3] = {};
        // The three points still have equal default weights, so an even draw gives about 1000
        // each. A pick that matches none of them adds to no counter, and the sum would then fall
        // short of 3000.
        for (int i = 0; i < 3000; ++i)
        {
            PlacementPoint* p = set->PickPoint(4, false);
            for (int k = 0; k < 3; ++k)
                counts[k] += p == group->points.At(k) ? 1 : 0;
        }
        // Only the middle point keeps a weight, so a weighted draw should return it in all 200
        // picks.
        group->points.At(0)->weight = 0.0f;
        group->points.At(2)->weight = 0.0f;
        int middle = 0;
        for (int i = 0; i < 200; ++i)
            middle += set->PickPoint(4, false) == group->points.At(1) ? 1 : 0;
        // No group has the id 9, so the last figure is 0 when the pick returns nothing.
        Probe("place in order second %d uniform %d %d %d weighted middle %d unknown %d", second ? 1 : 0, counts[0], counts[1], counts[2], middle,
              set->PickPoint(9, true) ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The counter advances only once the spinner exists, and the report runs on the 60th such
        // update alone. At 60 updates a second that is one second, which takes the speed from 300
        // to about 200.
        if (!spinner || ++frames != 60)
            return;
        // A second of 100 per second of deceleration from 300; the stored
        // rotation turns about y; the product of two spinners.
        const Quaternion q = spinner->GetSpinRotation();
        // A null array stands for no spinners at all; an identity rotation would show as a w of
        // 1.0.
        const Quaternion p = SpinRotationProduct(XentraArrayRef<TouchSpinner*>{nullptr});
        XentraArrayRef<TouchSpinner*> both{xentra_array_new(XentraClassBinding<TouchSpinner>::klass, 2)};
        both.Data()[0] = spinner;
        both.Data()[1] = other;
        const Quaternion product = SpinRotationProduct(both);
        // The comparison is exact, without tolerance: the second spinner was never set turning, so
        // its share should leave the first one's rotation untouched.
        Probe("spin after a second speed %.0f rotation y %d product same %d empty product w %.1f", spinner->speed, (q.y != 0.0f && q.x == 0.0f) ? 1 : 0,
              (product.x == q.x && product.y == q.y && product.z == q.z && product.w == q.w) ? 1 : 0, p.w);
    }
};

void RegisterSpinnerProbe(XentraImage* image)
{
    // Both spinners are made by the probe itself, so their fields are registered as private.
    XentraClassBuilder<SpinnerProbe, ModularBehaviour>(image, "GameTests", "SpinnerProbe")
        .Field("spinner", &SpinnerProbe::spinner, kXentraFieldPrivate)
        .Field("other", &SpinnerProbe::other, kXentraFieldPrivate);
}
} // namespace GameTests
