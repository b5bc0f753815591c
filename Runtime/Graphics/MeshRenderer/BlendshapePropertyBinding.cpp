#include "Runtime/Graphics/MeshRenderer/BlendshapePropertyBinding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
const char kAttributePrefix[] = "blendShape.";
const char kPathPrefix[] = "m_BlendShapeWeights.Array.data[";
BlendshapePropertyBinding* s_Binding = nullptr;
thread_local std::string s_PathText;

SkinnedMeshRenderer* BoundRenderer(const AnimationBoundCurve& bind) { return dynamic_pptr_cast<SkinnedMeshRenderer>(bind.targetObject); }
}

float BlendshapePropertyBinding::GetFloatValue(const AnimationBoundCurve& bind) const
{
    SkinnedMeshRenderer* renderer = BoundRenderer(bind);
    return renderer ? renderer->GetBlendShapeWeight(static_cast<uint32_t>(bind.boundValue)) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const AnimationBoundCurve& bind, float value) const
{
    if (SkinnedMeshRenderer* renderer = BoundRenderer(bind))
        renderer->SetBlendShapeWeight(bind.boundValue, value);
}

bool BlendshapePropertyBinding::GenerateBinding(const char* path, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    if ((referenceCurveFlags & 1) != 0 || path == nullptr || strncmp(path, kAttributePrefix, sizeof(kAttributePrefix) - 1) != 0)
        return false;
    const char* name = path + sizeof(kAttributePrefix) - 1;
    out.attribute = Crc32Finalize(Crc32Update(Crc32Init(), name, strlen(name)));
    return true;
}

const TypeRecord* BlendshapePropertyBinding::GetValueType(const AnimationGenericBinding&) const { return GetPseudoType(kPseudoTypeFloat); }

const TypeRecord* BlendshapePropertyBinding::BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const
{
    SkinnedMeshRenderer* renderer = dynamic_pptr_cast<SkinnedMeshRenderer>(target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return nullptr;
    const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == binding.attribute)
        {
            outValue = static_cast<int32_t>(i);
            return GetPseudoType(kPseudoTypeFloat);
        }
    return nullptr;
}

const char* BlendshapePropertyBinding::PropertyPathToCurveAttribute(Object* target, const char* path) const
{
    s_PathText.clear();
    SkinnedMeshRenderer* renderer = dynamic_pptr_cast<SkinnedMeshRenderer>(target);
    Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
    if (path == nullptr || mesh == nullptr || strncmp(path, kPathPrefix, sizeof(kPathPrefix) - 1) != 0)
        return "";
    const long index = strtol(path + sizeof(kPathPrefix) - 1, nullptr, 10);
    const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
    if (index >= static_cast<long>(channels.size()))
        return "";
    s_PathText = kAttributePrefix;
    if (index >= 0)
        s_PathText += channels[static_cast<size_t>(index)].name.c_str();
    return s_PathText.c_str();
}

const char* BlendshapePropertyBinding::BoundCurveToPropertyPath(const AnimationBoundCurve& bind) const
{
    s_PathText = std::string(kPathPrefix) + std::to_string(bind.boundValue) + "]";
    return s_PathText.c_str();
}

void RegisterBlendshapePropertyBinding()
{
    IRectTransformAnimationServices* animation = GetRectTransformAnimationServices();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VELMO_NEW(BlendshapePropertyBinding, kMemAnimation);
    animation->RegisterAnimationBinding(TypeOf<SkinnedMeshRenderer>(), kBlendShapeBindingKind, s_Binding);
}

void CleanupBlendshapePropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<SkinnedMeshRenderer>(), kBlendShapeBindingKind);
    VELMO_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

BlendshapePropertyBinding* GetBlendshapePropertyBinding() { return s_Binding; }
