#pragma once
// The render-loop driver: per camera render it turns the node queue into the
// opaque list (queue 2500 or less) and the transparent list of one record per
// visible node material, runs the loop of the camera's rendering path, then
// the steps every path shares after the opaque geometry.

#include <atomic>
#include <cstdint>
#include <utility>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

class Camera;
class Shader;
class RenderNodeQueue;
struct RenderLoopHolder;
struct ShaderPassContext;

struct RenderObjectData
{
    Shader* shader;
    uint32_t batchKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMesh;
    int16_t subShaderIndex; // -1: the loop picks
    uint16_t materialIndex;
    float sortDistance; // larger is nearer
    float viewDepth;
    uint32_t meshAndSubMesh;
    uint32_t sortingKey;
    uint32_t sortingGroup;
};

struct RenderLoopContext
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    Camera* camera;
    CameraCullingParameters cullingParameters;
    Matrix4x4f viewMatrix;
    RectInt viewport;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t cameraType;
    int32_t transparencySortMode; // 1 perspective, 2 orthographic, 3 custom axis
    uint8_t callerFlag;
    uint8_t hasReplacement;
    int32_t stackMode;
    CullingResults* cullingResults;
    RenderNodeQueue* nodeQueue;
    dynamic_array<RenderObjectData> opaque;
    dynamic_array<RenderObjectData> transparent;
    RenderLoopHolder* holder;

    RenderLoopContext();
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference frees the context.
    void Release();
};

// One per camera, living as long as the camera.
struct RenderLoopHolder
{
    RenderLoopContext* context = nullptr;
    ImageFilters imageFilters;
};

RenderLoopHolder* CreateRenderLoopHolder();
void DestroyRenderLoopHolder(RenderLoopHolder* holder);
void CreateRenderLoopContext(Camera& camera, CullingResults& results, RenderNodeQueue& queue, RenderLoopHolder& holder);
void ReleaseRenderLoopContext(RenderLoopHolder& holder);

// While set, a camera that draws straight to the screen, with no command
// buffers, render callbacks or image filters, culls but runs no render
// loop: the player sets it for headless frames nobody keeps, whose screen
// draws the device drops anyway.
void SetScreenRenderLoopsSkipped(bool skipped);
bool ScreenRenderLoopsSkipped();
// Whether the camera's render loop this frame would only draw to a screen
// nobody reads.
bool SkipsScreenRenderLoop(const Camera& camera, const RenderLoopHolder& holder, int32_t currentTarget);
// The same but for the active render texture, which only the render's own
// set-up makes the camera's.
bool ScreenRenderLoopSkippable(const Camera& camera, const RenderLoopHolder& holder, int32_t currentTarget);

// Builds the two lists of the context from its node queue.
void BuildRenderObjectLists(RenderLoopContext& context);
// The render queue of a node material.
int GetRenderObjectQueue(int customQueue, Shader* shader);

// Runs the holder's opaque or final image filters; their result becomes the
// camera's current target, set up again for drawing.
void RenderImageEffects(RenderLoopHolder& holder, bool opaque);

// Runs the camera's command buffers of the event on the node queue (when
// null, the queue of the camera's current render, else an empty one); before events 10, 16 and 17 the camera's render
// callbacks of kind 1, 0 and 2 run first. The second form uses the shared
// pass context (a local one where none exists).
void ExecuteCameraEvent(Camera& camera, int event, ShaderPassContext& context, RenderNodeQueue* queue);
void ExecuteCameraEvent(Camera& camera, int event, RenderNodeQueue* queue);

void DoRenderLoop(RenderLoopHolder& holder, int renderingPath, CullingResults& results, bool callerFlag);
// Draws with the forward loop what a deferred path handed back (the
// deferred shading path without fog).
// The depth textures a deferred path hands back (none on the forward path):
// made tells whether the loop made a separate depth texture.
struct LoopDepthTextures
{
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool made = false;
};
// Draws what a deferred path handed back forward, then adds it to the depth
// textures the path made.
void RenderLeftovers(int renderingPath, RenderLoopContext& context, CullingResults& results, const LoopDepthTextures& depth,
                     dynamic_array<RenderObjectData>& list);
