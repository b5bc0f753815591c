/*
 * Keeps one preview state on the heap and draws from it on each Render call: a due timer step
 * picks the next renderer, RefreshTexture brings the texture in line with the runtime's content
 * key, then the bounds box and the texture are drawn. Step collects the renderer list afresh from
 * the lightmap settings, so the stored index has to be fitted to a list that may have changed
 * size. CreateGIPreview must run before GetGIPreview is used.
 */
#include "Runtime/GI/Enlighten/GIPreview.h"

#include <algorithm>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeTextureJob.h"
#include "Runtime/GI/Enlighten/GIPreviewDrawing.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlatformServices.h"

namespace
{
GIPreviewState* s_Preview = nullptr;

struct Candidate
{
    int32_t renderer;
    Hash128 system;
};

// One entry per renderer of the GI mapping, in mapping order.
std::vector<Candidate> CollectCandidates()
{
    std::vector<Candidate> out;
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return out;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (const EnlightenRendererInformation& r : mapping.GetRenderers())
    {
        // Stays the default hash when systemId is negative or past the last system. The renderer
        // is listed all the same, so positions here match the mapping's own.
        Hash128 system;
        if (r.systemId >= 0 && r.systemId < static_cast<int32_t>(mapping.GetSystems().size()))
            system = mapping.GetSystems()[static_cast<size_t>(r.systemId)].inputSystemHash;
        out.push_back(Candidate{r.renderer.GetInstanceID(), system});
    }
    return out;
}

void DropTexture(GIPreviewState& state)
{
    if (state.texture)
        DestroyObject(state.texture);
    state.texture = nullptr;
}
}

bool HasGIPreview()
{
    return s_Preview != nullptr;
}

// Dereferences without a check, so call it only while HasGIPreview() is true.
GIPreviewState& GetGIPreview()
{
    return *s_Preview;
}

void CreateGIPreview()
{
    if (s_Preview == nullptr)
        s_Preview = VELMO_NEW(GIPreviewState, kMemGI);
}

void DestroyGIPreview()
{
    if (s_Preview == nullptr)
        return;
    // The state holds only a raw pointer, so the texture is destroyed first, while it can still be
    // reached.
    DropTexture(*s_Preview);
    VELMO_DELETE(s_Preview, kMemGI);
    s_Preview = nullptr;
}

void GIPreview::Step(GIPreviewState& state, int32_t count)
{
    const std::vector<Candidate> candidates = CollectCandidates();
    const int32_t n = static_cast<int32_t>(candidates.size());
    if (n == 0)
        return;
    // With n = 5, index 4 and count 1 give 5, which wraps to 0; index 1 and count -7 give 1 - 2 =
    // -1, which wraps to 4. The clamp matters when the list shrank: index 9 with n = 3 and count 1
    // gives 10, then 7, then 2.
    int32_t index = state.currentIndex + count % n;
    if (index < 0)
        index += n;
    else if (index >= n)
        index -= n;
    index = std::clamp(index, 0, n - 1);
    state.currentIndex = index;
    // The index has moved even if this renderer is not loaded. Target and system then stay as they
    // were, and the next step goes on from the new index.
    if (Object::IDToPointer(candidates[static_cast<size_t>(index)].renderer) != nullptr)
    {
        state.target = candidates[static_cast<size_t>(index)].renderer;
        state.systemKey = candidates[static_cast<size_t>(index)].system;
    }
}

void GIPreview::RefreshTexture(GIPreviewState& state)
{
    EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
    if (gi == nullptr)
        return;
    const Hash128 key = gi->GetTextureJobKey(state.systemKey, state.textureKind);
    // A job that failed keeps its key too: it is tried again only when the
    // key moves, not every frame.
    if (key == state.cachedTextureHash)
        return;
    state.cachedTextureHash = Hash128();
    DropTexture(state);
    state.texture = dynamic_pptr_cast<Texture2D>(Object::IDToPointer(CreateEnlightenRuntimeTextureJob(state.systemKey, state.textureKind)));
    state.cachedTextureHash = key;
}

void GIPreview::Render(GIPreviewState& state)
{
    if (!IsInPlayMode() || GetEnlightenRuntimeManager() == nullptr)
        return;
    if (state.stepping[0] && !state.stepping[1] && GetTimeSinceStartup() > state.nextStepTime)
    {
        // Counted from now, not from the missed due time, so a long frame causes one step and no
        // burst of them.
        state.nextStepTime = GetTimeSinceStartup() + state.stepInterval;
        Step(state, 1);
    }
    if (state.target == 0 || Object::IDToPointer(state.target) == nullptr)
        return;
    RefreshTexture(state);
    if (state.texture == nullptr)
        return;
    // Through the setter, so the sampler the draw uses takes the mode.
    const int previousFilter = state.texture->GetSettings().m_FilterMode;
    state.texture->SetFilterMode(state.filterMode);
    Renderer* renderer = dynamic_pptr_cast<Renderer>(Object::IDToPointer(state.target));
    if (renderer != nullptr)
    {
        if (MeshRenderer* mesh = dynamic_cast<MeshRenderer*>(renderer))
            DrawBoundsBox(mesh->GetWorldAABB());
        DrawGITexturePreview(state.texture, 1, renderer, state.textureKind, 1.0f);
    }
    state.texture->SetFilterMode(previousFilter);
}
