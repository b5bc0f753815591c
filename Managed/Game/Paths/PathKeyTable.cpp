/*
 * Keeps directions at chosen times along a path and blends between them. A key's direction is
 * either set directly or derived from the path, by aiming at a target or following one of the
 * path's axes, plus an offset. RefreshKeys recomputes the derived directions and Evaluate reads
 * only the stored ones, so a moved target shows up only after a refresh. The setters keep base,
 * offset and result in step, and a path that loops makes the blend wrap from the last key to the
 * first.
 */
#include "Managed/Game/Paths/PathKeyTable.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Vector3;

PathKey* PathKey::New(float time, Vector3 direction)
{
    PathKey* k = xentra_new<PathKey>();
    if (!k)
        xentra_raise_out_of_memory();
    k->time = time;
    k->direction = direction;
    return k;
}

void PathKey::Ctor()
{
    direction = Vector3::forwardVector;
    baseDirection = Vector3::forwardVector;
}

// Returns true only if the direction was recomputed. Keys in other modes, and aiming keys without
// a target, keep the direction they have and need no path.
bool PathKey::Refresh(BezierPath* path)
{
    if (mode == kAimAtTarget && VelmoEngine::Object::op_Implicit(target))
    {
        if (!path)
            RaiseNullReference();
        baseDirection = (target->get_position() - path->SplineGetPoint(time)).get_normalized();
    }
    else if (mode == kPathAxis)
    {
        if (!path)
            RaiseNullReference();
        const Vector3 tangent = path->GetDirection(true, time);
        // Builds a frame around the tangent: for tangent (0,0,1) and up (0,1,0), side is (-1,0,0)
        // and normal is (0,1,0).
        const Vector3 side = Vector3::Cross(tangent, Vector3::upVector).get_normalized();
        const Vector3 normal = Vector3::Cross(side, tangent).get_normalized();
        switch (axis)
        {
        case 0: baseDirection = tangent; break;
        case 1: baseDirection = -tangent; break;
        case 2: baseDirection = side; break;
        case 3: baseDirection = -side; break;
        case 4: baseDirection = normal; break;
        // Every axis value outside 0 to 4 ends up here.
        default: baseDirection = -normal; break;
        }
    }
    else
        return false;
    direction = (baseDirection + offset).get_normalized();
    return true;
}

// Starts with two equal keys at the ends of the 0..1 range, so a new table gives forward
// throughout.
void PathKeyTable::Ctor()
{
    keys = NewList<PathKey*>(2);
    ListAdd(keys, PathKey::New(0.0f, Vector3::forwardVector));
    ListAdd(keys, PathKey::New(1.0f, Vector3::forwardVector));
}

// Scans all keys for the nearest at or before t and the nearest after it, so the list needs no
// sorting. The path is needed only when one side has no key, which includes t equal to the last
// key's time.
Vector3 PathKeyTable::Evaluate(float t)
{
    if (keys.Count() == 0)
        RaiseIndexOutOfRange();
    // These start values mean "none found" and are tested for below, so key times have to lie
    // strictly between them.
    float previousTime = -42.0f, nextTime = 42.0f;
    PathKey *previous = nullptr, *next = nullptr, *first = nullptr, *last = nullptr;
    for (int32_t i = 0; i < keys.Count(); ++i)
    {
        PathKey* k = keys.At(i);
        if (!k)
            RaiseNullReference();
        if (k->time <= t && k->time > previousTime)
        {
            previousTime = k->time;
            previous = k;
        }
        if (k->time > t && k->time < nextTime)
        {
            nextTime = k->time;
            next = k;
        }
        if (!first || k->time <= first->time)
            first = k;
        if (!last || k->time >= last->time)
            last = k;
    }
    using VelmoEngine::Mathf;
    bool wrap = false;
    const bool noNext = Mathf::Approximately(nextTime, 42.0f);
    const bool noPrevious = Mathf::Approximately(previousTime, -42.0f);
    if (noNext || noPrevious)
    {
        if (!path)
            RaiseNullReference();
        if (noNext)
        {
            wrap = wrap || path->loop;
            // Without a loop both neighbours become the same end key, and its direction is held
            // beyond the end.
            next = path->loop ? first : last;
        }
        if (noPrevious)
        {
            wrap = wrap || path->loop;
            previous = path->loop ? last : first;
        }
    }
    float f;
    if (!wrap)
        f = (t - previous->time) / (next->time - previous->time);
    else
    {
        // The wrapped span runs from the previous key to 1 and on from 0 to the next key. With
        // keys at 0.2 and 0.8 it is 0.4: t = 0.9 gives 0.1 / 0.4 = 0.25, and t = 0.1 gives (0.2 +
        // 0.1) / 0.4 = 0.75.
        const float span = std::fabs(1.0f - previous->time) + next->time;
        f = previous->time > t ? (std::fabs(1.0f - previous->time) + t) / span : (t - previous->time) / span;
    }
    // Equal times make the unwrapped division above meaningless, so f must not be used before this
    // test.
    if (Mathf::Approximately(previous->time, next->time))
        return previous->direction;
    // The blend is not normalized: halfway between (1,0,0) and (0,0,1) its length is about 0.71.
    return Vector3::Lerp(previous->direction, next->direction, f);
}

