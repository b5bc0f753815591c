#pragma once
// Two flare entries at z = 10 seen by a camera on the z axis looking down +z,
// with a small collider on the axis in front of them: one entry straight behind
// it, one beside it. After one whole fade step the hidden one is dark and the
// other fully bright.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/FlareLayer.h"

inline void ExpectOnlyTheFlareBehindTheWallHidden(Camera& camera)
{
    GetCameraRegistry().SetCurrentCamera(&camera);
    FlareManager& manager = GetFlareManager();
    const int behind = manager.AddFlare();
    const int clear = manager.AddFlare();
    manager.GetEntry(behind).position = Vector3f(0, 0, 10);
    manager.GetEntry(clear).position = Vector3f(3, 0, 10);
    // What a light gives its entry: the raycast-ignoring layers left out.
    for (int index : {behind, clear})
        manager.GetEntry(index).ignoreLayers = 6;
    manager.UpdateVisibility(1.0f);
    EXPECT_EQ(0.0f, manager.GetCameraBrightness(camera, behind));
    EXPECT_EQ(1.0f, manager.GetCameraBrightness(camera, clear));
    GetCameraRegistry().SetCurrentCamera(nullptr);
    ResetFlareManager();
}
