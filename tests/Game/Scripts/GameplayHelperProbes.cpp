// Probes of the gameplay helpers that need a scene: the transform helpers'
// name and pattern searches over a small tree, and the trail pools' ring.
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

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
        const struct
        {
            const char* pattern;
            bool includeSelf;
        } finds[] = {{"_L$", false}, {"^Hand", false}, {"Arm_R", false}, {"o", true}, {"o", false}, {"^Leg", false}, {"Body", false}};
        for (const auto& f : finds)
            line += Named(FindDescendantByPattern(body, text(f.pattern), f.includeSelf)) + " ";
        line += "| child " + Named(FindChildByPattern(body, text("_R"))) + " " + Named(FindChildByPattern(body, text("Hand")));
        XentraListRef<Transform*> all = FindAllDescendantsByPattern(body, text("_[LR]$"), true);
        line += " | all";
        for (int32_t i = 0; i < all.Count(); ++i)
            line += " " + Named(all.At(i));
        line += " | name " + Named(TransformFindDescendantByName(body, text("Hand_L"), false)) + " " +
                Named(TransformFindDescendantByName(body, text("hand_l"), false)) + " " + Named(TransformFindDescendantByName(body, text("Body"), true));
        line += " | null pattern " + Named(FindDescendantByPattern(body, nullptr, true));
        line += " | malformed " + Raised([&] { FindDescendantByPattern(body, text("Arm_(L"), false); }) + " " +
                Raised([&] { FindChildByPattern(body, text("[z-a]")); });
        Probe("transform %s", line.c_str());
    }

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
        set->pools = XentraArrayRef<TrailPool*>{xentra_array_new(XentraClassBinding<TrailPool>::klass, 1)};
        set->pools.At(0) = pool;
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
        Probe("trails found %d %d %d unknown %d clones %d sixth is first %d parent %d active %d hidden %.2f restored %.2f",
              set->GetPool(xentra_string_new("SPARKS")) == pool ? 1 : 0, set->GetPool(xentra_string_new("sparks")) == pool ? 1 : 0,
              set->GetPool(xentra_string_new("Sparks")) == pool ? 1 : 0, set->GetPool(xentra_string_new("embers")) ? 1 : 0,
              static_cast<int>(pool->clones.Length()), handed[5] == handed[0] ? 1 : 0, handed[5]->transform->get_parent() == holders[5] ? 1 : 0,
              handed[5]->gameObject->get_activeSelf() ? 1 : 0, hidden, handed[5]->renderer->get_time());
    }
};

void RegisterGameplayHelperProbes(XentraImage* image)
{
    XentraClassBuilder<GameplayHelpersProbe, ModularBehaviour>(image, "GameTests", "GameplayHelpersProbe");
}
} // namespace GameTests
