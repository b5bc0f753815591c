/*
 * Tints the shared colour property of private material copies, so a flash never alters the
 * materials the renderers came with. ColorGroupSet::SetGroupColor starts a flash by handing the
 * colour to SetColor, which only stores it and rewinds the clock; the update hook then computes
 * each frame's colour and pushes it through one reusable delegate to the copies. Setup has to run
 * before the first flash frame, because it makes the copies, the closure and the delegate that
 * UpdateFlash uses.
 */
#include "Managed/Game/MixingRoom/ColorGroups.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/ChildSearch.h"
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Material;
using VelmoEngine::Object;
using VelmoEngine::Renderer;

// Target of applyAction. The delegate passes only the material, so the colour and the property id
// travel through the closure, which UpdateFlash refills before each walk.
void ColorApplyClosure::Apply(Material* material) { Required(material)->SetColorID(module->propertyId, colour); }

void ColorGroupModule::OnAttachHook()
{
    // Attached again on every GetOrAddModule: set up once.
    if (!isSetUp)
        Setup();
}

// Swaps each renderer's shared material for a copy held by instances, then prepares what a flash
// needs. A second run would take the copies as sources and read the start colour from them, hence
// the isSetUp guard in the caller.
void ColorGroupModule::Setup()
{
    isSetUp = true;
    propertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Mix::kColorProperty));
    instances = MaterialInstanceSet::New();
    for (uint32_t i = 0; i < renderers.Length(); ++i)
    {
        Renderer* renderer = renderers.At(static_cast<int32_t>(i));
        // An empty slot is passed over; CollectGroups keeps one slot for every matching child,
        // whether or not a renderer was found on it.
        if (!Object::op_Implicit(renderer))
            continue;
        Material* copy = instances->GetInstance(renderer->get_sharedMaterial());
        // The first slot alone supplies the base colour, and the whole group flashes from it.
        if (i == 0)
            startColour = Required(copy)->GetColorID(propertyId);
        renderer->set_material(copy);
    }
    // The end time is read once here, so a curve replaced after set-up would still stop at the old
    // end.
    flashEnd = CurveGetEndTime(flashCurve);
    closure = xentra_new<ColorApplyClosure>();
    if (!closure)
        xentra_raise_out_of_memory();
    // The back pointer must be in place before a flash, since Apply reads propertyId through it.
    closure->module = this;
    applyAction = static_cast<MaterialAction*>(NewDelegate(XentraClassBinding<MaterialAction>::klass, closure, "Apply", 1));
}

// Starts a flash, or restarts a running one from time zero with the new colour. The base stays
// startColour, not the colour now on screen, so repeated calls do not add up.
void ColorGroupModule::SetColor(Color c)
{
    flashColour = c;
    flashTime = 0.0f;
}

void ColorGroupModule::UpdateFlash()
{
    // A negative time means no flash is running; it is both the initial value and the value
    // written at the end.
    if (flashTime < 0.0f)
        return;
    flashTime += VelmoEngine::Time::get_deltaTime();
    const float w = CurveEvaluate(flashCurve, flashTime);
    // With a start red of 0.2, a flash red of 0.5 and a weight of 0.4, the red written is 0.2 +
    // 0.4 * 0.5 = 0.4. Nothing here clamps the sum.
    Color c{startColour.r + w * flashColour.r, startColour.g + w * flashColour.g, startColour.b + w * flashColour.b, startColour.a};
    // Tested after the colour is computed, so the frame that passes the end is still applied. With
    // an end of 0.5 and a time of 0.51, the curve's value at 0.51 is written, and the next update
    // returns early.
    if (flashTime > flashEnd)
        flashTime = -1.0f;
    // The colour has to be stored before the walk, because Apply reads it from the closure for
    // each material.
    closure->colour = c;
    Required(instances)->ForEachInstance(applyAction);
}

void ColorGroupModule::ReleaseMaterials()
{
    // Null when teardown comes without a set-up, in which case there are no copies to release.
    if (instances)
        instances->Clear();
}

