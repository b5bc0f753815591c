#pragma once
// The scripts of the sample room, in the assembly "SampleScripts.dll".
//
// RoomMover slides its game object to and fro along `axis`, `range` units
// either side of where it started, a full sweep every `period` seconds of
// game time, and turns it about the world's up axis at `spinSpeed` degrees
// a second. It reads time through VelmoEngine.Time, so a fixed frame time
// makes its path the same on every run.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace Samples
{
class RoomMover : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Vector3 axis = {1.0f, 0.0f, 0.0f};
    float range = 2.0f;
    float period = 4.0f;
    float spinSpeed = 45.0f;

    void Start();
    void Update();

    // Not serialized: where Start found the object, and the time moved.
    VelmoEngine::Vector3 m_Origin = {};
    float m_Elapsed = 0.0f;
};

// Adds the room's classes to the sample assembly's image.
void RegisterRoomScripts(XentraImage* image);
} // namespace Samples
