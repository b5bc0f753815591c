/*
 * Builds a looping animation clip whose curves are stored as dense samples, taken by calling each
 * curve's function at each frame time. The clip record and the samples are allocated from the
 * clip's own blob allocator. Samples and bindings both follow the order of the given curves, which
 * is what ties a curve to the binding it drives.
 */
#include "tests/Animator/Clips/DenseClip.h"

#include <cmath>

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
// Returns raw memory without running constructors, so a record placed in it needs a placement new.
template<class T>
T* BlobArrayOf(AnimationClip& clip, size_t count)
{
    return static_cast<T*>(clip.GetBlobAllocator().Allocate(sizeof(T) * count, alignof(T)));
}
}

AnimationClip* NewDenseClip(const char* name, const std::vector<DenseClipCurve>& curves, const std::vector<Object*>& references, float length,
                            int sampleRate)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    muscle->m_StartTime = 0;
    muscle->m_StopTime = length;
    muscle->m_LoopTime = true;
    clip->SetMuscleClipSize(1);
    kinetra::Clip* data = BlobArrayOf<kinetra::Clip>(*clip, 1);
    new (data) kinetra::Clip();
    // Both ends get a frame: 1 second at rate 10 gives 11. Rounding absorbs float error in the
    // product.
    const int frames = static_cast<int>(std::lround(length * sampleRate)) + 1;
    const size_t n = curves.size();
    float* samples = BlobArrayOf<float>(*clip, frames * n);
    for (int f = 0; f < frames; ++f)
        for (size_t c = 0; c < n; ++c)
            samples[f * n + c] = curves[c].value(static_cast<float>(f) / sampleRate);
    data->m_DenseClip.m_FrameCount = frames;
    data->m_DenseClip.m_CurveCount = static_cast<uint32_t>(n);
    data->m_DenseClip.m_SampleRate = static_cast<float>(sampleRate);
    data->m_DenseClip.m_SampleArray.data.Set(samples);
    data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(frames * n);
    muscle->m_Clip.Set(data);
    for (const DenseClipCurve& c : curves)
        clip->GetBindingConstant().genericBindings.push_back(c.binding);
    for (Object* o : references)
        clip->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(o->GetInstanceID()));
    return clip;
}
