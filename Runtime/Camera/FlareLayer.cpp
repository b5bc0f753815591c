/*
 * Draws lens flares for the current camera. Lights hand their flares to one shared manager through
 * hooks; entries are common to all cameras, while brightness is kept per camera in an array
 * parallel to the entries. RenderFlares first steps the fades from view and raycast tests, then
 * collects the entries that are still bright, writes four vertices per element into one dynamic
 * buffer chunk and draws runs that share a texture. A camera shows nothing until its layer has
 * registered it.
 */
#include "Runtime/Camera/FlareLayer.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Transform/Transform.h"

TypeRecord FlareLayer::s_TypeRecord;
FlareRaycastFunction FlareManager::s_Raycast3D = nullptr;
FlareRaycastFunction FlareManager::s_Raycast2D = nullptr;

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_FlareTexture("_FlareTexture");

FlareManager* s_Manager = nullptr;
PPtr<Material> s_FlareMaterial;

const uint32_t kFlareChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Offsets 0, 12 and 16 give a 24-byte vertex that has to match FlareVertex, because
// BuildFlareQuads writes that struct straight into the buffer. kFlareChannels must name the same
// three channels.
MeshVertexFormat* FlareVertexFormat()
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, 2};
    return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

bool HookFlareExists(int32_t flareID)
{
    Object* object = flareID != 0 ? Object::IDToPointer(flareID) : nullptr;
    return object && object->Is<Flare>();
}

Flare* ResolveFlare(int32_t flareID)
{
    Object* object = flareID != 0 ? DereferenceInstanceID(flareID) : nullptr;
    return object && object->Is<Flare>() ? static_cast<Flare*>(object) : nullptr;
}

int HookAddFlare()
{
    return GetFlareManager().AddFlare();
}

// Copies a light's state into its entry; an index outside the table is ignored. The transform is
// kept as an instance ID and resolved at each visibility update, which also fills in the position.
// The kind value becomes ignoreLayers, which UpdateVisibility inverts into the raycast mask.
void HookUpdateFlare(int index, const LightHaloFlareHooks::FlareEntry& source)
{
    FlareManager& manager = GetFlareManager();
    if (index < 0 || index >= manager.GetEntryCount())
        return;
    FlareEntry& entry = manager.GetEntry(index);
    entry.visible = source.visible ? 1 : 0;
    entry.transformID = source.transform ? source.transform->GetInstanceID() : 0;
    entry.flareID = source.flareID;
    entry.directional = source.directional ? 1 : 0;
    entry.brightness = source.brightness;
    entry.fadeSpeed = source.fadeSpeed;
    entry.color = source.color;
    entry.layerBit = static_cast<int32_t>(source.layerMask);
    entry.ignoreLayers = source.kind;
}

// Clearing visible also frees the slot: AddFlare may give the same index to another light, so the
// index must not be used after hiding.
void HookHideFlare(int index)
{
    FlareManager& manager = GetFlareManager();
    if (index >= 0 && index < manager.GetEntryCount())
        manager.GetEntry(index).visible = 0;
}

Camera* CameraOf(const FlareLayer& layer)
{
    GameObject* go = layer.GetGameObjectPtr();
    return go ? go->QueryComponent<Camera>() : nullptr;
}
}

void FlareLayer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FlareLayer>("FlareLayer", "", 124, 0));
}

// Starts from the hooks already set and replaces just the four flare ones, so the others stay as
// they were.
void RegisterFlareLayerClass()
{
    FlareLayer::RegisterClass();
    Flare::RegisterClass();
    // Lights take an entry only for a flare asset that exists.
    LightHaloFlareHooks hooks = GetLightHaloFlareHooks();
    hooks.flareExists = &HookFlareExists;
    hooks.addFlare = &HookAddFlare;
    hooks.updateFlare = &HookUpdateFlare;
    hooks.hideFlare = &HookHideFlare;
    SetLightHaloFlareHooks(hooks);
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareManager().RemoveCamera(*camera);
}

FlareManager& GetFlareManager()
{
    if (s_Manager == nullptr)
        s_Manager = new FlareManager();
    return *s_Manager;
}

// References from GetFlareManager dangle after this. The next call there creates an empty manager,
// so cameras have to be added again and earlier flare indices are void.
void ResetFlareManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

