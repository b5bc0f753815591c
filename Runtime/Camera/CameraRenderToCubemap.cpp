// A camera renders the scene around it into the six faces of a cubemap or a
// cube render texture: one full render per face, a 90 degree square view
// along each axis, into a temporary texture copied into the face.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Rows of each face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kCubeFaceBases[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

// Applies to Cubemap targets only, whose faces are filled by reading pixels back. A cube render
// texture skips this test because it is drawn into directly.
bool IsRenderableCubemapFormat(int format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBAHalf;
}

// Shared by the two allocations that can fail: the texture the faces are rendered into and the
// smaller one used when supersampling.
const char kTemporaryFailed[] = "Error while rendering to cubemap - failed to get temporary render texture";
}

// Translates by the negated position first, then rotates, so the viewer ends at the origin looking
// down negative Z. For face 0 at position (5, 0, 0), the world point (7, 0, 0) becomes (2, 0, 0)
// and then (0, 0, -2), two units straight ahead. The face indexes the table unchecked and must be
// 0 to 5.
Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position)
{
    Matrix4x4f view;
    view.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = kCubeFaceBases[face][row][column];
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    return view * translation;
}

// Bit n of faceMask selects face n in the order of the basis table, so a mask of 5 renders +X and
// +Y and leaves the other faces untouched. The camera's own fields are overwritten during the walk
// and put back before the return, so every exit after that point has to pass through the restore
// block.
bool Camera::RenderToCubemap(Texture* texture, int faceMask, CullingFilterCallback callback, void* callbackData, int superSample)
{
    // At most one of the two casts succeeds, and the later code branches on which pointer is set.
    // A null texture leaves both null and ends in the last error below.
    Cubemap* cubemap = texture ? dynamic_cast<Cubemap*>(texture) : nullptr;
    RenderTexture* cubeTexture = texture ? dynamic_cast<RenderTexture*>(texture) : nullptr;
    if (cubemap)
    {
        if (!cubemap->IsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        if (!IsRenderableCubemapFormat(cubemap->GetTextureFormat()))
        {
            ErrorStringWithInstanceID(
                "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
                GetInstanceID());
            return false;
        }
    }
    else if (cubeTexture)
    {
        if (cubeTexture->GetDimension() != kTexDimCube)
        {
            ErrorStringWithInstanceID("Render texture must be a cubemap", GetInstanceID());
            return false;
        }
    }
    else
    {
        ErrorStringWithInstanceID("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    // Tested after the arguments, so a bad target is reported even without a device, while a
    // missing device returns false silently.
    if (!HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    // A call from inside a frame must not open or close another one. Only a frame begun here is
    // ended here, on the failure path below as well.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const int size = texture->GetWidth();
    const int scale = superSample < 1 ? 1 : superSample;
    // The temporary takes the cube render texture's colour format and sample count. A Cubemap
    // target gets the default format and one sample.
    const int colorFormat = cubeTexture ? cubeTexture->GetColorFormat() : kRTFormatDefault;
    const int samples = cubeTexture ? cubeTexture->GetAntiAliasing() : 1;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // With a face size of 128 and superSample 2 this is a 256 by 256 texture. One temporary serves
    // all the faces, each overwriting the last after it has been copied out.
    RenderTexture* temporary = GetTemporaryRenderTexture(pool, size * scale, size * scale, kDepthFormat24, colorFormat, 0u, 0, samples, 0);
    if (temporary == nullptr)
    {
        ErrorStringWithInstanceID(kTemporaryFailed, GetInstanceID());
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    // Saved before anything below changes the target, the projection or the culling direction.
    CameraDeviceState state;
    SaveDeviceState(state);
    const int32_t savedTarget = m_TargetTexture.instanceID;
    m_TargetTexture.instanceID = temporary->GetInstanceID();
    const int savedPath = m_RenderingPath;
    const float savedFov = m_FieldOfView;
    const float savedSavedFov = m_SavedFieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    const bool savedInvertCulling = device.GetInvertCulling();
    {
        // Lives until the end of this block, so the single-camera stack is gone before the fields
        // are restored.
        SingleCameraStackScope scope(*this);
        GetCameraRegistry().SetCurrentCamera(this, GetCameraRegistry().GetCurrentStackState());
        m_FieldOfView = 90.0f;
        m_SavedFieldOfView = 0.0f;
        m_Aspect = 1.0f;
        // Marks the aspect of 1 as explicitly set. Together with 90 degrees it makes six views
        // that meet at their edges without gaps or overlap.
        m_ImplicitAspect = false;
        MarkProjectionsDirty();
        // Paths 1 and 3 are kept; whatever else the camera resolves to is replaced by 1 for these
        // renders.
        const int path = GetRenderingPath();
        if (path != 1 && path != 3)
            m_RenderingPath = 1;
        device.SetInvertCulling(true);
        if (cubeTexture)
            cubeTexture->Create();

        ShaderPassContext* context = GetGlobalPassContextPtr();
        ShaderPassContext localContext;
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            m_CurrentTarget = temporary->GetInstanceID();
            m_WorldToViewMatrix = GetCubeFaceViewMatrix(face, GetPosition());
            // Keeps the face matrix in force instead of one derived from the camera's transform.
            m_ImplicitWorldToView = false;
            if (ScriptRenderPipelineActive())
            {
                UpdateVelocity();
                RenderThroughPipeline(kCameraRenderExplicit | kCameraRenderSetupViewport);
            }
            else
            {
                // Each face looks another way, so it is culled afresh. The caller's filter
                // callback is handed over here and takes part in this branch only.
                CullingResults results;
                results.cullingFilter = callback;
                results.cullingFilterData = callbackData;
                Cull(results);
                UpdateVelocity();
                RenderCulled(results, nullptr, kCameraRenderExplicit | kCameraRenderSetupViewport, DefaultPerformRenderFunction::Instance());
                // Requests made for the camera are drawn by the first face only.
                ClearPerCameraList(GetInstanceID(), 0);
            }
            // Falls back to the local context when there is no global one.
            ShaderPassContext& blitContext = context ? *context : localContext;
            Material* blit = GetBlitMaterial(0);
            if (cubeTexture)
            {
                if (blit)
                    BlitWithMaterial(blitContext, temporary, cubeTexture, 0, *blit, -1, kBlitSetRenderTarget | kBlitSetMainTexture, face,
                                     Vector2f(1, 1), Vector2f(0, 0));
            }
            else if (scale < 2)
            {
                // ReadPixels reads from the active render texture, so the temporary has to be made
                // active first.
                RenderTexture::SetActive(temporary);
                cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
            }
            else
            {
                // The supersampled image is first scaled down by a blit to the face size, since
                // ReadPixels copies texels one to one.
                RenderTexture* reduced = GetTemporaryRenderTexture(pool, size, size, kDepthFormatNone, colorFormat, 0u, 0, 1, 0);
                if (reduced == nullptr)
                    ErrorStringWithInstanceID(kTemporaryFailed, GetInstanceID());
                else
                {
                    if (blit)
                        BlitWithMaterial(blitContext, temporary, reduced, 0, *blit, -1, kBlitSetRenderTarget | kBlitSetMainTexture, -1,
                                         Vector2f(1, 1), Vector2f(0, 0));
                    RenderTexture::SetActive(reduced);
                    cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
                    // Returned within the iteration, so the next face can be given the same
                    // texture again.
                    ReleaseTemporaryRenderTexture(pool, reduced);
                }
            }
        }
    }
    m_RenderingPath = savedPath;
    m_ImplicitWorldToView = true;
    m_FieldOfView = savedFov;
    m_SavedFieldOfView = savedSavedFov;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    // The cached projections still hold the square 90 degree view and must be rebuilt from the
    // restored values.
    MarkProjectionsDirty();
    m_TargetTexture.instanceID = savedTarget;
    m_CurrentTarget = savedTarget;
    RestoreDeviceState(state);
    device.SetInvertCulling(savedInvertCulling);
    // Released only after the camera's targets point elsewhere, so the camera never refers to a
    // texture the pool may hand out again.
    ReleaseTemporaryRenderTexture(pool, temporary);
    // The faces read back are applied together, once, after the loop. A cube render texture
    // already holds its result.
    if (cubemap)
        cubemap->Apply(true, false);
    if (beganFrame)
        device.EndFrame();
    return true;
}
