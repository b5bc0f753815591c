#include "Managed/VelmoEngine/PlayableAsset.h"

#include <cstring>

#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace Playables
{
namespace
{
// The asset's own override of the base member, called through the runtime
// so a script's replacement runs; its boxed result.
XentraObject* CallVirtual(PlayableAsset* asset, const char* name, int parameters, void** args)
{
    const XentraMethod* base = XentraClassBinding<PlayableAsset>::klass->FindMethod(name, parameters);
    const XentraMethod* method = base ? xentra_object_get_virtual_method(asset, base) : nullptr;
    if (!method)
        RaiseNullReference();
    XentraException* exception = nullptr;
    XentraObject* result = xentra_runtime_invoke(method, asset, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
    return result;
}
} // namespace

Playable PlayableAsset::CreatePlayable(PlayableGraph, GameObject*) { return Playable{PlayableHandle::Null()}; }

double PlayableAsset::get_duration() { return PlayableBinding::kDefaultDuration; }

void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* address)
{
    Playable result{PlayableHandle::Null()};
    if (!Object::op_Equality(asset, nullptr))
    {
        void* args[] = {&graph, owner};
        XentraObject* boxed = CallVirtual(asset, "CreatePlayable", 2, args);
        if (boxed)
            std::memcpy(&result, xentra_object_unbox(boxed), sizeof(result));
    }
    std::memcpy(address, &result, sizeof(result));
}

void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* address)
{
    if (asset == nullptr)
        RaiseNullReference();
    XentraObject* boxed = CallVirtual(asset, "get_duration", 0, nullptr);
    double duration = PlayableBinding::kDefaultDuration;
    if (boxed)
        std::memcpy(&duration, xentra_object_unbox(boxed), sizeof(duration));
    std::memcpy(address, &duration, sizeof(duration));
}

void RegisterPlayableAssetClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine.Playables";
    RegisterPlayableHandleClasses(image);
    XentraClassBuilder<PlayableGraph>(image, ns, "PlayableGraph")
        .Field("m_Handle", &PlayableGraph::m_Handle, kXentraFieldPrivate)
        .Field("m_Version", &PlayableGraph::m_Version, kXentraFieldPrivate);
    XentraClassBuilder<PlayableAsset, ScriptableObject>(image, ns, "PlayableAsset", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .VirtualMethod("CreatePlayable", &PlayableAsset::CreatePlayable)
        .VirtualMethod("get_duration", &PlayableAsset::get_duration)
        .Method("Internal_CreatePlayable", &PlayableAsset::Internal_CreatePlayable, kXentraMethodPrivate)
        .Method("Internal_GetPlayableAssetDuration", &PlayableAsset::Internal_GetPlayableAssetDuration, kXentraMethodPrivate);
}
} // namespace Playables
} // namespace VelmoEngine
