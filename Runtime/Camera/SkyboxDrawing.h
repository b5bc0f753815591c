#pragma once
// A camera's skybox: a unit cube drawn face by face for six-pass skybox
// shaders, or a unit sphere for the others, scaled around the camera under
// a projection with an infinite far plane; with the sun's lighting values.

class Camera;
class Material;

// Nothing for a null material.
void DrawSkybox(Material* material, const Camera& camera);
void DrawSkyboxCubeFace(Material& material, int face);
void DrawSkyboxSphere(Material& material);
void SetupSkyboxLighting();
// Deletes both vertex buffers (they belong to the current device) and
// forgets the sphere's format; a later draw builds them again.
void ReleaseSkyboxMeshes();
// Registers the cube's vertex layout among the fixed formats.
void RegisterSkyboxVertexFormat();
// Draws of the last DrawSkybox (cube faces or sphere passes).
int GetSkyboxDrawCount();
