#include "Managed/Game/MixingRoom/MixCreature.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Helpers/ChildSearch.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

Transform* CreatureAnchorModule::GetAnchor(int32_t kind)
{
    if (kind == kExtraAnchorKind)
        return extraAnchor;
    return Transform::Of(Required(owner));
}

void CreaturePoseModule::Ctor()
{
    pulseTime = -1.0f;
    offsets = NewList<TransformOffsetAccumulator*>();
}

void CreaturePoseModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    pulseDuration = CurveGetEndTime(pulseCurve);
    if (!offsets)
        offsets = NewList<TransformOffsetAccumulator*>();
}

TransformOffsetAccumulator* CreaturePoseModule::GetOffset(Transform* transform)
{
    for (int32_t i = 0; i < offsets.Count(); ++i)
        if (Object::op_Equality(offsets.At(i)->target, transform))
            return offsets.At(i);
    TransformOffsetAccumulator* entry = xentra_new<TransformOffsetAccumulator>();
    if (!entry)
        xentra_raise_out_of_memory();
    entry->Capture(transform);
    ListAdd(offsets, entry);
    return entry;
}

void CreaturePoseModule::ResetOffsets()
{
    for (int32_t i = 0; i < offsets.Count(); ++i)
        offsets.At(i)->Restore();
    ListClear(offsets);
}

void CreaturePoseModule::SetPartScale(Transform* transform, Vector3 scale)
{
    TransformOffsetAccumulator* entry = GetOffset(transform);
    // Identity, not the all-zero quaternion: a part shown by scale keeps its
    // rotation (a zero quaternion would blend the rotation into nothing).
    entry->AddOffsets(Vector3{}, Quaternion::get_identity(), scale);
    entry->additiveScale = true;
    transform->set_localScale(scale);
    pulseTime = 0.0f;
}

void CreaturePoseModule::ApplyPoseLayer(PoseLayer* layer)
{
    Required(layer);
    Transform* root = Transform::Of(Required(owner));
    for (uint32_t i = 0; layer->offsets && i < layer->offsets.Length(); ++i)
    {
        BoneOffset* b = Required(layer->offsets.At(static_cast<int32_t>(i)));
        XentraListRef<Transform*> bones = FindChildrenByName(root, b->boneName);
        const Vector3 scale = b->scale.get_magnitude() == 0.0f ? Vector3{1.0f, 1.0f, 1.0f} : b->scale;
        const Quaternion rotation = Quaternion::EulerVector(b->eulerAngles);
        for (int32_t k = 0; k < bones.Count(); ++k)
            GetOffset(bones.At(k))->AddOffsets(b->position, rotation, scale);
    }
    pulseTime = 0.0f;
}

void CreaturePoseModule::UpdatePulse()
{
    if (pulseTime < 0.0f)
        return;
    pulseTime += VelmoEngine::Time::get_deltaTime();
    const float w = CurveEvaluate(pulseCurve, pulseTime);
    // A pulse without length is at its end at once.
    const float normalised = pulseDuration > 0.0f ? pulseTime / pulseDuration : 1.0f;
    const VelmoEngine::Vector2 s = Required(pulseScale)->Evaluate(normalised, 1.0f);
    for (int32_t i = 0; i < offsets.Count(); ++i)
        offsets.At(i)->Apply(w, Vector3{s.x, s.y, s.x});
    if (pulseTime > pulseDuration)
        pulseTime = -1.0f;
}

void CreatureShapeModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    bakers = VelmoEngine::Generic::GetComponentsInChildren<MeshBaker>(Required(owner)->get_gameObject());
}

void CreatureShapeModule::SetBlendShape(int32_t index)
{
    for (uint32_t i = 0; bakers && i < bakers.Length(); ++i)
        bakers.At(static_cast<int32_t>(i))->blendShapeIndex = index;
}

