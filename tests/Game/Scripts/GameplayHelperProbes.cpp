// Probes of the gameplay helpers that need a scene: the transform helpers'
// name and pattern searches over a small tree, the trail pools' ring and a
// stretchy part without a rest length.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "Managed/Game/ActivityRoom/PlacementHelpers.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/TrailPools.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The prefix is added after formatting, so the 512-byte buffer holds the message alone: vsnprintf
// keeps at most 511 characters and cuts the rest without an error. Arguments pass through C
// varargs, so a std::string has to be handed over as c_str(), and the callers turn each bool into
// 1 or 0.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

Transform* NewNode(const char* name, Transform* parent)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    Transform* t = Transform::Of(go->get_transform());
    if (parent)
        t->SetParent(parent, false);
    return t;
}

std::string Named(Transform* t) { return Object::op_Implicit(t) ? NameOf(t) : "null"; }

// Runs the call inside CatchManaged and answers with the class name of the error it raised, or
// none. The error goes no further, so the probe can log it and carry on with its next check.
std::string Raised(const std::function<void()>& call)
{
    XentraException* e = CatchManaged(call);
    return e ? std::string(xentra_object_get_class(e)->GetName()) : "none";
}
} // namespace

class GameplayHelpersProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Patterns();
        Resets();
        Trails();
        Stretch();
    }

    void Patterns()
    {
        // Body{Arm_L{Hand_L}, Arm_R}
        Transform* body = NewNode("Body", nullptr);
        Transform* armL = NewNode("Arm_L", body);
        NewNode("Hand_L", armL);
        NewNode("Arm_R", body);
        auto text = [](const char* s) { return xentra_string_new(s); };
        std::string line;
        // Each pattern is paired with the includeSelf flag. "_L$" fits both Arm_L and Hand_L, so
        // its answer shows which is met first; "o" occurs only in Body, the root, so the true and
        // false rows differ by the flag alone; "^Leg" fits no node.
        const struct
        {
            const char* pattern;
            bool includeSelf;
        } finds[] = {{"_L$", false}, {"^Hand", false}, {"Arm_R", false}, {"o", true}, {"o", false}, {"^Leg", false}, {"Body", false}};
        auto findAll = [&] {
            std::string found;
            for (const auto& f : finds)
                found += Named(FindDescendantByPattern(body, text(f.pattern), f.includeSelf)) + " ";
            return found;
        };
        const std::string first = findAll();
        line += first;
        // Arm_R is a direct child of Body, but Hand_L lies one level deeper, so the second name
        // shows whether the child search looks below the first level.
        line += "| child " + Named(FindChildByPattern(body, text("_R"))) + " " + Named(FindChildByPattern(body, text("Hand")));
        XentraListRef<Transform*> all = FindAllDescendantsByPattern(body, text("_[LR]$"), true);
        line += " | all";
        for (int32_t i = 0; i < all.Count(); ++i)
            line += " " + Named(all.At(i));
        // hand_l differs from Hand_L in case only and so shows whether names are compared exactly;
        // Body can be found only if the root itself is looked at.
        line += " | name " + Named(TransformFindDescendantByName(body, text("Hand_L"), false)) + " " +
                Named(TransformFindDescendantByName(body, text("hand_l"), false)) + " " + Named(TransformFindDescendantByName(body, text("Body"), true));
        line += " | null pattern " + Named(FindDescendantByPattern(body, nullptr, true));
        line += " | malformed " + Raised([&] { FindDescendantByPattern(body, text("Arm_(L"), false); }) + " " +
                Raised([&] { FindChildByPattern(body, text("[z-a]")); });
        Probe("transform %s", line.c_str());
        // The same searches after more other patterns than are kept
        // compiled, and a malformed pattern raising every time it is given.
        for (int i = 0; i < 20; ++i)
            FindChildByPattern(body, text(("^Leg_" + std::to_string(i) + "$").c_str()));
        // C++ does not fix the order in which these arguments are evaluated, so the searches and
        // the two malformed calls must not depend on one another. The strings behind c_str() are
        // temporaries that live until Probe returns, which is long enough for the formatting.
        Probe("repeat same %d again %d malformed %s %s", findAll() == first ? 1 : 0, findAll() == first ? 1 : 0,
              Raised([&] { FindDescendantByPattern(body, text("Arm_(L"), false); }).c_str(),
              Raised([&] { FindDescendantByPattern(body, text("Arm_(L"), true); }).c_str());
    }

    // The holder has a position and a scale of its own and the item starts elsewhere, so the
    // logged numbers can tell a reset from a mere attach. With the item's local position at zero
    // and local scale at one, the holder's values come through: 1.0 2.0 3.0 and 2.0.
    void Resets()
    {
        Transform* holder = NewNode("Holder", nullptr);
        holder->set_position(Vector3{1.0f, 2.0f, 3.0f});
        holder->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
        Transform* item = NewNode("Item", nullptr);
        item->set_position(Vector3{9.0f, 9.0f, 9.0f});
        AttachAndReset(item, holder);
        const Vector3 p = item->get_position();
        const Vector3 s = item->get_lossyScale();
        Probe("attach parent %d at %.1f %.1f %.1f scale %.1f", item->get_parent() == holder ? 1 : 0, p.x, p.y, p.z, s.x);
    }

    // Hands out six trails from one pool, each to a holder of its own, and compares the sixth with
    // the first: they are the same object when, for instance, the ring holds five clones. The
    // pool's clone count is not set here, so that comparison rests on the default of TrailPool.
    void Trails()
    {
        VelmoEngine::GameObject* source = xentra_new<VelmoEngine::GameObject>();
        source->CtorWithName(xentra_string_new("Spark Trail"));
        VelmoEngine::TrailRenderer* trail = VelmoEngine::Generic::AddComponent<VelmoEngine::TrailRenderer>(source);
        trail->set_time(0.75f);
        TrailPool* pool = xentra_new<TrailPool>();
        pool->Ctor();
        pool->poolName = xentra_string_new("Sparks");
        pool->templateTrail = trail;
        VelmoEngine::GameObject* setObject = xentra_new<VelmoEngine::GameObject>();
        setObject->CtorWithName(xentra_string_new("Trail Pools"));
        TrailPoolSet* set = VelmoEngine::Generic::AddComponent<TrailPoolSet>(setObject);
        // A name beyond ASCII: its letters are lowered as well.
        TrailPool* embers = xentra_new<TrailPool>();
        embers->Ctor();
        // The name is given as UTF-8 bytes. A hex escape runs on through every hex digit that
        // follows, and it ends here only because L is not one; a name going on with a letter from
        // A to F would need the literal split.
        embers->poolName = xentra_string_new("\xC3\x96LFUNKEN");
        embers->templateTrail = trail;
        embers->cloneCount = 1;
        set->pools = XentraArrayRef<TrailPool*>{xentra_array_new(XentraClassBinding<TrailPool>::klass, 2)};
        set->pools.At(0) = pool;
        set->pools.At(1) = embers;
        set->BuildPools();
        trail->set_time(2.0f); // later changes to the template are not what the clones restore
        Transform* holders[6];
        PooledTrail* handed[6];
        for (int i = 0; i < 6; ++i)
        {
            holders[i] = NewNode("Holder", nullptr);
            handed[i] = pool->GetNext(holders[i]);
        }
        handed[5]->HideTrail();
        const float hidden = handed[5]->renderer->get_time();
        handed[5]->RestoreTime();
        // The pool was named Sparks, and the first three spellings test how the lookup treats
        // case; the next two do so for a name whose first letter takes two bytes in UTF-8. No pool
        // is named embers: that is only the variable, so it serves as an unknown name.
        Probe("trails found %d %d %d beyond ascii %d %d unknown %d clones %d sixth is first %d parent %d active %d hidden %.2f restored %.2f",
              set->GetPool(xentra_string_new("SPARKS")) == pool ? 1 : 0, set->GetPool(xentra_string_new("sparks")) == pool ? 1 : 0,
              set->GetPool(xentra_string_new("Sparks")) == pool ? 1 : 0, set->GetPool(xentra_string_new("\xC3\xB6lfunken")) == embers ? 1 : 0,
              set->GetPool(xentra_string_new("\xC3\x96lFunken")) == embers ? 1 : 0, set->GetPool(xentra_string_new("embers")) ? 1 : 0,
              static_cast<int>(pool->clones.Length()), handed[5] == handed[0] ? 1 : 0, handed[5]->transform->get_parent() == holders[5] ? 1 : 0,
              handed[5]->gameObject->get_activeSelf() ? 1 : 0, hidden, handed[5]->renderer->get_time());
    }

    // A stretchy part whose end starts on its base: no length to stretch.
    void Stretch()
    {
        // NewNode sets no position, so base, reference and end all start at the same point and the
        // distance from base to end is zero. The part's uneven scale, 1 2 1, makes a change on one
        // axis visible in the log.
        Transform* base = NewNode("Stem Base", nullptr);
        Transform* reference = NewNode("Stem Reference", nullptr);
        Transform* part = NewNode("Stem", base);
        Transform* end = NewNode("Stem End", nullptr);
        part->set_localScale(Vector3{1.0f, 2.0f, 1.0f});
        StretchBetween* stretch = VelmoEngine::Generic::AddComponent<StretchBetween>(VelmoEngine::Generic::GameObjectOf(base));
        stretch->endPoint = end;
        stretch->reference = reference;
        stretch->stretchPart = part;
        // Capture() sees the nodes while they still share one point; the reference moves up by one
        // unit only afterwards, and Apply() has to deal with a span that grew from nothing. An
        // infinite or NaN position of the end, as a division by the zero length could give, is
        // logged as 0 by the finite test.
        stretch->Capture();
        reference->set_position(Vector3{0.0f, 1.0f, 0.0f});
        stretch->Apply();
        const Vector3 s = part->get_localScale();
        const Vector3 e = end->get_position();
        Probe("stretch scale %.2f %.2f %.2f end finite %d", s.x, s.y, s.z,
              std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z) ? 1 : 0);
    }
};

