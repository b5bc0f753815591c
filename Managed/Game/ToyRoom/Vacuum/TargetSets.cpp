/*
 * Chooses target entries from numbered groups and ties a puppet's bones to a toy. A request goes
 * through GetEntry, which finds the group by id and lets its Pick choose, either the first free
 * entry or a weighted random one. Picking only reads the taken flag, so the caller has to set it
 * for the next request to move on. PuppetBinding is separate from the groups: Bind records the toy
 * and builds one link per template bone.
 */
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

TargetEntry* TargetGroup::Pick(bool preferUntaken)
{
    // Untaken entries are handed out in array order and their weights play no part. When all are
    // taken, the weighted draw below runs over the whole group, so a taken entry can come back.
    if (preferUntaken)
        for (uint32_t i = 0; i < entries.Length(); ++i)
            if (!Required(entries.At(static_cast<int32_t>(i)))->taken)
                return entries.At(static_cast<int32_t>(i));
    float total = 0.0f;
    for (uint32_t i = 0; i < entries.Length(); ++i)
        total += Required(entries.At(static_cast<int32_t>(i)))->weight;
    // Each weight is a stretch of the range from 0 to the total, and the draw lands in one of
    // them. With weights 1 and 3 and a draw of 2.5, the first entry leaves 1.5 and the second
    // brings it to -1.5, so the second is chosen.
    float r = VelmoEngine::Random::Range(0.0f, total);
    for (uint32_t i = 0; i < entries.Length(); ++i)
    {
        r -= entries.At(static_cast<int32_t>(i))->weight;
        // The comparison is strict so that an entry of weight 0 is not chosen here, even on a draw
        // of exactly 0. If nothing goes below zero, because all weights are 0 or the draw equals
        // the total, the even pick after the loop decides.
        if (r < 0.0f)
            return entries.At(static_cast<int32_t>(i));
    }
    // An empty group has no entry: the index error.
    return entries.At(VelmoEngine::Random::RandomRangeInt(0, static_cast<int32_t>(entries.Length())));
}

TargetEntry* WeightedTargetSets::GetEntry(int32_t groupId, bool preferUntaken)
{
    for (uint32_t i = 0; i < groups.Length(); ++i)
    {
        TargetGroup* group = Required(groups.At(static_cast<int32_t>(i)));
        // The first group with the id wins, so a later group with the same id is not reached. An
        // unknown id gives null, which callers must expect.
        if (group->groupId == groupId)
            return group->Pick(preferUntaken);
    }
    return nullptr;
}

void WeightedTargetSets::DrawTargets()
{
    const VelmoEngine::Color white{1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t g = 0; g < groups.Length(); ++g)
    {
        TargetGroup* group = groups.At(static_cast<int32_t>(g));
        for (uint32_t i = 0; group && i < group->entries.Length(); ++i)
        {
            TargetEntry* e = group->entries.At(static_cast<int32_t>(i));
            // Drawing passes over empty slots and entries without an anchor, so half-filled sets
            // can still be shown.
            if (!e || !Object::op_Implicit(e->anchor))
                continue;
            const Vector3 p = e->anchor->get_position();
            // The offset is added along the world axes; the anchor's rotation and scale do not
            // affect it. Each end gets an upward ray of length 1, which keeps the spot visible
            // even when the offset is zero.
            const Vector3 q = p + e->offset;
            VelmoEngine::Debug::DrawLine(p, q, white, 0.0f, true);
            VelmoEngine::Debug::DrawRay(p, Vector3{0.0f, 1.0f, 0.0f}, white, 0.0f, true);
            VelmoEngine::Debug::DrawRay(q, Vector3{0.0f, 1.0f, 0.0f}, white, 0.0f, true);
        }
    }
}

