#pragma once
// VelmoEngine.Playables.PlayableAsset: the script asset the engine asks to
// make a playable for a graph and owner, and to report its duration; both
// are virtual members scripts replace. VelmoEngine.Playables.PlayableGraph
// is the handle of the graph the engine passes in.

#include <cstdint>

#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

class XentraImage;

namespace VelmoEngine
{
class GameObject;

namespace Playables
{
struct PlayableGraph
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;
};

class PlayableAsset : public ScriptableObject
{
public:
    // The base makes no playable: the null playable.
    virtual Playable CreatePlayable(PlayableGraph graph, GameObject* owner);
    // Positive infinity unless a script says otherwise.
    virtual double get_duration();

    // Called by the engine by name; the results go to the native address.
    static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* address);
    static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* address);
};

void RegisterPlayableAssetClasses(XentraImage* image);
} // namespace Playables
} // namespace VelmoEngine