// The camera's view and projection on the device: the jittered projection
// or the motion-vector one.
void SetCameraRenderMatrices(Camera& camera, bool jittered);

// The halo pass of a camera render, with the camera's view matrix.
void RenderHalosForCamera(CullingResults& results, Camera& camera);

// A reflection probe that may light a renderer: higher importance first,
// then (weights differing by more than about 0.00316) the larger weight,
// then the probe whose bounds centre is nearer the renderer's.
struct ReflectionProbeCandidate
{
    int64_t probeIndex;
    float weight;
    int32_t importance;
};
struct ReflectionProbeCandidateOrder
{
    const Vector3f* probeCenters; // by probe index
    Vector3f rendererCenter;
    bool operator()(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) const;
};
void SortReflectionProbeCandidates(ReflectionProbeCandidate* candidates, int count, const ReflectionProbeCandidateOrder& order);

// Introspective quicksort over records with the caller's "a goes before b";
// ranges of 31 or fewer finish by insertion sort, an exhausted budget by heap
// sort.
template<class T, class Less>
void RenderObjectSort(T* data, int count, Less less);

namespace RenderObjectSortDetail
{
template<class T, class Less>
int MedianOf3(T* d, int a, int b, int c, Less& less)
{
    if (less(d[b], d[a]))
        std::swap(a, b);
    if (less(d[c], d[b]))
    {
        if (less(d[c], d[a]))
            return a;
        return c;
    }
    return b;
}

template<class T, class Less>
void InsertionSort(T* d, int first, int last, Less& less)
{
    for (int i = first + 1; i <= last; ++i)
    {
        T value = d[i];
        int j = i;
        while (j > first && less(value, d[j - 1]))
        {
            d[j] = d[j - 1];
            --j;
        }
        d[j] = value;
    }
}

template<class T, class Less>
void SiftDown(T* d, int root, int count, Less& less)
{
    for (;;)
    {
        int child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && less(d[child], d[child + 1]))
            ++child;
        if (!less(d[root], d[child]))
            return;
        std::swap(d[root], d[child]);
        root = child;
    }
}

template<class T, class Less>
void HeapSort(T* d, int count, Less& less)
{
    for (int i = count / 2 - 1; i >= 0; --i)
        SiftDown(d, i, count, less);
    for (int end = count - 1; end > 0; --end)
    {
        std::swap(d[0], d[end]);
        SiftDown(d, 0, end, less);
    }
}

template<class T, class Less>
void Sort(T* d, int count, int budget, Less& less)
{
    while (count > 31)
    {
        if (budget <= 0)
        {
            HeapSort(d, count, less);
            return;
        }
        budget = budget / 2 + budget / 4;
        const int l = count - 1;
        const int m = l / 2;
        int pivotIndex;
        if (l > 64)
        {
            const int s = l / 8;
            pivotIndex = MedianOf3(d, MedianOf3(d, 0, s, 2 * s, less), MedianOf3(d, m - s, m, m + s, less),
                                   MedianOf3(d, l - 2 * s, l - s, l, less), less);
        }
        else
            pivotIndex = MedianOf3(d, 0, m, l, less);
        const T pivot = d[pivotIndex];
        int i = 0;
        int j = l;
        for (;;)
        {
            while (less(d[i], pivot))
                ++i;
            while (less(pivot, d[j]))
                --j;
            if (i >= j)
                break;
            std::swap(d[i], d[j]);
            ++i;
            --j;
        }
        // [0, j] and [j + 1, l]; the smaller side by recursion.
        const int leftCount = j + 1;
        const int rightCount = count - leftCount;
        if (leftCount < rightCount)
        {
            Sort(d, leftCount, budget, less);
            d += leftCount;
            count = rightCount;
        }
        else
        {
            Sort(d + leftCount, rightCount, budget, less);
            count = leftCount;
        }
    }
    if (count > 1)
        InsertionSort(d, 0, count - 1, less);
}
}

template<class T, class Less>
void RenderObjectSort(T* data, int count, Less less)
{
    if (data == nullptr || count < 2)
        return;
    RenderObjectSortDetail::Sort(data, count, count, less);
}
