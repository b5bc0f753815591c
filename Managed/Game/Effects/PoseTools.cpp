/*
 * Captures character poses and drives blend shapes from transforms. PoseLibrary walks its records
 * and has each PoseEntry store its source's pose in the space of the target's parent; the two
 * lookups then find records by id. BlendShapeMirror is independent of that: pairs are added
 * through AddPair or AddSingle, and Apply pushes the drivers' scales to the meshes of each pair.
 */
#include "Managed/Game/Effects/PoseTools.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;

// ---- PoseLibrary --------------------------------------------------------------------

void PoseEntry::Capture()
{
    Transform* from = Required(source);
    // The pose is stored in the parent's space, so the target must have a parent; a root transform
    // cannot be captured.
    Transform* parent = Required(Required(target)->get_parent());
    // The result is the local position that would put the target where the source is. With an
    // unrotated parent at (1, 0, 0) and a source at (3, 0, 0) it is (2, 0, 0), or (1, 0, 0) if the
    // parent is scaled by 2.
    capturedPosition = parent->InverseTransformPoint(from->get_position());
    // Takes the parent's turn out of the source's: a parent turned 90 degrees about y and a source
    // turned 120 leave 30. The inverse has to stand on the left, as rotations do not commute.
    // Scale is not captured.
    capturedRotation = Quaternion::Inverse(parent->get_rotation()) * from->get_rotation();
}

// Overwrites what an earlier capture stored. A missing list, here or in a record, raises, and
// records before it have been captured by then.
void PoseLibrary::CaptureAll()
{
    if (!poses)
        RaiseNullReference();
    for (int32_t i = 0; i < poses.Count(); ++i)
    {
        PoseRecord* record = Required(poses.At(i));
        if (!record->entries)
            RaiseNullReference();
        for (int32_t j = 0; j < record->entries.Count(); ++j)
            Required(record->entries.At(j))->Capture();
    }
}

// Null entries are skipped. With duplicate ids the first in the list wins, and an unknown id gives
// null.
PoseRecord* PoseLibrary::FindPose(int32_t id)
{
    for (int32_t i = 0; i < poses.Count(); ++i)
        if (PoseRecord* r = poses.At(i); r && r->id == id)
            return r;
    return nullptr;
}

// Searches the second list by the same rules; ids in the two lists are independent, so the same
// number may stand in both.
PoseTag* PoseLibrary::FindOtherPose(int32_t id)
{
    for (int32_t i = 0; i < others.Count(); ++i)
        if (PoseTag* r = others.At(i); r && r->id == id)
            return r;
    return nullptr;
}

// ---- BlendShapeMirror ---------------------------------------------------------------

void BlendShapeMirror::Ctor() { pairs = xentra_list_new_of<BlendShapePair*>(); }

void BlendShapeMirror::AddPair(XentraArrayRef<Transform*> drivers, XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> targets)
{
    BlendShapePair* pair = xentra_new<BlendShapePair>();
    if (!pair)
        xentra_raise_out_of_memory();
    pair->drivers = drivers;
    pair->targets = targets;
    if (!pairs)
        RaiseNullReference();
    pairs.Add(pair);
}

// Wraps both in arrays of one. Since a driver's place in its array picks the blend shape, a driver
// added this way drives shape 0. Two such calls for one mesh both write shape 0, and the later
// pair wins.
void BlendShapeMirror::AddSingle(Transform* driver, VelmoEngine::SkinnedMeshRenderer* target)
{
    XentraArrayRef<Transform*> drivers{xentra_array_new(XentraClassBinding<Transform>::klass, 1)};
    XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> targets{xentra_array_new(XentraClassBinding<VelmoEngine::SkinnedMeshRenderer>::klass, 1)};
    drivers.At(0) = driver;
    targets.At(0) = target;
    AddPair(drivers, targets);
}

void BlendShapeMirror::Apply()
{
    if (!pairs)
        RaiseNullReference();
    for (int32_t i = 0; i < pairs.Count(); ++i)
    {
        BlendShapePair* pair = Required(pairs.At(i));
        if (!pair->drivers || !pair->targets)
            RaiseNullReference();
        for (int32_t j = 0; j < static_cast<int32_t>(pair->drivers.Length()); ++j)
        {
            // Local x scale 0.35 gives weight 35. There is no clamp, so a scale of 1.2 gives 120.
            const float weight = Required(pair->drivers.At(j))->get_localScale().x * 100.0f;
            // The driver's index j is used as the shape index on each target, so the drivers must
            // be listed in the order of the meshes' blend shapes, and every mesh in the pair
            // shares that order.
            for (int32_t k = 0; k < static_cast<int32_t>(pair->targets.Length()); ++k)
                Required(pair->targets.At(k))->SetBlendShapeWeight(j, weight);
        }
    }
}

void RegisterPoseToolClasses(XentraImage* image)
{
    const uint16_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<PoseEntry, XentraObject>(image, "", "PoseEntry", record)
        .Field("source", &PoseEntry::source)
        .Field("target", &PoseEntry::target)
        .Field("capturedPosition", &PoseEntry::capturedPosition)
        .Field("capturedRotation", &PoseEntry::capturedRotation)
        .Method("Capture", &PoseEntry::Capture);
    XentraClassBuilder<PoseRecord, XentraObject>(image, "", "PoseRecord", record)
        .Field("id", &PoseRecord::id)
        .Field("entries", &PoseRecord::entries);
    XentraClassBuilder<PoseTag, XentraObject>(image, "", "PoseTag", record).Field("id", &PoseTag::id);
    XentraClassBuilder<PoseMarker, XentraObject>(image, "", "PoseMarker", record)
        .Constructor(&PoseMarker::Ctor)
        .Field("value", &PoseMarker::value);
    // A plain serializable object and not a behaviour, so no engine message reaches it: its owner
    // has to call CaptureAll.
    XentraClassBuilder<PoseLibrary, XentraObject>(image, "", "PoseLibrary", record)
        .Field("poses", &PoseLibrary::poses)
        .Field("others", &PoseLibrary::others)
        .Method("CaptureAll", &PoseLibrary::CaptureAll)
        .Method("FindPose", &PoseLibrary::FindPose)
        .Method("FindOtherPose", &PoseLibrary::FindOtherPose);
    XentraClassBuilder<BlendShapePair, XentraObject>(image, "", "BlendShapePair", record)
        .Field("drivers", &BlendShapePair::drivers)
        .Field("targets", &BlendShapePair::targets);
    // LateUpdate runs after the animation of the frame, so Apply reads the scales the animation
    // has just set. The public name lets callers apply them at other times.
    XentraClassBuilder<BlendShapeMirror, VelmoEngine::MonoBehaviour>(image, "", "BlendShapeMirror")
        .Constructor(&BlendShapeMirror::Ctor)
        .Field("pairs", &BlendShapeMirror::pairs)
        .Method("AddPair", &BlendShapeMirror::AddPair)
        .Method("AddSingle", &BlendShapeMirror::AddSingle)
        .Method("LateUpdate", &BlendShapeMirror::Apply, kXentraMethodPrivate)
        .Method("Apply", &BlendShapeMirror::Apply);
}
} // namespace Game
