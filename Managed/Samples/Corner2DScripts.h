#pragma once
// The 2D corner of the sample, in the assembly "SampleScripts.dll".
//
// Corner2DWatcher sits on the bodies of the corner and logs the 2D messages
// they get: "OnCollisionEnter2D" with the other collider and the relative
// velocity, and "OnTriggerEnter2D" with the trigger met. The one whose
// `topBox` is set also casts a ray straight down from `rayOrigin` once a
// second and logs what it hits, where the top box of the stack is, and the
// angle of `plank` when it has one.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"

class XentraImage;

namespace Samples
{
class Corner2DWatcher : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Rigidbody2D* topBox = nullptr;
    VelmoEngine::Rigidbody2D* plank = nullptr;
    VelmoEngine::Vector2 rayOrigin = {0.0f, 0.0f};

    void Update();
    void OnCollisionEnter2D(VelmoEngine::Collision2D* collision);
    void OnTriggerEnter2D(VelmoEngine::Collider2D* other);

    // Not serialized.
    float m_SinceRay = 0.0f;

private:
    void Log(const char* text);
};

// Adds the corner's classes to the sample assembly's image.
void RegisterCorner2DScripts(XentraImage* image);
} // namespace Samples
