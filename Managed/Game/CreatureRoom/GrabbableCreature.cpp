/*
 * Builds the creature's modules and drives its shader values from them. Callers store wishes
 * through SetTarget and SetLevels, and no material changes until the module's next hook writes
 * them out. The update hook glides one level toward its target for four materials, then hands over
 * to ApplyFifth, which holds back until the touch module reports the creature awake. Attach must
 * come first in play, because it looks up the property ids that the later writes use. The
 * registration functions at the end describe the same classes to the runtime.
 */
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Object;

void GrabbableCreature::OnInitHook()
{
    PlainModularBehaviour::OnInitHook();
    GetOrAddModule(bones);
    GetOrAddModule(touch);
    GetOrAddModule(animator);
    GetOrAddModule(fader);
}

// Reads the flag from the touch module on each call and keeps no copy here, so it needs the module
// that OnInitHook puts in place.
bool GrabbableCreature::IsAwake() { return Required(touch)->awake; }

// ---- MaterialLevelModule -----------------------------------------------------------

namespace
{
void SetOn(Material* material, int32_t id, float value)
{
    // An unassigned material slot is skipped, so a creature may use fewer than five materials.
    if (Object::op_Implicit(material))
        material->SetFloatID(id, value);
}

void ForEachSub(MaterialLevelModule* m, void (BehaviourModule::*hook)())
{
    // Empty slots are passed over, and the hook runs through a member pointer, so a virtual hook
    // reaches the sub module's own override.
    for (BehaviourModule* sub : {m->subModule1, m->subModule2, m->subModule3})
        if (sub)
            (sub->*hook)();
}
} // namespace

void MaterialLevelModule::SetLevelC(float value)
{
    for (Material* m : {material1, material2, material3, material4})
        SetOn(m, propertyIdC, value);
}

void MaterialLevelModule::OnAttachHook()
{
    CacheOwnerComponent();
    // Outside play the ids stay as they are and no material is written.
    if (VelmoEngine::Application::get_isPlaying())
    {
        propertyIdA = VelmoEngine::Shader::PropertyToID(xentra_string_new(kLevelAProperty));
        propertyIdB = VelmoEngine::Shader::PropertyToID(xentra_string_new(kLevelBProperty));
        propertyIdC = VelmoEngine::Shader::PropertyToID(xentra_string_new(kLevelCProperty));
        // Materials 1 and 4 start at the asleep value here; materials 2 and 3 get theirs from the
        // first update.
        SetOn(material1, propertyIdC, 1.0f);
        SetOn(material4, propertyIdC, 1.0f);
        SetOn(material5, propertyIdB, 0.0f);
    }
    ForEachSub(this, &BehaviourModule::OnAttachHook);
}

// The fifth material follows the levels callers set once the creature is
// awake; the fade-in scales the second level up over the first second.
void MaterialLevelModule::ApplyFifth()
{
    GrabbableCreature* creature = Required(component);
    if (!creature->IsAwake())
        return;
    if (fade < 1.0f)
    {
        fade = VelmoEngine::Mathf::Min(fade + VelmoEngine::Time::get_deltaTime(), 1.0f);
        // The product is stored back into levelB, so the fade counts on SetLevels writing a fresh
        // value before each frame. With levelB 0.5 and fade 0.25 the material gets 0.125.
        levelB = levelB * fade;
    }
    SetOn(material5, propertyIdA, levelA);
    SetOn(material5, propertyIdB, levelB);
}

void MaterialLevelModule::OnBeginHook()
{
    ForEachSub(this, &BehaviourModule::OnBeginHook);
    ApplyFifth();
}

void MaterialLevelModule::OnUpdateHook()
{
    OwnerComponentModule<GrabbableCreature>::OnUpdateHook();
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The step is dt / duration, so duration is the time for a change of 1, and shorter ways take
    // less. From 1 to 0 over 2 seconds, a 0.5 second frame gives 0.75. Min and Max stop at the
    // target, and a duration of zero or less jumps there.
    if (currentLevel < targetLevel)
        currentLevel = duration > 0.0f ? VelmoEngine::Mathf::Min(currentLevel + dt / duration, targetLevel) : targetLevel;
    else if (currentLevel > targetLevel)
        currentLevel = duration > 0.0f ? VelmoEngine::Mathf::Max(currentLevel - dt / duration, targetLevel) : targetLevel;
    SetLevelC(currentLevel);
    // Written only at begin, the callers' per-frame levels would never
    // reach the material.
    ApplyFifth();
}

