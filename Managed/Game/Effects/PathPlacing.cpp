/*
 * Works out facing directions along a bezier path and places marker objects there. SplineFacing
 * holds a path parameter and a direction that Compute can refresh from a look target or from the
 * path itself. SplinePlacer reads the stored parameter and direction of each entry and does not
 * call Compute, so a direction that depends on the path or a target has to be computed before
 * Place runs.
 */
#include "Managed/Game/Effects/PathPlacing.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- SplineFacing -------------------------------------------------------------------

void SplineFacing::Ctor()
{
    direction = secondVector = Vector3::forwardVector;
}

void SplineFacing::CtorWithDirection(float parameter, float x, float y, float z)
{
    // Runs first so that secondVector gets its forward default; the direction it sets is then
    // replaced by the given one, which is stored as passed, without normalising.
    Ctor();
    pathParameter = parameter;
    direction = Vector3{x, y, z};
}

void SplineFacing::CtorCopy(SplineFacing* other)
{
    if (!other)
        RaiseNullReference();
    pathParameter = other->pathParameter;
    direction = other->direction;
    offset = other->offset;
    secondVector = other->secondVector;
    // The copy looks at the same transform as the original, while the vectors above are copies of
    // its own.
    lookTarget = other->lookTarget;
    facingType = other->facingType;
    facingSource = other->facingSource;
}

// Returns true when direction was recomputed. With a source other than the two known ones, or a
// target source whose target is missing, it returns false and leaves direction as it was.
bool SplineFacing::Compute(BezierPath* path)
{
    if (facingSource == kTowardTarget && Object::op_Implicit(lookTarget))
    {
        // The offset is added to a unit vector, so its strength does not depend on how far away
        // the target is. A unit direction (0, 0, 1) with offset (1, 0, 0) becomes (1, 0, 1), and
        // normalising gives about (0.71, 0, 0.71).
        direction = (lookTarget->get_position() - Required(path)->SplineGetPoint(pathParameter)).get_normalized() + offset;
        direction.Normalize();
        return true;
    }
    if (facingSource != kFromPath)
        return false;
    BezierPath* p = Required(path);
    const Vector3 tangent = p->GetDirection(false, pathParameter);
    const Vector3 side = p->GetSideDirection(false, pathParameter);
    // Stays the base when facingType matches none of the cases below.
    Vector3 base = direction;
    switch (facingType)
    {
    case kTangent: base = tangent; break;
    case kReversedTangent: base = -tangent; break;
    case kSide: base = side; break;
    case kReversedSide: base = -side; break;
    // The order of the operands sets the sign. With tangent (0, 0, 1) and side (1, 0, 0) the cross
    // product is (0, 1, 0), so this case points down and kCross points up.
    case kReversedCross: base = -Vector3::Cross(tangent, side); break;
    case kCross: base = Vector3::Cross(tangent, side); break;
    default: break;
    }
    direction = base.get_normalized() + offset;
    direction.Normalize();
    return true;
}

// ---- SplinePlacer -------------------------------------------------------------------

PathMarker* SplinePlacer::CreateChild()
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new("Path Marker"));
    // Parented before Place sets the world position and rotation, so those hold whatever the
    // placer's own transform is.
    Transform::Of(go->get_transform())->set_parent(Transform::Of(this));
    return VelmoEngine::Generic::AddComponent<PathMarker>(go);
}

// Without a path nothing is placed, but a path without facings raises. Each call adds a new set of
// markers and leaves earlier ones in place.
void SplinePlacer::Place()
{
    if (!Object::op_Implicit(path))
        return;
    if (!facings)
        RaiseNullReference();
    for (int32_t i = 0; i < static_cast<int32_t>(facings.Length()); ++i)
    {
        SplineFacing* entry = Required(facings.At(i));
        PathMarker* marker = CreateChild();
        Transform* t = Transform::Of(marker->get_transform());
        t->set_rotation(Quaternion::LookRotation(entry->direction, Vector3::upVector));
        t->set_position(path->SplineGetPoint(entry->pathParameter));
        marker->pathParameter = entry->pathParameter;
    }
}

void RegisterPathPlacingClasses(XentraImage* image)
{
    XentraClassBuilder<SplineFacing, XentraObject>(image, "", "SplineFacing", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Constructor(&SplineFacing::Ctor)
        .Field("pathParameter", &SplineFacing::pathParameter)
        .Field("direction", &SplineFacing::direction)
        .Field("offset", &SplineFacing::offset)
        .Field("secondVector", &SplineFacing::secondVector)
        .Field("lookTarget", &SplineFacing::lookTarget)
        .Field("facingType", &SplineFacing::facingType)
        .Field("facingSource", &SplineFacing::facingSource)
        .Method("CtorWithDirection", &SplineFacing::CtorWithDirection)
        .Method("CtorCopy", &SplineFacing::CtorCopy)
        .Method("Compute", &SplineFacing::Compute);
    XentraClassBuilder<PathMarker, VelmoEngine::MonoBehaviour>(image, "", "PathMarker").Field("pathParameter", &PathMarker::pathParameter);
    // Place is bound twice: as the private engine message Start, and under its own name for
    // callers.
    XentraClassBuilder<SplinePlacer, VelmoEngine::MonoBehaviour>(image, "", "SplinePlacer")
        .Field("path", &SplinePlacer::path)
        .Field("facings", &SplinePlacer::facings)
        .Method("Start", &SplinePlacer::Place, kXentraMethodPrivate)
        .Method("Place", &SplinePlacer::Place)
        .Method("CreateChild", &SplinePlacer::CreateChild);
}
} // namespace Game
