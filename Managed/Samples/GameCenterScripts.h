#pragma once
// The sample's Game Center pictures, in the assembly "SampleScripts.dll".
//
// GameCenterPictures signs the local player in when it starts; once signed
// in it puts the player's photo on `photo`'s material and the pictures of
// the first two achievement descriptions on `achievement` and `damaged`
// (the bundle gives the second damaged bytes, so it shows the engine's
// error image). Each picture is decoded from its PNG bytes by the engine.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Renderer.h"

class XentraImage;

namespace Samples
{
class GameCenterPictures : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Renderer* photo = nullptr;
    VelmoEngine::Renderer* achievement = nullptr;
    VelmoEngine::Renderer* damaged = nullptr;

    void Start();
    void Update();

    // Not serialized: the pictures are on their quads.
    bool m_Shown = false;
};

void RegisterGameCenterScripts(XentraImage* image);
} // namespace Samples
