/*
 * Carries a float level from a component into a material property, and registers the small classes
 * around that job. MaterialLevelDriver's Setup runs as Start and stores the material and property
 * id that Apply, run as Update, needs. Apply gets the level through LevelOf, which tries a direct
 * call, then a typed call from a table keyed by class, then reflection. The two New functions
 * build inspector attributes for use in field registrations.
 */
#include "Managed/Game/Shared/SmallBehaviours.h"

#include <vector>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TypedCalls.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/Game/Touch/TouchSlideMover.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// The table is built on first use, so a call can be registered however early, even during another
// file's static initialisation.
TypedCallTable<LevelSourceCall>& LevelSourceCalls()
{
    static TypedCallTable<LevelSourceCall> table;
    return table;
}
} // namespace

void SetLevelSourceCall(XentraClass* const* sourceClass, LevelSourceCall call) { LevelSourceCalls().Set(sourceClass, call); }

LevelSourceCall LevelSourceCallOf(const XentraClass* declaringClass) { return LevelSourceCalls().Of(declaringClass); }

// The source is typed as a plain MonoBehaviour, so it need not derive from LevelSource in C++: a
// GetLevel method without parameters, found by name, is enough.
float LevelOf(VelmoEngine::MonoBehaviour* source)
{
    if (!Object::op_Implicit(source))
        RaiseNullReference();
    // The corridor's slide mover answers directly: the reflected call boxes
    // its answer, an allocation every frame.
    if (xentra_object_isinst(source, XentraClassBinding<TouchSlideMover>::klass))
        return static_cast<TouchSlideMover*>(source)->GetLevel();
    const XentraMethod* getter = FindMethodInHierarchy(source->GetClass(), "GetLevel", 0);
    if (!getter)
        RaiseNullReference();
    // The key is the class that declares the getter, not the source's own class. A subclass that
    // merely inherits GetLevel therefore still gets its base's typed call.
    if (LevelSourceCall typed = LevelSourceCallOf(getter->GetClass()))
        return typed(source);
    // An exception thrown by the getter comes back through this variable, so it is tested before
    // the result is used and raised again for LevelOf's caller.
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(getter, source, nullptr, &raised);
    if (raised)
        xentra_raise_exception(raised);
    if (!boxed)
        RaiseNullReference();
    // The lookup matched only a name and a parameter count, so the getter must return a float: the
    // boxed bytes are read as one, without conversion.
    return *static_cast<float*>(xentra_object_unbox(boxed));
}

void MaterialLevelDriver::Ctor()
{
    propertyName = xentra_string_new(Names::kLevelProperty);
    multiplier = 1.0f;
}

void MaterialLevelDriver::Setup()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(renderer))
        RaiseNullReference();
    material = renderer->get_material();
    // The name is resolved once. A later change to propertyName has no effect on Apply until Setup
    // runs again.
    propertyId = VelmoEngine::Shader::PropertyToID(propertyName);
}

void MaterialLevelDriver::Apply()
{
    // Setup must have stored the material first; without one this raises a null reference instead
    // of skipping the frame.
    if (!Object::op_Implicit(material))
        RaiseNullReference();
    // Nothing is clamped here: a level of 0.5 with a multiplier of 3 writes 1.5.
    material->SetFloatID(propertyId, LevelOf(levelSource) * multiplier);
}

void EditorSizeMarker::DisableInPlay()
{
    if (VelmoEngine::Application::get_isPlaying())
        set_enabled(false);
}

XentraObject* NewInspectorHeader(const char* text)
{
    // A failed allocation gives null just as an unregistered class does, so callers have one case
    // to handle.
    XentraClass* klass = XentraClassOf<::InspectorHeaderAttribute>::Get();
    auto* header = klass ? static_cast<::InspectorHeaderAttribute*>(xentra_object_new(klass)) : nullptr;
    if (header)
        header->Construct(xentra_string_new(text));
    return header;
}

XentraObject* NewValueRange(float minimum, float maximum)
{
    XentraClass* klass = XentraClassOf<ValueRangeAttribute>::Get();
    auto* range = klass ? static_cast<ValueRangeAttribute*>(xentra_object_new(klass)) : nullptr;
    // Both constructors store their bounds as floats, so isFloat alone tells an integer range from
    // a float one. ConstructFloat sets it.
    if (range)
        range->ConstructFloat(minimum, maximum);
    return range;
}

void RegisterSmallBehaviourClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<LevelSource, XentraObject>(image, "", "LevelSource",
                                                  kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("GetLevel", &LevelSource::GetLevel, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    // The engine finds Setup and Apply by the names Start and Update given here, not by their C++
    // names. The material and propertyId are kept out of serialized data because Setup works them
    // out on each run.
    XentraClassBuilder<MaterialLevelDriver, VelmoEngine::MonoBehaviour>(image, "", "MaterialLevelDriver")
        .Constructor(&MaterialLevelDriver::Ctor)
        .Field("levelSource", &MaterialLevelDriver::levelSource)
        .Field("propertyName", &MaterialLevelDriver::propertyName)
        .Field("multiplier", &MaterialLevelDriver::multiplier)
        .Field("material", &MaterialLevelDriver::material, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("propertyId", &MaterialLevelDriver::propertyId, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &MaterialLevelDriver::Setup, kXentraMethodPrivate)
        .Method("Update", &MaterialLevelDriver::Apply, kXentraMethodPrivate);
    XentraClassBuilder<EditorSizeMarker, VelmoEngine::MonoBehaviour>(image, "", "EditorSizeMarker")
        .Constructor(&EditorSizeMarker::Ctor)
        .Field("size", &EditorSizeMarker::size)
        .Method("Start", &EditorSizeMarker::DisableInPlay, kXentraMethodPrivate);
    XentraClassBuilder<PlaceholderBehaviour, VelmoEngine::MonoBehaviour>(image, "", "PlaceholderBehaviour")
        .Field("flag", &PlaceholderBehaviour::flag)
        .Method("get_Flag", &PlaceholderBehaviour::get_Flag);
    XentraClassBuilder<PlainDataAsset, VelmoEngine::ScriptableObject>(image, "", "PlainDataAsset");
    XentraClassBuilder<PlainRecord, XentraObject>(image, "", "PlainRecord", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<ValueRangeAttribute, ::InspectorFieldAttribute>(image, "", "ValueRangeAttribute")
        .Field("range", &ValueRangeAttribute::range, kXentraFieldPublic | kXentraFieldInitOnly)
        .Field("isFloat", &ValueRangeAttribute::isFloat, kXentraFieldPublic | kXentraFieldInitOnly)
        .Method(".ctor", &ValueRangeAttribute::ConstructInt, ctor)
        .Method(".ctor", &ValueRangeAttribute::ConstructFloat, ctor);
}
} // namespace Game