// Reuses the first hidden entry before growing the table: with entry 1 of three hidden it returns
// 1. Either way every camera gets a 0 at that index, which keeps its array as long as the table
// and makes the new flare fade in instead of taking over the old brightness.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].visible)
            continue;
        m_Entries[i].visible = 1;
        for (auto& camera : m_Cameras)
            camera.second[i] = 0.0f;
        return static_cast<int>(i);
    }
    m_Entries.push_back(FlareEntry());
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return static_cast<int>(m_Entries.size()) - 1;
}

// Adding a camera again resets its fades to 0. The array is sized to the existing entries because
// AddFlare indexes it without a check.
void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float>& brightness = m_Cameras[&camera];
    brightness.clear();
    brightness.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

float FlareManager::GetCameraBrightness(const Camera& camera, int index) const
{
    auto found = m_Cameras.find(&camera);
    if (found == m_Cameras.end() || index < 0 || static_cast<size_t>(index) >= found->second.size())
        return 0.0f;
    return found->second[static_cast<size_t>(index)];
}

// Rises by a full step but falls by half of one: from 0.5 with step 0.2 it goes to 0.7 or to 0.4.
// The clamps are 1 and 0 rather than the target, which works because UpdateVisibility passes no
// other targets.
float FadeFlareBrightness(float b, float target, float step)
{
    if (target > b)
        return b + step < 1.0f ? b + step : 1.0f;
    if (target < b)
        return b - step * 0.5f > 0.0f ? b - step * 0.5f : 0.0f;
    return b;
}

void FlareManager::UpdateVisibility(float deltaTime)
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    auto found = m_Cameras.find(camera);
    if (found == m_Cameras.end())
        return;
    dynamic_array<float>& brightness = found->second;
    const float far = camera->GetFarClipPlane();
    const Vector3f eye = camera->GetPosition();
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (!entry.visible)
            continue;
        // If the transform no longer resolves, the last position stays. For a directional entry,
        // position holds the light's forward direction and not a place.
        if (Transform* transform = entry.transformID ? PPtr<Transform>(entry.transformID).Dereference() : nullptr)
            entry.position = entry.directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
        const Vector3f point = entry.directional ? eye + entry.position : entry.position;
        const Vector3f viewport = camera->WorldToViewportPoint(point);
        const bool inView = (entry.directional || viewport.z < far) && viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f &&
                            viewport.y < 1.0f;
        float target = 0.0f;
        if (inView)
        {
            target = 1.0f;
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                direction = -entry.position;
                length = 10000.0f;
            }
            else
            {
                direction = entry.position - eye;
                length = Magnitude(direction);
            }
            const float norm = Magnitude(direction);
            // A light exactly at the eye gives a zero vector, which is left alone to avoid
            // dividing by zero.
            if (norm > 0.0f)
                direction /= norm;
            const int32_t mask = ~entry.ignoreLayers;
            if (s_Raycast3D && s_Raycast3D(eye, direction, length, mask))
                target = 0.0f;
            if (target == 1.0f && s_Raycast2D && s_Raycast2D(eye, direction, length, mask))
                target = 0.0f;
        }
        brightness[i] = FadeFlareBrightness(brightness[i], target, entry.fadeSpeed * deltaTime);
    }
}