// Both are defined further down in this file, after the headers they need, and must stay outside
// the unnamed namespaces so that declaration and definition name the same function.
void RegisterDragServicesProbe(XentraImage* image);
void RegisterGrabServicesProbe(XentraImage* image);

void RegisterGameplayHelperProbes(XentraImage* image)
{
    RegisterDragServicesProbe(image);
    RegisterGrabServicesProbe(image);
    XentraClassBuilder<GameplayHelpersProbe, ModularBehaviour>(image, "GameTests", "GameplayHelpersProbe");
}
} // namespace GameTests

// ---- the drag service over 3D and 2D bodies --------------------------------------------
// Bodies stand on the z = 0 plane under chosen window points (1024 x 768, top
// left origin, as the input scripts give them): two free 3D boxes, a
// kinematic 3D box, a free 2D box and a 2D box without a body. The touch
// script drags them one finger at a time (the desktop's pointer is one
// finger); the probe logs what the services see at three moments.
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace GameTests
{
namespace
{
// Finds the world point at z = 0 that shows at a window point. The window counts y from the top
// and the camera from the bottom, so y is flipped: with a height of 768, window y 150 becomes 618.
// The result depends on where the camera stands at the time of the call, so the camera must be
// posed first.
Vector3 OnPlaneUnder(float windowX, float windowY)
{
    VelmoEngine::Camera* camera = TouchInputCamera();
    const float y = static_cast<float>(VelmoEngine::Screen::get_height()) - windowY;
    const VelmoEngine::Ray ray = camera->ScreenPointToRay(Vector3{windowX, y, 0.0f});
    // Solves origin.z + d * direction.z = 0 for d. From a camera at z = 8, a direction with z =
    // -0.8 gives d = 10. The ray must not run parallel to the plane, as direction.z would then be
    // zero.
    const float d = -ray.m_Origin.z / ray.m_Direction.z;
    return ray.m_Origin + ray.m_Direction * d;
}

// The flags apply by branch: a 3D body gets a Rigidbody whatever withBody says, and a 2D one
// ignores kinematic. Gravity is switched off in both, so a body that is not dragged does not fall
// and count as moved.
VelmoEngine::GameObject* NewBody(const char* name, Vector3 at, bool in3D, bool withBody, bool kinematic)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    go->CtorWithName(xentra_string_new(name));
    go->set_layer(12);
    Transform::Of(go->get_transform())->set_position(at);
    if (in3D)
    {
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        VelmoEngine::Rigidbody* body = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody>(go);
        body->set_useGravity(false);
        body->set_isKinematic(kinematic);
    }
    else
    {
        if (withBody)
            VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(go)->set_gravityScale(0.0f);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider2D>(go);
    }
    return go;
}

std::string DraggedName(TouchBehaviour* service)
{
    DragTracker* t = service->GetCurrentTracker();
    return t && Object::op_Implicit(t->GetDraggedObject()) ? NameOf(t->GetDraggedObject()) : "none";
}

int ActiveTrackers(TouchBehaviour* service)
{
    int n = 0;
    for (int32_t i = 0; i < service->trackers.Count(); ++i)
        n += service->trackers.At(i)->IsActive() ? 1 : 0;
    return n;
}
} // namespace

