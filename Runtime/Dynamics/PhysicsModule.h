#pragma once
// Registration of the physics classes with the type registry: the physics
// manager, the colliders, the rigid body and the joints.

void RegisterPhysicsClasses();
