#pragma once
// Blob characters and their mask.
//
// BlobCharacter: a soft round character on a 2D body. Its core part bobs
// along a direction by a looping curve (the animated offset), and its shape
// holds what sizes and squashes it.
//
// BlobRoomParts: what a room with blobs gives the mask renderer, found on
// its level content's object: the roster of blobs, the two focus records,
// the display and blob renderers and the room's main camera.
//
// BlobMaskRenderer: every frame hands the blobs' positions, squared radii
// and squash to the blob material, which draws them on a quad in a layer of
// its own; a second camera renders that layer alone into a texture 128
// pixels high, which the display material shows over the world through the
// view rectangle, with the focus point highlighted.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Material;
class Renderer;
class RenderTexture;
class Rigidbody2D;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class DeviceGenerationSet;

class BlobCorePart : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Vector3 direction{0.0f, 1.0f, 0.0f};
    VelmoEngine::AnimationCurve* curve = nullptr;
    float time = 0.0f;

    // The direction times the curve at the part's current time; zero
    // without a curve.
    VelmoEngine::Vector3 GetAnimatedOffset();
    // Runs the curve's time on, looping at its end.
    void Advance(float dt);
};

class BlobShape : public XentraObject
{
public:
    VelmoEngine::Vector2 growth{};
    float size = 1.0f;
    VelmoEngine::Vector2 squash{1.0f, 1.0f};
};

class BlobCharacter : public ModularBehaviour
{
public:
    // States with a radius of their own.
    static constexpr int32_t kStateLarge = 2;
    static constexpr int32_t kStateMedium = 3;

    VelmoEngine::Rigidbody2D* body = nullptr;
    int32_t state = 0;
    BlobCorePart* corePart = nullptr;
    BlobShape* shape = nullptr;

    void Ctor();
    void OnUpdateHook() override;
};

class BlobFocus : public XentraObject
{
public:
    bool flag = false;
    VelmoEngine::Transform* focus = nullptr;
};

class BlobRoomParts : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<BlobCharacter*> roster;
    BlobFocus* focusPrimary = nullptr;
    BlobFocus* focusSecondary = nullptr;
    VelmoEngine::Renderer* displayRenderer = nullptr;
    VelmoEngine::Renderer* blobRenderer = nullptr;
    VelmoEngine::Camera* mainCamera = nullptr;

    void Ctor();
};

class TierKeyword : public XentraObject
{
public:
    XentraString* keyword = nullptr;
    DeviceGenerationSet* filter = nullptr;
};

class BlobMaskRenderer : public ModularBehaviour
{
public:
    static constexpr int32_t kMaxBlobs = 20;
    static constexpr int32_t kMaskHeight = 128;
    // The engine's default render-texture format.
    static constexpr int32_t kDefaultFormat = 7;
    static const char* const kMaskLayerName;
    static const char* const kCameraName;
    static const char* const kBlobCountProperty;
    static const char* const kBlobPositionsProperty;
    static const char* const kBlobShapesProperty;
    static const char* const kFocusProperty;
    static const char* const kViewRectProperty;
    static const char* const kBlobRangeProperty;

    VelmoEngine::Material* blobMaterialSource = nullptr;
    VelmoEngine::Material* displayMaterialSource = nullptr;
    XentraArrayRef<TierKeyword*> tierKeywords;
    VelmoEngine::Material* blobMaterial = nullptr;
    VelmoEngine::Material* displayMaterial = nullptr;
    int32_t countId = -1;
    int32_t positionsId = -1;
    int32_t shapesId = -1;
    int32_t focusId = -1;
    XentraListRef<VelmoEngine::Vector4> blobPositions;
    XentraListRef<VelmoEngine::Vector4> blobShapes;
    int32_t maskLayer = -1;
    VelmoEngine::Camera* maskCamera = nullptr;
    VelmoEngine::RenderTexture* maskTexture = nullptr;
    VelmoEngine::Renderer* displayRenderer = nullptr;
    XentraListRef<BlobCharacter*> blobRoster;
    BlobFocus* focusPrimary = nullptr;
    BlobFocus* focusSecondary = nullptr;
    XentraArrayRef<int32_t> formatCandidates;
    // The view rectangle given to the display material.
    VelmoEngine::Vector4 viewRect{};
    // The world z of the blob quad the mask camera renders.
    float maskPlaneZ = 0.0f;
    // The display quad as the level placed it: its world position and local
    // scale, where its mesh's centre and unit axes lie in the world, and the
    // mesh coordinates of world points on its plane (of the origin, and per
    // unit of world x and of world y).
    VelmoEngine::Vector3 displayBasePosition{}, displayBaseScale{};
    VelmoEngine::Vector3 displayWorldCentre{}, displayWorldAxisX{}, displayWorldAxisY{};
    VelmoEngine::Vector3 displayMeshOrigin{}, displayMeshPerX{}, displayMeshPerY{};
    bool displayFitted = false;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;
    void Setup();
    void UpdateBlobs();
    int32_t ChooseTextureFormat();
    // The mask's width for a screen: the rounded aspect (at least 1) times
    // the mask's height.
    static int32_t MaskWidth(int32_t screenWidth, int32_t screenHeight);
    // The blob's radius factor for its state.
    static float BaseRadius(int32_t state);
    // The first keyword whose filter leaves the device out, or -1.
    int32_t ChosenKeyword();

    // The display quad covers the whole view, but it shows only where the
    // mask it samples is set, and blends nothing elsewhere: each frame it is
    // narrowed to the world rectangle the blobs can set the mask in, so the
    // rasterizer shades that part alone (each pixel's colour is a function
    // of its world point). It keeps its placement when there is no bound.
    void FitDisplayToBlobs();
    // The world rectangle (lowest x, y, highest x, y) the mask can show in;
    // false when it can be set anywhere the display samples.
    bool BlobReach(VelmoEngine::Vector4& rect);

private:
    void MakeMaskCamera(VelmoEngine::Camera* mainCamera);
    void MeasureDisplayQuad(VelmoEngine::Transform* quad);
    void SetViewRectangle();
    void ApplyKeywords();
};

// The blob parts of the current level content; none when it has none.
BlobRoomParts* BlobRoomView();

void RegisterBlobMaskClasses(XentraImage* image);
} // namespace Game