class DragServicesProbe : public ModularBehaviour
{
public:
    TouchBehaviour* drag3D = nullptr;
    TouchBehaviour* drag2D = nullptr;
    VelmoEngine::GameObject* bodies[5] = {};
    Vector3 starts[5] = {};
    // Game time of the last update. A line is logged in the one update that crosses its mark: with
    // 1.4, the step from 1.39 to 1.41 logs and the next, from 1.41, does not. A long frame that
    // crosses two marks logs both.
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // The game's 2D convention: the camera on +z looking down -z, so that
        // a point at z = 0 lies at the camera's z in front of it.
        Transform* camera = Transform::Of(TouchInputCamera());
        // The half turn about y points the camera along -z. Both calls must come before
        // OnPlaneUnder below, which casts its rays from this pose.
        camera->set_position(Vector3{0.0f, 2.0f, 8.0f});
        camera->set_rotation(VelmoEngine::Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
        const struct
        {
            const char* name;
            float x, y;
            bool in3D, withBody, kinematic;
        } layout[5] = {{"Box A", 150, 150, true, true, false},    {"Box B", 400, 150, true, true, false},
                       {"Box Still", 150, 300, true, true, true}, {"Plate", 850, 150, false, true, false},
                       {"Plate Fixed", 850, 320, false, false, false}};
        for (int i = 0; i < 5; ++i)
        {
            starts[i] = OnPlaneUnder(layout[i].x, layout[i].y);
            bodies[i] = NewBody(layout[i].name, starts[i], layout[i].in3D, layout[i].withBody, layout[i].kinematic);
        }
        VelmoEngine::GameObject* services = xentra_new<VelmoEngine::GameObject>();
        services->CtorWithName(xentra_string_new("Drag Services"));
        drag3D = VelmoEngine::Generic::AddComponent<TouchBehaviour3D>(services);
        drag2D = VelmoEngine::Generic::AddComponent<TouchBehaviour2D>(services);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        // Updates can run before the deferred start has made the services. Returning here also
        // leaves lastTime at 0, so no mark is passed unseen.
        if (!drag3D)
            return;
        if (lastTime < 1.4f && now >= 1.4f)
            Probe("drag 3d held %d active %d current %s", drag3D->IsDragging() ? 1 : 0, ActiveTrackers(drag3D), DraggedName(drag3D).c_str());
        if (lastTime < 2.05f && now >= 2.05f)
            Probe("drag 2d held %d active %d current %s, 3d held %d", drag2D->IsDragging() ? 1 : 0, ActiveTrackers(drag2D),
                  DraggedName(drag2D).c_str(), drag3D->IsDragging() ? 1 : 0);
        if (lastTime < 3.5f && now >= 3.5f)
        {
            std::string moved;
            for (int i = 0; i < 5; ++i)
            {
                const Vector3 p = Transform::Of(bodies[i]->get_transform())->get_position();
                moved += std::string(" ") + (Vector3::Distance(p, starts[i]) > 0.5f ? "moved" : "still");
            }
            Probe("drag after 3d %d 2d %d trackers %d %d bodies%s activity %.1f", drag3D->IsDragging() ? 1 : 0, drag2D->IsDragging() ? 1 : 0,
                  static_cast<int>(drag3D->trackers.Count()), static_cast<int>(drag2D->trackers.Count()), moved.c_str(),
                  drag3D->GetLastActivityTime());
        }
        lastTime = now;
    }
};

