#include "Runtime/Dynamics/PhysicsModule.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"

void RegisterPhysicsClasses()
{
    PhysicsManager::RegisterClass();
    RegisterColliderClasses();
    RegisterMeshColliderClass();
    RegisterRigidbodyClass();
    RegisterJointClasses();
}
