/*
 * Samples a curve over part of a path's parameter and registers the classes involved. Evaluate
 * first asks PathIsLooped, which tries the two known path classes, then a typed call stored by
 * SetPathLoopCall, and last the reflected getter. It then wraps t if needed, rejects what lies
 * outside the stretch and samples the curve. The table of typed calls is shared by every
 * CurveRange.
 */
#include "Managed/Game/Helpers/CurveRange.h"

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/TypedCalls.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace
{
TypedCallTable<PathLoopCall>& PathLoopCalls()
{
    // Built on the first call, so a path class can register from another file's start-up code in
    // whatever order those run.
    static TypedCallTable<PathLoopCall> table;
    return table;
}
} // namespace

void SetPathLoopCall(XentraClass* const* pathClass, PathLoopCall call) { PathLoopCalls().Set(pathClass, call); }

PathLoopCall PathLoopCallOf(const XentraClass* declaringClass) { return PathLoopCalls().Of(declaringClass); }

bool CurveRange::PathIsLooped()
{
    if (!VelmoEngine::Object::op_Implicit(path))
        RaiseNullReference();
    // The game's two path classes answer directly: the reflected call boxes
    // its answer, an allocation on every read of every frame.
    if (xentra_object_isinst(path, XentraClassBinding<BezierPath>::klass))
        return static_cast<BezierPath*>(path)->get_Loop();
    if (xentra_object_isinst(path, XentraClassBinding<ParameterPath>::klass))
        return static_cast<ParameterPath*>(path)->get_Loop();
    const XentraMethod* getter = FindMethodInHierarchy(path->GetClass(), "get_Loop", 0);
    // A path class without a get_Loop counts as open.
    if (!getter)
        return false;
    // The lookup goes by the class that declares the getter, so a subclass that inherits get_Loop
    // shares its parent's typed call.
    if (PathLoopCall typed = PathLoopCallOf(getter->GetClass()))
        return typed(path);
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(getter, path, nullptr, &raised);
    // An exception from the getter is passed on, not read as an open path.
    if (raised)
        xentra_raise_exception(raised);
    return boxed && *static_cast<const uint8_t*>(xentra_object_unbox(boxed)) != 0;
}

void CurveRange::Ctor()
{
    static const float kFlat[2][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    curve = NewFlatCurve(kFlat, 2);
}

float CurveRange::Evaluate(float t)
{
    // The loop flag is read before t is tested, so a missing path raises for any t. Exactly 1 is
    // not wrapped, which keeps the end of the path reachable: 1.3 becomes 0.3 and -0.1 becomes
    // 0.9, but 1 stays 1.
    if (PathIsLooped())
    {
        if (t > 1.0f)
            t = std::fmod(t, 1.0f);
        else if (t < 0.0f)
            t = t + 1.0f;
    }
    // The negated test also catches a NaN t, which reads 0.
    if (!(t >= start && t <= end) || start == end)
        return 0.0f;
    if (!curve)
        RaiseNullReference();
    // With start 0.2 and end 0.6, t = 0.3 samples the curve at 0.25.
    return VelmoEngine::CurveMembers::Evaluate(curve, (t - start) / (end - start));
}

void CurveRange::CheckRange()
{
    if (start == end)
        VelmoEngine::Debug::LogError(("CurveRange: the range starts and ends at " + std::to_string(start) + "; it reads 0").c_str(), this);
}

void RegisterCurveRangeClasses(XentraImage* image)
{
    // CheckRange is registered as Awake, the engine's set-up message, so the check needs no caller
    // here.
    XentraClassBuilder<CurveRange, VelmoEngine::MonoBehaviour>(image, "", "CurveRange")
        .Constructor(&CurveRange::Ctor)
        .Field("path", &CurveRange::path)
        .Field("curve", &CurveRange::curve)
        .Field("start", &CurveRange::start)
        .Field("end", &CurveRange::end)
        .Method("Evaluate", &CurveRange::Evaluate)
        .Method("Contains", &CurveRange::Contains)
        .Method("Awake", &CurveRange::CheckRange, kXentraMethodPrivate);
    XentraClassBuilder<SharedParameter, VelmoEngine::MonoBehaviour>(image, "", "SharedParameter")
        .Field("value", &SharedParameter::value)
        .Method("GetValue", &SharedParameter::GetValue)
        .Method("SetValue", &SharedParameter::SetValue);
}
} // namespace Game
