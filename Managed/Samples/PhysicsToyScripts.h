#pragma once
// The physics toy of the sample room, in the assembly "SampleScripts.dll".
//
// PhysicsToy rides on a box that it holds up (its body starts without
// gravity) for `holdTime` seconds and then lets fall. Each time the box lands it logs the
// collider it met and the relative velocity, and for its first `bounces`
// landings it throws the box up again, each time a little less
// (`bounceSpeed`, then less by an equal share), so the box bounces a few
// times and comes to rest: the scene has no bouncy material. It logs the
// trigger volumes it passes, logs its height `reportStep` fixed steps after
// the release and again `restStep` steps after it, and once a second casts a ray straight down
// past its own layer and logs what it hits.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/PhysicsApi.h"

class XentraImage;

namespace Samples
{
class PhysicsToy : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Rigidbody* body = nullptr;
    float holdTime = 0.6f;
    float bounceSpeed = 3.0f;
    int32_t bounces = 3;
    int32_t reportStep = 25;
    int32_t restStep = 180;

    void FixedUpdate();
    void Update();
    void OnCollisionEnter(VelmoEngine::Collision* collision);
    void OnTriggerEnter(VelmoEngine::Collider* other);
    void OnTriggerExit(VelmoEngine::Collider* other);

    // Not serialized.
    float m_Held = 0.0f;
    bool m_Released = false;
    int32_t m_Steps = 0;
    int32_t m_Bounced = 0;
    float m_SinceRay = 0.0f;

private:
    void Log(const char* text);
};

// Adds the toy's classes to the sample assembly's image.
void RegisterPhysicsToyScripts(XentraImage* image);
} // namespace Samples