void PathKeyTable::RefreshKeys()
{
    if (!path || keys.Count() == 0)
        return;
    // A key left empty (InsertKey takes any record) is the caller's null
    // reference, raised as such rather than read through.
    for (int32_t i = 0; i < keys.Count(); ++i)
        Required(keys.At(i))->Refresh(path);
}

PathKey* PathKeyTable::GetKey(int32_t index)
{
    if (!keys || index < 0 || index > keys.Count() - 1)
        return nullptr;
    return keys.At(index);
}

void PathKeyTable::AddKey(float time, Vector3 direction)
{
    if (!keys)
        keys = NewList<PathKey*>();
    ListAdd(keys, PathKey::New(time, direction));
}

void PathKeyTable::InsertKey(int32_t index, PathKey* key)
{
    if (!keys)
        keys = NewList<PathKey*>();
    // Out-of-range positions are clamped: in a list of two, -1 inserts at the front and 5 appends.
    index = index < 0 ? 0 : (index > keys.Count() ? keys.Count() : index);
    ListInsert(keys, index, key);
}

// A bad index is logged and gives null, on which the setters return without changing anything.
PathKey* PathKeyTable::KeyForSetter(int32_t index)
{
    PathKey* k = GetKey(index);
    if (!k)
        VelmoEngine::Debug::Log(("PathKeyTable: no key at index " + std::to_string(index)).c_str(), this);
    return k;
}

void PathKeyTable::SetKeyDirection(int32_t index, float time, Vector3 direction)
{
    PathKey* k = KeyForSetter(index);
    if (!k)
        return;
    k->time = time;
    // Storing the difference lets the next Refresh reproduce this direction: base (0,0,1) and
    // direction (1,0,0) give offset (1,0,-1), and their sum is (1,0,0) again.
    if (k->mode == PathKey::kAimAtTarget || k->mode == PathKey::kPathAxis)
        k->offset = direction - k->baseDirection;
    k->direction = direction;
}

void PathKeyTable::SetKeyTarget(int32_t index, VelmoEngine::Transform* target, float time)
{
    PathKey* k = KeyForSetter(index);
    if (!k)
        return;
    k->time = time;
    k->target = target;
    // The mode is not switched here, so the new target takes effect only on a key already in
    // aiming mode. The offset is kept, unlike in SetKeyAxis.
    k->Refresh(path);
}

void PathKeyTable::SetKeyAxis(int32_t index, int32_t axis, float time)
{
    PathKey* k = KeyForSetter(index);
    if (!k)
        return;
    k->time = time;
    k->axis = axis;
    k->offset = Vector3{};
    k->Refresh(path);
}

void PathKeyTable::SetKeyMode(int32_t index, int32_t mode)
{
    PathKey* k = KeyForSetter(index);
    if (!k)
        return;
    k->mode = mode;
    // An offset is relative to the old mode's base, so it is dropped. The direction itself stays
    // as it was until the next refresh.
    k->offset = Vector3{};
}

void PathKeyTable::RemoveKey(int32_t index)
{
    if (keys.Count() >= 1)
        ListRemoveAt(keys, index);
}

void RegisterPathKeyTableClasses(XentraImage* image)
{
    // The key class is registered before the table, whose keys field is a list of it.
    XentraClassBuilder<PathKey, XentraObject>(image, "", "PathKey", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Constructor(&PathKey::Ctor)
        .Field("time", &PathKey::time)
        .Field("direction", &PathKey::direction)
        .Field("offset", &PathKey::offset)
        .Field("baseDirection", &PathKey::baseDirection)
        .Field("target", &PathKey::target)
        .Field("axis", &PathKey::axis)
        .Field("mode", &PathKey::mode)
        .Method("Refresh", &PathKey::Refresh);
    XentraClassBuilder<PathKeyTable, VelmoEngine::MonoBehaviour>(image, "", "PathKeyTable")
        .Constructor(&PathKeyTable::Ctor)
        .Field("path", &PathKeyTable::path)
        .Field("keys", &PathKeyTable::keys)
        .Method("Evaluate", &PathKeyTable::Evaluate)
        .Method("RefreshKeys", &PathKeyTable::RefreshKeys)
        .Method("KeyCount", &PathKeyTable::KeyCount)
        .Method("GetKey", &PathKeyTable::GetKey)
        .Method("AddKey", &PathKeyTable::AddKey)
        .Method("InsertKey", &PathKeyTable::InsertKey)
        .Method("SetKeyDirection", &PathKeyTable::SetKeyDirection)
        .Method("SetKeyTarget", &PathKeyTable::SetKeyTarget)
        .Method("SetKeyAxis", &PathKeyTable::SetKeyAxis)
        .Method("SetKeyMode", &PathKeyTable::SetKeyMode)
        .Method("RemoveKey", &PathKeyTable::RemoveKey);
}
} // namespace Game