void RegisterDragServicesProbe(XentraImage* image)
{
    XentraClassBuilder<DragServicesProbe, ModularBehaviour>(image, "GameTests", "DragServicesProbe")
        .Field("drag3D", &DragServicesProbe::drag3D, kXentraFieldPrivate)
        .Field("drag2D", &DragServicesProbe::drag2D, kXentraFieldPrivate);
}
} // namespace GameTests

// ---- the character grab handler ----------------------------------------------------------
// Three characters on layer 12 (named "Characters" by the test's tag
// manager): two that take a grab and one whose input mode does not. One
// finger at a time grabs, moves and lets go; the probe logs the handler's
// view while held and after.
#include "Managed/Game/Helpers/CharacterGrab.h"

namespace GameTests
{
// Follows the same pattern as DragServicesProbe: scene in the deferred start, then one line for
// each mark crossed. The registry and the handler share the object named Characters, while the
// characters are separate objects without a parent.
class GrabServicesProbe : public ModularBehaviour
{
public:
    CharacterGrabHandler* handler = nullptr;
    GrabbableCharacter* characters[3] = {};
    Vector3 starts[3] = {};
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        camera->set_position(Vector3{0.0f, 2.0f, 8.0f});
        camera->set_rotation(VelmoEngine::Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
        VelmoEngine::GameObject* root = xentra_new<VelmoEngine::GameObject>();
        root->CtorWithName(xentra_string_new("Characters"));
        CharacterRegistry* registry = VelmoEngine::Generic::AddComponent<CharacterRegistry>(root);
        registry->characters = XentraArrayRef<GrabbableCharacter*>{xentra_array_new(XentraClassBinding<GrabbableCharacter>::klass, 3)};
        const struct
        {
            const char* name;
            float x, y;
            int32_t inputMode;
        } layout[3] = {{"Hopper", 200, 200, 2}, {"Roller", 500, 200, 2}, {"Sleeper", 800, 200, 1}};
        for (int i = 0; i < 3; ++i)
        {
            VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
            go->CtorWithName(xentra_string_new(layout[i].name));
            go->set_layer(12);
            starts[i] = OnPlaneUnder(layout[i].x, layout[i].y);
            Transform::Of(go->get_transform())->set_position(starts[i]);
            VelmoEngine::BoxCollider* collider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
            characters[i] = VelmoEngine::Generic::AddComponent<GrabbableCharacter>(go);
            characters[i]->characterCollider = collider;
            characters[i]->inputMode = layout[i].inputMode;
            registry->characters.At(i) = characters[i];
        }
        handler = VelmoEngine::Generic::AddComponent<CharacterGrabHandler>(root);
        handler->registry = registry;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (!handler)
            return;
        if (lastTime < 1.4f && now >= 1.4f)
            Probe("grab held %d last %s", handler->HasHeldCharacters() ? 1 : 0, NameOf(handler->GetLastGrabbed()).c_str());
        if (lastTime < 2.4f && now >= 2.4f)
            Probe("grab refused held %d last %s", handler->HasHeldCharacters() ? 1 : 0, NameOf(handler->GetLastGrabbed()).c_str());
        if (lastTime < 3.5f && now >= 3.5f)
        {
            std::string moved;
            for (int i = 0; i < 3; ++i)
                moved += std::string(" ") +
                         (Vector3::Distance(Transform::Of(characters[i])->get_position(), starts[i]) > 0.5f ? "moved" : "still");
            const Vector3 hopper = Transform::Of(characters[0])->get_position();
            // With nothing grabbed there is no position to compare, so a point one unit beside the
            // hopper is used: its distance of 1 fails the 1e-4 test and logs 0 rather than a false
            // match.
            const Vector3 last = handler->GetLastGrabbed() ? handler->GetLastGrabbedPosition() : hopper + Vector3{1.0f, 0.0f, 0.0f};
            // grabLayers is logged as a number: a mask of layer 12 alone is 1 << 12, or 4096. The
            // scale shows whether the character's size is still changed after the grab.
            Probe("grab after held %d last %s at hopper %d mask %d characters%s scale %.2f", handler->HasHeldCharacters() ? 1 : 0,
                  NameOf(handler->GetLastGrabbed()).c_str(), Vector3::Distance(last, hopper) < 1e-4f ? 1 : 0, handler->grabLayers, moved.c_str(),
                  Transform::Of(characters[0])->get_localScale().x);
        }
        lastTime = now;
    }
};

void RegisterGrabServicesProbe(XentraImage* image)
{
    XentraClassBuilder<GrabServicesProbe, ModularBehaviour>(image, "GameTests", "GrabServicesProbe")
        .Field("handler", &GrabServicesProbe::handler, kXentraFieldPrivate);
}
} // namespace GameTests
