#pragma once
// Cube render textures filled face by face with the hidden cube shaders:
// a blend of two cubes, and the blur of a cube down its mip chain with the
// specular levels reflection probes sample (one full-face quad per face and
// mip level).

class GfxDevice;
class Material;
class RenderTexture;
class ShaderPropertySheet;
class Texture;

// The material last prepared, so passes are applied only when it changes.
struct CubeFaceDrawState
{
    Material* material = nullptr;
    ShaderPropertySheet* properties = nullptr;
    GfxDevice* device = nullptr;
    int channels = -1;
};

// Draws the face and mip of the target with the state's material and the
// per-draw properties of its sheet (emptied afterwards).
void DrawCubeFace(GfxDevice& device, CubeFaceDrawState& state, RenderTexture& target, int mip, int face, float z);

// target = lerp(a, b, t) on every face and mip; false only without
// "Hidden/CubeBlend".
bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* target, float t);

// Blurs A's chain into alternate levels of A and B from first to last; with
// specular, gathers the chain in B and writes the specular levels of A.
// -1 for a missing cube or shader, 1 when face 5 finished its work, else 0.
int ConvolveCubemap(RenderTexture* a, RenderTexture* b, bool keepFirst, int faceMask, int first, int last, bool specular);

// The mip level the specular pass samples for a mip of size `size` of a
// cube `width` wide, at roughness step r.
float GetSpecularCubeLOD(int width, int size, float r);

// Forgets the cached materials (shutdown, or a runtime that starts over).
void ClearCubemapFilterMaterials();
