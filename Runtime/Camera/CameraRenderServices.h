#pragma once
// Hands the player's frame the two camera walks of the camera registry, the
// cameras' start of a frame and the renderers' visibility step.

// Fills the camera entries of the player's render services.
void InstallCameraPlayerRenderServices();

// Lets grab passes ask the rendering camera for its rectangles, colour
// format (HDR or not) and dynamic resolution.
void InstallGrabPassCameraQuery();