void ColorGroupSet::CollectGroups()
{
    ModularBehaviour::OnInitHook();
    if (VelmoEngine::Application::get_isPlaying())
    {
        // In play the renderers arrays are used as they were saved. Adding a module leads to its
        // OnAttachHook and so to Setup.
        for (uint32_t i = 0; i < groups.Length(); ++i)
            GetOrAddModule(groups.At(static_cast<int32_t>(i)));
        return;
    }
    XentraString* childName = xentra_string_new(Mix::kColorGroupChild);
    for (uint32_t i = 0; i < groups.Length(); ++i)
    {
        ColorGroupModule* group = Required(groups.At(static_cast<int32_t>(i)));
        VelmoEngine::GameObject* root = Required(VelmoEngine::GameObject::Find(group->groupObjectName));
        XentraListRef<VelmoEngine::Transform*> parts = FindChildrenByName(VelmoEngine::Transform::Of(root->get_transform()), childName);
        XentraArrayRef<Renderer*> found = NewArray<Renderer*>(parts.Count());
        // Slot k belongs to part k, so the array keeps the order of the children found, and slot 0
        // later decides the start colour.
        for (int32_t k = 0; k < parts.Count(); ++k)
            found.At(k) = VelmoEngine::Generic::GetComponent<Renderer>(static_cast<VelmoEngine::Component*>(parts.At(k)->get_gameObject()->get_transform()));
        group->renderers = found;
    }
}

// Goes on after a match, so several groups may share one key and flash together. An unknown key
// changes nothing.
void ColorGroupSet::SetGroupColor(int32_t key, Color colour)
{
    for (uint32_t i = 0; i < groups.Length(); ++i)
    {
        ColorGroupModule* group = groups.At(static_cast<int32_t>(i));
        if (group && group->groupKey == key)
            group->SetColor(colour);
    }
}

void RegisterColorGroupClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The method name registered here has to stay equal to the one Setup gives to NewDelegate.
    XentraClassBuilder<ColorApplyClosure, XentraObject>(image, "", "ColorApplyClosure")
        .Field("colour", &ColorApplyClosure::colour)
        .Field("module", &ColorApplyClosure::module)
        .Method("Apply", &ColorApplyClosure::Apply);
    // The fields without the runtime flag are the ones set up while editing. The others are
    // rebuilt by Setup or during a flash and must not be saved.
    XentraClassBuilder<ColorGroupModule, BehaviourModule>(image, "", "ColorGroupModule", serializable)
        .Field("groupKey", &ColorGroupModule::groupKey)
        .Field("groupObjectName", &ColorGroupModule::groupObjectName)
        .Field("renderers", &ColorGroupModule::renderers)
        .Field("flashCurve", &ColorGroupModule::flashCurve)
        .Field("instances", &ColorGroupModule::instances, runtime)
        .Field("startColour", &ColorGroupModule::startColour, runtime)
        .Field("flashColour", &ColorGroupModule::flashColour, runtime)
        .Field("propertyId", &ColorGroupModule::propertyId, runtime)
        .Field("flashTime", &ColorGroupModule::flashTime, runtime)
        .Field("flashEnd", &ColorGroupModule::flashEnd, runtime)
        .Field("closure", &ColorGroupModule::closure, runtime)
        .Field("applyAction", &ColorGroupModule::applyAction, runtime)
        .Field("isSetUp", &ColorGroupModule::isSetUp, runtime)
        .Method("OnAttachHook", &ColorGroupModule::OnAttachHook, slot)
        .Method("OnUpdateHook", &ColorGroupModule::OnUpdateHook, slot)
        .Method("OnTeardownHook", &ColorGroupModule::OnTeardownHook, slot)
        .Method("Setup", &ColorGroupModule::Setup)
        .Method("SetColor", &ColorGroupModule::SetColor)
        .Method("UpdateFlash", &ColorGroupModule::UpdateFlash)
        .Method("ReleaseMaterials", &ColorGroupModule::ReleaseMaterials);
    XentraClassBuilder<ColorGroupSet, ModularBehaviour>(image, "", "ColorGroupSet")
        .Field("groups", &ColorGroupSet::groups)
        .Method("OnInitHook", &ColorGroupSet::OnInitHook, slot)
        .Method("CollectGroups", &ColorGroupSet::CollectGroups)
        .Method("SetGroupColor", &ColorGroupSet::SetGroupColor);
}
} // namespace Game