void CreatureShapeModule::ApplyShapeLayer(ShapeLayer* layer, SeededRandom* random)
{
    Required(layer);
    // The blend weight draws first, then the variant: one seed, one pair.
    const float w = layer->blendWeight ? ValueSource::Evaluate(layer->blendWeight, random, layer->weight) : 0.0f;
    const int32_t v = layer->variantIndex ? VelmoEngine::Mathf::RoundToInt(ValueSource::Evaluate(layer->variantIndex, random, layer->weight)) : 0;
    for (uint32_t i = 0; bakers && i < bakers.Length(); ++i)
    {
        MeshBaker* baker = bakers.At(static_cast<int32_t>(i));
        const int32_t count = baker->variants ? baker->variants.Count() : 0;
        baker->weight = w;
        baker->variantIndex = v < 0 ? 0 : (v > count ? count : v);
        baker->Rebuild();
    }
}

void MixCreature::AddModules()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(anchors);
    GetOrAddModule(pose);
    GetOrAddModule(shape);
}

void MixCreature::CacheLookTarget()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    lookTarget = root ? root->mainCamera : nullptr;
}

void MixCreature::FaceLookTarget()
{
    if (!Object::op_Implicit(lookTarget))
        return;
    Transform* self = Transform::Of(this);
    Vector3 d = Transform::Of(lookTarget)->get_position() - self->get_position();
    d.y = 0.0f;
    self->set_rotation(Quaternion::LookRotation(d, Vector3::get_up()));
}

void RegisterMixCreatureClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    OwnerComponentModule<MixCreature>::RegisterClass(image, "OwnerComponentModule`1<MixCreature>");
    XentraClassBuilder<CreatureAnchorModule, OwnerComponentModule<MixCreature> >(image, "", "CreatureAnchorModule", serializable)
        .Field("extraAnchor", &CreatureAnchorModule::extraAnchor)
        .Method("OnAttachHook", &CreatureAnchorModule::OnAttachHook, slot)
        .Method("GetAnchor", &CreatureAnchorModule::GetAnchor);
    XentraClassBuilder<CreaturePoseModule, OwnerComponentModule<MixCreature> >(image, "", "CreaturePoseModule", serializable)
        .Field("pulseCurve", &CreaturePoseModule::pulseCurve)
        .Field("pulseScale", &CreaturePoseModule::pulseScale)
        .Field("seed", &CreaturePoseModule::seed, runtime)
        .Field("pulseTime", &CreaturePoseModule::pulseTime, runtime)
        .Field("pulseDuration", &CreaturePoseModule::pulseDuration, runtime)
        .Field("offsets", &CreaturePoseModule::offsets, runtime)
        .Constructor(&CreaturePoseModule::Ctor)
        .Method("OnAttachHook", &CreaturePoseModule::OnAttachHook, slot)
        .Method("OnBeginHook", &CreaturePoseModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &CreaturePoseModule::OnUpdateHook, slot)
        .Method("GetOffset", &CreaturePoseModule::GetOffset)
        .Method("ResetOffsets", &CreaturePoseModule::ResetOffsets)
        .Method("SetPartScale", &CreaturePoseModule::SetPartScale)
        .Method("ApplyPoseLayer", &CreaturePoseModule::ApplyPoseLayer)
        .Method("UpdatePulse", &CreaturePoseModule::UpdatePulse);
    XentraClassBuilder<CreatureShapeModule, OwnerComponentModule<MixCreature> >(image, "", "CreatureShapeModule", serializable)
        .Field("bakers", &CreatureShapeModule::bakers, runtime)
        .Method("OnAttachHook", &CreatureShapeModule::OnAttachHook, slot)
        .Method("OnBeginHook", &CreatureShapeModule::OnBeginHook, slot)
        .Method("SetBlendShape", &CreatureShapeModule::SetBlendShape)
        .Method("ApplyShapeLayer", &CreatureShapeModule::ApplyShapeLayer);
    XentraClassBuilder<MixCreature, ModularBehaviour>(image, "", "MixCreature")
        .Field("anchors", &MixCreature::anchors)
        .Field("pose", &MixCreature::pose)
        .Field("shape", &MixCreature::shape)
        .Field("lookTarget", &MixCreature::lookTarget, runtime)
        .Method("OnInitHook", &MixCreature::OnInitHook, slot)
        .Method("OnBeginHook", &MixCreature::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &MixCreature::OnUpdate2Hook, slot)
        .Method("AddModules", &MixCreature::AddModules)
        .Method("CacheLookTarget", &MixCreature::CacheLookTarget)
        .Method("FaceLookTarget", &MixCreature::FaceLookTarget);
}
} // namespace Game