void MaterialLevelModule::OnTeardownHook()
{
    OwnerComponentModule<GrabbableCreature>::OnTeardownHook();
    // Teardown sets the levels directly, with no glide and whether or not the creature ever woke.
    SetLevelC(0.0f);
    SetOn(material5, propertyIdA, 0.9598928f);
    SetOn(material5, propertyIdB, 0.5064787f);
}

void MaterialLevelModule::SetTarget(float target, float seconds)
{
    targetLevel = target;
    duration = seconds;
}

// Stores the values for the next ApplyFifth; factor is scaled by baseLevel, so 0.5 with a factor
// of 0.8 gives 0.4.
void MaterialLevelModule::SetLevels(float pulse, float factor)
{
    levelA = pulse;
    levelB = baseLevel * factor;
}

void RegisterGrabbableCreatureClasses(XentraImage* image)
{
    XentraClassBuilder<GrabbableCreature, PlainModularBehaviour>(image, "", "GrabbableCreature")
        .Method("OnInitHook", &GrabbableCreature::OnInitHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("IsAwake", &GrabbableCreature::IsAwake);
    // Both module classes name this type as their parent, so it is registered ahead of them.
    OwnerComponentModule<GrabbableCreature>::RegisterClass(image, "OwnerComponentModule`1<GrabbableCreature>");
}

void RegisterCreatureModuleClasses(XentraImage* image)
{
    // Fields given these flags are runtime state kept out of serialised data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using M = MaterialLevelModule;
    XentraClassBuilder<M, OwnerComponentModule<GrabbableCreature> >(image, "", "MaterialLevelModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("material1", &M::material1)
        .Field("material2", &M::material2)
        .Field("material3", &M::material3)
        .Field("material4", &M::material4)
        .Field("subModule1", &M::subModule1)
        .Field("subModule2", &M::subModule2)
        .Field("subModule3", &M::subModule3)
        .Field("material5", &M::material5)
        .Field("baseLevel", &M::baseLevel)
        .Field("fade", &M::fade, state)
        .Field("propertyIdA", &M::propertyIdA, state)
        .Field("propertyIdB", &M::propertyIdB, state)
        .Field("levelA", &M::levelA, state)
        .Field("levelB", &M::levelB, state)
        .Field("propertyIdC", &M::propertyIdC, state)
        .Field("currentLevel", &M::currentLevel, state)
        .Field("targetLevel", &M::targetLevel, state)
        .Field("duration", &M::duration, state)
        .Method("OnAttachHook", &M::OnAttachHook, kModuleHookSlot)
        .Method("OnBeginHook", &M::OnBeginHook, kModuleHookSlot)
        .Method("OnUpdateHook", &M::OnUpdateHook, kModuleHookSlot)
        .Method("OnTeardownHook", &M::OnTeardownHook, kModuleHookSlot)
        .Method("SetTarget", &M::SetTarget)
        .Method("SetLevels", &M::SetLevels);
    XentraClassBuilder<EmptyOwnerModule, OwnerComponentModule<GrabbableCreature> >(image, "", "EmptyOwnerModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
}

void RegisterGrabbableCreatureFields()
{
    // Reopens the class already bound by RegisterGrabbableCreatureClasses, which therefore has to
    // run first.
    XentraClassBuilder<GrabbableCreature, PlainModularBehaviour>(XentraClassBinding<GrabbableCreature>::klass)
        .Field("touch", &GrabbableCreature::touch)
        .Field("animator", &GrabbableCreature::animator)
        .Field("fader", &GrabbableCreature::fader)
        .Field("bones", &GrabbableCreature::bones);
}
} // namespace Game