void PuppetBinding::Bind(VelmoEngine::Component* toy)
{
    boundToy = Required(toy);
    // The class is looked up by its registered name in this class's own image, so the string must
    // match the name Toy is registered under. If the class is not found, the part stays null and
    // binding goes on.
    XentraClass* partClass = xentra_class_from_name(XentraClassBinding<PuppetBinding>::klass->GetImage(), "", "Toy");
    boundToyPart = partClass ? toy->GetComponent(xentra_class_get_type_object(partClass)) : nullptr;
    const Vector3 p = VelmoEngine::Transform::Of(toy)->get_position();
    // Only x and y are kept; depth is dropped.
    boundPosition = {p.x, p.y};
    const uint32_t n = templateBones.Length();
    // Every Bind replaces the whole link array, so links from an earlier toy do not carry over.
    // With no template bones the array is empty and searchRoot is not touched.
    links.array = xentra_array_new(XentraClassBinding<PuppetBoneLink>::klass, n);
    if (!links)
        xentra_raise_out_of_memory();
    for (uint32_t i = 0; i < n; ++i)
    {
        PuppetBoneLink* link = xentra_new<PuppetBoneLink>();
        if (!link)
            xentra_raise_out_of_memory();
        Object* bone = Required(templateBones.At(static_cast<int32_t>(i)));
        // Bones are paired by name, so the hierarchy under searchRoot has to use the template's
        // bone names.
        link->bone = TransformFindDescendantByName(Required(searchRoot), bone->get_name(), false);
        link->templateBone = bone;
        // Previous means the preceding array slot, not the transform parent, so the order of
        // templateBones matters. For bones A, B, C the links hold null, A and B.
        link->previousTemplate = i > 0 ? templateBones.At(static_cast<int32_t>(i - 1)) : nullptr;
        links.At(static_cast<int32_t>(i)) = link;
    }
}

void RegisterTargetSetClasses(XentraImage* image)
{
    // Marks what Bind and later run-time steps fill in, as opposed to the authored fields that are
    // serialized.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<TargetEntry, XentraObject>(image, "", "TargetEntry", record)
        .Field("anchor", &TargetEntry::anchor)
        .Field("kind", &TargetEntry::kind)
        .Field("spotFlags", &TargetEntry::spotFlags)
        .Field("spotDelay", &TargetEntry::spotDelay)
        .Field("taken", &TargetEntry::taken)
        .Field("pathCurve", &TargetEntry::pathCurve)
        .Field("offset", &TargetEntry::offset)
        .Field("scale", &TargetEntry::scale)
        .Field("endOffset", &TargetEntry::endOffset)
        .Field("weight", &TargetEntry::weight)
        .Constructor(&TargetEntry::Ctor);
    XentraClassBuilder<TargetGroup, XentraObject>(image, "", "TargetGroup", record)
        .Field("groupId", &TargetGroup::groupId)
        .Field("entries", &TargetGroup::entries)
        .Method("Pick", &TargetGroup::Pick);
    // DrawTargets is registered as OnDrawGizmos, the name the engine calls it by; changing that
    // string would stop the drawing.
    XentraClassBuilder<WeightedTargetSets, ModularBehaviour>(image, "", "WeightedTargetSets")
        .Field("groups", &WeightedTargetSets::groups)
        .Method("GetEntry", &WeightedTargetSets::GetEntry)
        .Method("OnUpdateHook", &WeightedTargetSets::OnUpdateHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnDrawGizmos", &WeightedTargetSets::DrawTargets, kXentraMethodPrivate);
    // The registered name "template" is a C++ keyword, which is why the member behind it is called
    // templateBone.
    XentraClassBuilder<PuppetBoneLink, XentraObject>(image, "", "PuppetBoneLink", record)
        .Field("bone", &PuppetBoneLink::bone, state)
        .Field("template", &PuppetBoneLink::templateBone, state)
        .Field("previousTemplate", &PuppetBoneLink::previousTemplate, state)
        .Field("savedPosition", &PuppetBoneLink::savedPosition, state)
        .Field("savedRotation", &PuppetBoneLink::savedRotation, state);
    XentraClassBuilder<PuppetBinding, XentraObject>(image, "", "PuppetBinding", record)
        .Field("searchRoot", &PuppetBinding::searchRoot)
        .Field("templateBones", &PuppetBinding::templateBones)
        .Field("puppetId", &PuppetBinding::puppetId)
        .Field("boundToy", &PuppetBinding::boundToy, state)
        .Field("boundToyPart", &PuppetBinding::boundToyPart, state)
        .Field("weight", &PuppetBinding::weight, state)
        .Field("stillTimer", &PuppetBinding::stillTimer, state)
        .Field("boundPosition", &PuppetBinding::boundPosition, state)
        .Field("links", &PuppetBinding::links, state)
        .Field("animated", &PuppetBinding::animated, state)
        .Field("wasDynamic", &PuppetBinding::wasDynamic, state)
        .Method("Bind", &PuppetBinding::Bind);
    XentraClassBuilder<TuningAsset, VelmoEngine::ScriptableObject>(image, "", "TuningAsset")
        .Field("reference", &TuningAsset::reference)
        .Field("count", &TuningAsset::count)
        .Field("scale", &TuningAsset::scale)
        .Field("delay", &TuningAsset::delay)
        .Field("range", &TuningAsset::range)
        .Constructor(&TuningAsset::Ctor);
}
} // namespace Game
