#pragma once
// The optional physics queries that raycasters use, found once among the
// loaded physics classes by name and exact parameter list. A module that is
// not there, or lacks the operation, leaves its entry null: no hits, no error.

#include <cstdint>

#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
// A delegate bound to one static physics operation. The cache keeps the
// operation's own function beside it, so a per-frame query boxes nothing.
// Kind tells apart the callback classes of one signature.
template<int Kind, class R, class... A>
class PhysicsQueryCallback : public XentraMulticastDelegate
{
public:
    typedef R (*Function)(A...);
    Function m_Function = nullptr;

    R Invoke(A... args);
};

class ReflectionMethodsCache : public XentraObject
{
public:
    typedef PhysicsQueryCallback<0, bool, Ray, RaycastHit*, float, int32_t> RaycastSingle3DCallback;
    typedef PhysicsQueryCallback<1, XentraArray*, Ray, float, int32_t> RaycastAll3DCallback;
    typedef PhysicsQueryCallback<2, RaycastHit2D, Vector2, Vector2, float, int32_t> RaycastSingle2DCallback;
    typedef PhysicsQueryCallback<3, XentraArray*, Ray, float, int32_t> RayIntersectionAll2DCallback;
    typedef PhysicsQueryCallback<4, int32_t, Ray, XentraArrayRef<RaycastHit2D>, float, int32_t> RayIntersectionNonAlloc2DCallback;
    typedef PhysicsQueryCallback<5, int32_t, Ray, XentraArrayRef<RaycastHit>, float, int32_t> RaycastNonAlloc3DCallback;

    RaycastSingle3DCallback* raycastSingle3D = nullptr;
    RaycastAll3DCallback* raycastAll3D = nullptr;
    RaycastSingle2DCallback* raycastSingle2D = nullptr;
    RayIntersectionAll2DCallback* rayIntersectionAll2D = nullptr;
    RayIntersectionNonAlloc2DCallback* rayIntersectionNonAlloc2D = nullptr;
    RaycastNonAlloc3DCallback* raycastNonAlloc3D = nullptr;

    // Binds against the loaded "VelmoEngine.Physics" and
    // "VelmoEngine.Physics2D" classes.
    void Ctor();
    // Binds against the two classes given (either may be null).
    void Bind(XentraClass* physics3D, XentraClass* physics2D);

    // Made on first access and kept for the run.
    static ReflectionMethodsCache* get_instance();
    static ReflectionMethodsCache* s_Instance;
};

void RegisterReflectionMethodsCacheClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
