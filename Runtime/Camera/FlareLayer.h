#pragma once
// Lens flares: the flare layer that lets a camera show them, and the
// manager holding one entry per light with a flare and, per registered
// camera, a brightness per entry that fades in while the light is in view
// and unoccluded and out otherwise.

#include <cstdint>
#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Transform;

class FlareLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // Registers the camera on the game object with the flare manager (its
    // brightnesses start at 0), and takes it out again.
    void AddToManager() override;
    void RemoveFromManager() override;
};
void RegisterFlareLayerClass();

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    Vector3f position = Vector3f(0, 0, 0);
    int32_t flareID = 0;
    // The light's transform, by instance id.
    int32_t transformID = 0;
    int32_t layerBit = -1;
    int32_t ignoreLayers = -1;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    uint8_t directional = 0;
    uint8_t visible = 1;
};

// A ray the flares test for occlusion (origin, unit direction, length,
// layer mask); true on a hit. Installed by the physics modules.
typedef bool (*FlareRaycastFunction)(const Vector3f& origin, const Vector3f& direction, float length, int32_t layerMask);

class FlareManager
{
public:
    // Reuses the first hidden entry, else appends one; the entry's index.
    int AddFlare();
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    bool IsCameraRegistered(const Camera& camera) const { return m_Cameras.count(&camera) != 0; }
    // Fades the current camera's brightness of every visible entry toward
    // 1 (in view, nothing hit) or 0; deltaTime is the frame's (1 outside
    // play mode).
    void UpdateVisibility(float deltaTime);
    float GetCameraBrightness(const Camera& camera, int index) const;

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    FlareEntry& GetEntry(int index) { return m_Entries[static_cast<size_t>(index)]; }

    // Fades the current camera's brightnesses, then draws the flares of its
    // visible entries with the lens-flare material, one draw per run of
    // entries sharing a flare texture. Answers the number of draws.
    int RenderFlares(const Matrix4x4f& worldToView);

    static void SetRaycast3D(FlareRaycastFunction raycast) { s_Raycast3D = raycast; }
    static void SetRaycast2D(FlareRaycastFunction raycast) { s_Raycast2D = raycast; }

private:
    std::map<const Camera*, dynamic_array<float>> m_Cameras;
    dynamic_array<FlareEntry> m_Entries = dynamic_array<FlareEntry>(kMemRenderer);
    static FlareRaycastFunction s_Raycast3D;
    static FlareRaycastFunction s_Raycast2D;
};

FlareManager& GetFlareManager();
// Empties the manager (the runtime shuts down).
void ResetFlareManager();

// The UV rectangle (before the vertical flip) of image `index` of a flare
// texture laid out as `layout`, inset by half a texel (hx, hy).
void GetFlareImageRect(int layout, int index, float hx, float hy, float& u0, float& v0, float& u1, float& v1);
// The brightness a fade step moves toward a target.
float FadeFlareBrightness(float brightness, float target, float step);
// The linear-to-gamma conversion of the flare brightness.
float FlareGammaBrightness(float b);

class Flare;
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// What one entry's quads are built from.
struct FlareQuadInput
{
    Matrix4x4f worldToView;
    Matrix4x4f viewToWorld;
    float brightness;      // entry times camera brightness
    ColorRGBAf color;      // the entry's (light) colour
    float fogDensity;      // 0 without fog
    float near2;           // twice the camera's near plane
    bool directional;
    Vector3f position;     // world position, or the light's forward direction
    bool stereo;
    float halfTexelX, halfTexelY;
    bool linearColorSpace;
};
// Writes four vertices per element of the flare; answers the count written.
int BuildFlareQuads(const FlareQuadInput& input, const Flare& flare, FlareVertex* out);