// Finds the texture rectangle of image m. v is counted from the top, and BuildFlareQuads turns it
// over afterwards. hx and hy pull edges inwards by half a texel so that filtering does not reach
// into a neighbouring image.
void GetFlareImageRect(int layout, int m, float hx, float hy, float& u0, float& v0, float& u1, float& v1)
{
    if (layout == 0)
    {
        if (m == 0)
        {
            u0 = hx, v0 = hy, u1 = 1.0f - hx, v1 = 0.5f - hy;
            return;
        }
        // Images from 1 on fill the lower half, two per row: image 3 is column 0, row 1, so u runs
        // from 0 to 0.5 and v from 0.75 to 1 before the inset.
        const int column = (m - 1) % 2, row = (m - 1) / 2;
        u0 = 0.5f * column + hx, v0 = 0.5f + 0.25f * row + hy;
        u1 = 0.5f * (column + 1) - hx, v1 = 0.5f + 0.25f * (row + 1) - hy;
        return;
    }
    if (layout == 1)
    {
        if (m <= 2)
        {
            const float top[3] = {0.0f, 0.5f, 0.75f};
            const float bottom[3] = {0.5f, 0.75f, 1.0f};
            u0 = 0.0f, v0 = top[m < 0 ? 0 : m];
            u1 = (m <= 0 ? 1.0f : 0.5f) - hx, v1 = bottom[m < 0 ? 0 : m] - hy;
            return;
        }
        // Images from 3 on fill the lower right quarter, two per row: image 6 is column 1, row 1,
        // at u 0.75 to 1 and v 0.625 to 0.75 before the inset.
        const int column = (m - 3) % 2, row = (m - 3) / 2;
        u0 = 0.5f + 0.25f * column + hx, v0 = 0.5f + 0.125f * row + hy;
        u1 = 0.5f + 0.25f * (column + 1) - hx, v1 = 0.5f + 0.125f * (row + 1) - hy;
        return;
    }
    // Layouts from 2 up are grids of k by k: layout 4 gives k = 3, and image 5 then sits in column
    // 2, row 1.
    const int k = layout - 1;
    const int column = m % k, row = m / k;
    u0 = static_cast<float>(column) / k + hx, v0 = static_cast<float>(row) / k + hy;
    u1 = static_cast<float>(column + 1) / k - hx, v1 = static_cast<float>(row + 1) / k - hy;
}

float FlareGammaBrightness(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return std::pow(b, 1.0f / 2.2f);
}

