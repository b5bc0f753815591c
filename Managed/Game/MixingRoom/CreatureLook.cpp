/*
 * Merges one creature look into another, layer by layer and in place, and registers the look
 * classes with the runtime. CreatureLook::Blend passes the other look's five layers and one weight
 * to its own layers, and each layer kind decides which values replace, accumulate or stay. Most
 * kinds skip values the other layer does not set, so the order of blends decides which value wins.
 * The layer blended from is only read; pose offsets are copied before they are scaled.
 */
#include "Managed/Game/MixingRoom/CreatureLook.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

namespace
{
// The other layer as this layer's kind; another kind is the failed
// downcast's null reference.
template<class L>
L* SameKind(LookLayer* other)
{
    // A null layer takes the same exit as a wrong kind, so the cast below is reached only by an
    // object whose class has been checked.
    if (!other || !xentra_object_isinst(other, XentraClassBinding<L>::klass))
        RaiseNullReference();
    return static_cast<L*>(other);
}
} // namespace

void SkinLayer::Blend(LookLayer* layer, float w)
{
    // Only the index source and its weight depend on the other layer's set flag. Material, pattern
    // and masks are merged even when that flag is false.
    SkinLayer* other = SameKind<SkinLayer>(layer);
    if (other->set)
    {
        skinIndex = other->skinIndex;
        set = true;
        weight = w;
    }
    if (Object::op_Implicit(other->skinMaterial))
        skinMaterial = other->skinMaterial;
    if (Object::op_Implicit(other->pattern))
        pattern = other->pattern;
    // Masks only gain bits: blending 4 into 1 gives 5, so a later look cannot take away a shape
    // set or accessory that an earlier one allowed.
    shapeSetMask |= other->shapeSetMask;
    accessoryMask |= other->accessoryMask;
}

BoneOffset* BoneOffset::Copy()
{
    // The copy is a new object, but boneName still refers to the same string.
    BoneOffset* copy = NewObject<BoneOffset>();
    copy->boneName = boneName;
    copy->position = position;
    copy->eulerAngles = eulerAngles;
    copy->scale = scale;
    copy->positionFollowsInverse = positionFollowsInverse;
    return copy;
}

void PoseLayer::Blend(LookLayer* layer, float w)
{
    // Offsets accumulate across blends instead of replacing each other. An unset layer returns
    // before anything is touched, so it also leaves the weight alone.
    PoseLayer* other = SameKind<PoseLayer>(layer);
    if (!other->set)
        return;
    set = true;
    weight = w;
    const int32_t added = other->offsets ? static_cast<int32_t>(other->offsets.Length()) : 0;
    int32_t start = 0;
    // The array has a fixed length, so appending means a larger one: with 2 offsets held and 3
    // added, it gets 5 slots, the old ones go to 0 and 1, and the copies to 2 to 4.
    if (offsets && offsets.Length() > 0)
    {
        start = static_cast<int32_t>(offsets.Length());
        XentraArrayRef<BoneOffset*> grown = NewArray<BoneOffset*>(start + added);
        for (int32_t i = 0; i < start; ++i)
            grown.At(i) = offsets.At(i);
        offsets = grown;
    }
    else
        offsets = NewArray<BoneOffset*>(added);
    for (int32_t i = 0; i < added; ++i)
        offsets.At(start + i) = Required(other->offsets.At(i))->Copy();
    // Without an intensity source the copies keep their authored strength.
    if (!other->intensity)
        return;
    float d = ValueSource::Evaluate(other->intensity, nullptr, w);
    // An intensity of exactly 0 counts as full strength.
    if (d == 0.0f)
        d = 1.0f;
    // Only the offsets appended by this call are scaled; earlier ones were scaled by their own
    // blend. With d = 0.25 a scale is multiplied by 0.25, and a position by 0.25, or by 0.75 when
    // it follows the inverse. Euler angles stay as authored, and an all-zero scale stays zero and
    // so keeps its special meaning.
    const float e = 1.0f - d;
    for (int32_t i = start; i < start + added; ++i)
    {
        BoneOffset* b = offsets.At(i);
        b->scale = b->scale * d;
        b->position = b->position * (b->positionFollowsInverse ? e : d);
    }
}

void ShapeLayer::Blend(LookLayer* layer, float w)
{
    // A set layer replaces both sources together, even with null ones. The sources are shared, not
    // evaluated here; the weight is stored beside them.
    ShapeLayer* other = SameKind<ShapeLayer>(layer);
    if (!other->set)
        return;
    set = true;
    blendWeight = other->blendWeight;
    variantIndex = other->variantIndex;
    weight = w;
}

