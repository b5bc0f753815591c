#pragma once
// A clip for animator tests whose curves are sampled densely from functions
// of time, with the bindings the curves drive.

#include <functional>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"

struct DenseClipCurve
{
    GenericBinding binding;
    std::function<float(float)> value; // of the time in seconds
};

// A looping clip of `length` seconds sampled at `sampleRate`; reference
// curves give rows of `references`.
AnimationClip* NewDenseClip(const char* name, const std::vector<DenseClipCurve>& curves, const std::vector<Object*>& references = {},
                            float length = 1.0f, int sampleRate = 10);