// Writes four vertices per element and returns how many it wrote; out must have room for all
// elements of the flare. Vertices are in view space, or in world space for stereo, and
// RenderFlares sets the view matrix to match.
int BuildFlareQuads(const FlareQuadInput& in, const Flare& flare, FlareVertex* out)
{
    // The entry in camera space: a directional one lies near2 in front along
    // the light direction.
    Vector3f e;
    if (in.directional)
        e = in.worldToView.MultiplyVector3(-(in.position * in.near2));
    else
        e = in.worldToView.MultiplyPoint3(in.position);
    const float d = e.z;
    const float length = std::sqrt(e.x * e.x + e.y * e.y);
    // An entry at the view centre has no direction, so (1, 0) is used; otherwise rotated elements
    // would shrink to nothing.
    const float gx = length > 0.00001f ? e.x / length : 1.0f;
    const float gy = length > 0.00001f ? e.y / length : 0.0f;
    float b = in.brightness;
    if (in.fogDensity > 0.0f && flare.m_UseFog)
    {
        // Squaring makes the sign of d irrelevant: density 0.05 at distance 10 gives exp(-0.25),
        // about 0.78.
        const float f = in.fogDensity * d;
        b *= std::exp(-(f * f));
    }
    const float gamma = FlareGammaBrightness(b);
    int written = 0;
    for (const FlareElement& element : flare.m_Elements)
    {
        float u0, v0, u1, v1;
        GetFlareImageRect(flare.m_TextureLayout, element.m_ImageIndex, in.halfTexelX, in.halfTexelY, u0, v0, u1, v1);
        v0 = 1.0f - v0;
        v1 = 1.0f - v1;
        // Scaling with depth keeps the size on screen constant: size 10 gives a half extent of 1
        // at distance 10 and of 2 at distance 20. Zoom also multiplies by the brightness left
        // after fog.
        const float s = d * element.m_Size * (element.m_Zoom ? b * 0.01f : 0.01f);
        const float hx = element.m_Rotate ? 1.4f * s * gx : s;
        const float hy = element.m_Rotate ? 1.4f * s * gy : s;
        // m_Fade counts only for elements that use the light colour; the others are scaled by
        // brightness in any case.
        ColorRGBAf c = element.m_UseLightColor ? element.m_Color * in.color * (element.m_Fade ? gamma : 1.0f)
                                               : element.m_Color * gamma;
        ColorRGBA32 packed(c);
        // The conversion works on the colour already rounded to bytes, and alpha is left
        // unconverted.
        if (in.linearColorSpace)
        {
            ColorRGBAf g(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
            g.r = LightGammaToLinear(g.r);
            g.g = LightGammaToLinear(g.g);
            g.b = LightGammaToLinear(g.b);
            packed = ColorRGBA32(g);
        }
        const float p = element.m_Position;
        // Slides the centre along the line through the view centre at constant depth: with e.x =
        // 2, position 0 gives x = 2, position 1 gives 0 and position 2 gives -2.
        const Vector3f centre(e.x * (1.0f - p), e.y * (1.0f - p), d);
        FlareVertex* v = out + written;
        if (!in.stereo)
        {
            // A rotated element's half extents follow the flare direction.
            const Vector3f ax = element.m_Rotate ? Vector3f(hx, hy, 0) : Vector3f(hx, 0, 0);
            const Vector3f ay = element.m_Rotate ? Vector3f(-hy, hx, 0) : Vector3f(0, hy, 0);
            v[0] = FlareVertex{centre - ax - ay, packed, u0, v0};
            v[1] = FlareVertex{centre + ax - ay, packed, u1, v0};
            v[2] = FlareVertex{centre + ax + ay, packed, u1, v1};
            v[3] = FlareVertex{centre - ax + ay, packed, u0, v1};
        }
        else
        {
            const Vector3f world = in.viewToWorld.MultiplyPoint3(centre);
            const Vector3f eye = in.viewToWorld.MultiplyPoint3(Vector3f(0, 0, 0));
            Vector3f toEye = eye - world;
            const float m = Magnitude(toEye);
            const Vector3f forward = m > 0.0f ? toEye / m : Vector3f(0, 0, 1);
            const Vector3f up = element.m_Rotate ? in.viewToWorld.MultiplyVector3(Vector3f(-gy, gx, 0)) : Vector3f(0, 1, 0);
            Matrix3x3f basis;
            // The second up vector covers a first one that yields no basis, such as one parallel
            // to forward; identity is the last resort.
            if (!LookRotationToMatrix(forward, up, &basis) && !LookRotationToMatrix(forward, Vector3f(1, 0, 0), &basis))
                basis.SetIdentity();
            const float size = element.m_Rotate ? 1.4f * s : s;
            const Vector3f ax = basis.GetColumn(0) * size, ay = basis.GetColumn(1) * size;
            v[0] = FlareVertex{world - ax - ay, packed, u0, v0};
            v[1] = FlareVertex{world + ax - ay, packed, u1, v0};
            v[2] = FlareVertex{world + ax + ay, packed, u1, v1};
            v[3] = FlareVertex{world - ax + ay, packed, u0, v1};
        }
        written += 4;
    }
    return written;
}

// Returns the number of draw calls, 0 when nothing is drawn. A call that reaches UpdateVisibility
// advances the camera's fades by the frame's time even if no flare is drawn, so a second call in
// one frame would fade twice as fast.
int FlareManager::RenderFlares(const Matrix4x4f& worldToView)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = settings ? LoadCustomShaderMaterial(settings->m_LensFlare, s_FlareMaterial, 1) : nullptr;
    Shader* shader = material ? material->GetShader() : nullptr;
    Camera* camera = GetCurrentCamera();
    if (shader == nullptr || camera == nullptr || !HasGfxDevice())
        return 0;
    Matrix4x4f viewToWorld;
    InvertMatrix4x4Full(worldToView, viewToWorld);
    const RenderSettings* render = GetRenderSettingsPtr();
    const float fogDensity = render && render->GetUseFog() ? render->m_FogDensity : 0.0f;
    const float near2 = 2.0f * camera->GetNearClipPlane();
    const bool stereo = camera->IsStereoEnabled();

    // The player always plays: the frame's time steps the fades (a whole
    // step without a time manager).
    const TimeManager* time = GetTimeManagerPtr();
    UpdateVisibility(time ? time->GetDeltaTime() : 1.0f);
    auto registered = m_Cameras.find(camera);
    if (m_Entries.empty() || registered == m_Cameras.end())
        return 0;
    const dynamic_array<float>& brightness = registered->second;

    struct Drawn
    {
        const FlareEntry* entry;
        const Flare* flare;
        Texture* texture;
        float brightness;
    };
    dynamic_array<Drawn> drawn(kMemTempAlloc);
    size_t elements = 0;
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.visible || !(brightness[i] > 0.0f))
            continue;
        const Flare* flare = ResolveFlare(entry.flareID);
        Texture* texture = flare ? flare->m_FlareTexture.Dereference() : nullptr;
        if (texture == nullptr)
            continue;
        drawn.push_back(Drawn{&entry, flare, texture, brightness[i]});
        elements += flare->m_Elements.size();
    }
    if (elements == 0)
        return 0;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t vertexCount = static_cast<uint32_t>(elements * 4);
    const uint32_t indexCount = static_cast<uint32_t>(elements * 6);
    // Indices are 16 bits wide: 16383 elements need 65532 vertices and still fit, while 16384 need
    // 65536 and then no flare is drawn.
    if (vertexCount > 0xFFFF)
        return 0;
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunkShortIndices(sizeof(FlareVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return 0;
    FlareVertex* vertices = static_cast<FlareVertex*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    const bool linear = GetActiveColorSpace() == 1;
    dynamic_array<int> counts(kMemTempAlloc);
    int written = 0;
    for (const Drawn& d : drawn)
    {
        FlareQuadInput input;
        input.worldToView = worldToView;
        input.viewToWorld = viewToWorld;
        input.brightness = d.entry->brightness * d.brightness;
        input.color = d.entry->color;
        input.fogDensity = fogDensity;
        input.near2 = near2;
        input.directional = d.entry->directional != 0;
        input.position = d.entry->position;
        input.stereo = stereo;
        float tx = 0.0f, ty = 0.0f;
        d.texture->GetTexelSize(tx, ty);
        input.halfTexelX = 0.5f * tx;
        input.halfTexelY = 0.5f * ty;
        input.linearColorSpace = linear;
        const int n = BuildFlareQuads(input, *d.flare, vertices + written);
        counts.push_back(n);
        written += n;
    }
    for (int q = 0; q < written / 4; ++q)
    {
        // The two triangles share the diagonal from corner 0 to corner 2; quad 1 has base 4 and
        // gives 4, 5, 6, 4, 6, 7.
        const uint16_t base = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                  base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
        std::memcpy(indices + q * 6, quad, sizeof(quad));
    }
    vbo.ReleaseChunk(chunk, static_cast<uint32_t>(written), static_cast<uint32_t>(written / 4 * 6));

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Mono vertices are already in view space, so the camera's view matrix would transform them
    // twice; stereo vertices are in world space and need it.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    ShaderPassContext local;
    ShaderPassContext& context = GetGlobalPassContextPtr() ? GetGlobalPassContext() : local;
    const int32_t flareTextureName = s_FlareTexture.index;
    int draws = 0;
    uint32_t firstVertex = 0, runVertices = 0;
    Texture* runTexture = nullptr;
    int32_t channels = -1;
    // Draws the vertices gathered since the last texture change. Indices count from the start of
    // the chunk, so range.firstVertex stays 0 and the index offset moves instead: a run starting
    // at vertex 8 begins at byte 8 / 4 * 6 * 2 = 24. When SetPass has returned -1 the run is
    // dropped.
    auto drawRun = [&]() {
        if (runVertices == 0 || channels == -1)
            return;
        DynamicVBODrawRange range;
        range.vertexStride = sizeof(FlareVertex);
        range.firstVertex = 0;
        range.vertexCount = firstVertex + runVertices;
        range.indexStride = 2;
        range.firstIndexByte = firstVertex / 4 * 6 * 2;
        range.indexCount = runVertices / 4 * 6;
        VertexDeclaration* declaration = FlareVertexFormat()->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
        vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kFlareChannels, declaration, &range, 1);
        ++draws;
    };
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        if (drawn[i].texture != runTexture)
        {
            // The pending run has to go out before the new texture and pass are set. Only
            // neighbours are merged: textures A, A, B, A make three draws.
            drawRun();
            firstVertex += runVertices;
            runVertices = 0;
            runTexture = drawn[i].texture;
            context.properties.SetTextureWithID(flareTextureName, runTexture->GetTextureID().m_ID, runTexture->GetDimension(), 0);
            channels = material->SetPass(0, context, 0);
        }
        runVertices += static_cast<uint32_t>(counts[i]);
    }
    drawRun();
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    return draws;
}