void ReactionLayer::Blend(LookLayer* layer, float)
{
    // The weight plays no part here. Key 0, the field's default, counts as a value and overwrites;
    // only -1 leaves the present key.
    ReactionLayer* other = SameKind<ReactionLayer>(layer);
    if (other->reactionKey != -1)
        reactionKey = other->reactionKey;
    if (other->moodKey != -1)
        moodKey = other->moodKey;
}

void CreatureLook::Ctor()
{
    // Blend requires all five of these layers, so this must run before a look is blended into.
    skin = NewObject<SkinLayer>();
    pose = NewObject<PoseLayer>();
    spare = NewObject<EmptyLayer>();
    shape = NewObject<ShapeLayer>();
    reaction = NewObject<ReactionLayer>();
}

CreatureLook* CreatureLook::New()
{
    CreatureLook* look = NewObject<CreatureLook>();
    look->Ctor();
    return look;
}

void CreatureLook::Blend(CreatureLook* other, float w)
{
    // The layers do not read each other, so their order here is free. A null layer in the other
    // look raises, except for spare, whose inherited Blend does nothing.
    Required(other);
    Required(skin)->Blend(other->skin, w);
    Required(pose)->Blend(other->pose, w);
    Required(spare)->Blend(other->spare, w);
    Required(shape)->Blend(other->shape, w);
    Required(reaction)->Blend(other->reaction, w);
}

void RegisterCreatureLookClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Each base class is registered ahead of the classes built on it. EmptyLayer lists no Blend
    // because it has none of its own.
    XentraClassBuilder<LookLayer, XentraObject>(image, "", "LookLayer", serializable | kXentraTypeAttrAbstract)
        .Method("Blend", &LookLayer::Blend, slot);
    XentraClassBuilder<SkinLayer, LookLayer>(image, "", "SkinLayer", serializable)
        .Field("set", &SkinLayer::set)
        .Field("skinIndex", &SkinLayer::skinIndex)
        .Field("weight", &SkinLayer::weight)
        .Field("skinMaterial", &SkinLayer::skinMaterial)
        .Field("pattern", &SkinLayer::pattern)
        .Field("shapeSetMask", &SkinLayer::shapeSetMask)
        .Field("accessoryMask", &SkinLayer::accessoryMask)
        .Method("Blend", &SkinLayer::Blend, slot);
    XentraClassBuilder<BoneOffset, XentraObject>(image, "", "BoneOffset", serializable)
        .Field("boneName", &BoneOffset::boneName)
        .Field("position", &BoneOffset::position)
        .Field("eulerAngles", &BoneOffset::eulerAngles)
        .Field("scale", &BoneOffset::scale)
        .Field("positionFollowsInverse", &BoneOffset::positionFollowsInverse)
        .Method("Copy", &BoneOffset::Copy);
    XentraClassBuilder<PoseLayer, LookLayer>(image, "", "PoseLayer", serializable)
        .Field("set", &PoseLayer::set)
        .Field("intensity", &PoseLayer::intensity)
        .Field("weight", &PoseLayer::weight)
        .Field("offsets", &PoseLayer::offsets)
        .Method("Blend", &PoseLayer::Blend, slot);
    XentraClassBuilder<EmptyLayer, LookLayer>(image, "", "EmptyLayer", serializable);
    XentraClassBuilder<ShapeLayer, LookLayer>(image, "", "ShapeLayer", serializable)
        .Field("set", &ShapeLayer::set)
        .Field("weight", &ShapeLayer::weight)
        .Field("blendWeight", &ShapeLayer::blendWeight)
        .Field("variantIndex", &ShapeLayer::variantIndex)
        .Method("Blend", &ShapeLayer::Blend, slot);
    XentraClassBuilder<ReactionLayer, LookLayer>(image, "", "ReactionLayer", serializable)
        .Field("reactionKey", &ReactionLayer::reactionKey)
        .Field("moodKey", &ReactionLayer::moodKey)
        .Method("Blend", &ReactionLayer::Blend, slot);
    XentraClassBuilder<CreatureLook, XentraObject>(image, "", "CreatureLook", serializable)
        .Field("skin", &CreatureLook::skin)
        .Field("pose", &CreatureLook::pose)
        .Field("spare", &CreatureLook::spare)
        .Field("shape", &CreatureLook::shape)
        .Field("reaction", &CreatureLook::reaction)
        .Constructor(&CreatureLook::Ctor)
        .Method("Blend", &CreatureLook::Blend);
}
} // namespace Game
