#include "Runtime/Animation/AnimatorBindingNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Crc32.h"

namespace kinetra
{
namespace
{
struct BindingHash
{
    int32_t index;
    uint32_t hash;
};

const char* const kMuscleNames[55] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right",
    "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out",
    "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
    "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
    "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out",
    "Right Hand Down-Up", "Right Hand In-Out"};
const char* const kGoalBones[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kTDoFBones[21] = {"Spine", "Chest", "UpperChest", "Neck", "Head", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
                                    "LeftToes", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes", "LeftShoulder",
                                    "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm",
                                    "RightHand"};
const char* const kAxes[4] = {".x", ".y", ".z", ".w"};

struct BindingNames
{
    dynamic_array<core::string> names{kMemDynamicArray};
    BindingHash hashes[kAnimatorBindingCount] = {};
    ~BindingNames() { names.clear_dealloc(); }
};
BindingNames s_Names;
const core::string s_Empty;
} // namespace

uint32_t ComputeNameHash(const char* name)
{
    if (!name)
        return 0;
    return Crc32Finalize(Crc32Update(Crc32Init(), name, strlen(name)));
}

void BuildAnimatorBindingNames()
{
    dynamic_array<core::string>& names = s_Names.names;
    names.clear();
    names.resize_initialized(kAnimatorBindingCount);
    int k = 0;
    for (const char* group : {"Motion", "Root"})
    {
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(group) + "T" + kAxes[a];
        for (int a = 0; a < 4; ++a)
            names[k++] = core::string(group) + "Q" + kAxes[a];
    }
    for (const char* bone : kGoalBones)
    {
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(bone) + "T" + kAxes[a];
        for (int a = 0; a < 4; ++a)
            names[k++] = core::string(bone) + "Q" + kAxes[a];
    }
    for (const char* muscle : kMuscleNames)
        names[k++] = muscle;
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : kFingerNames)
            for (const char* muscle : kFingerMuscleNames)
                names[k++] = core::string(hand) + finger + "." + muscle;
    for (const char* bone : kTDoFBones)
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(bone) + "TDOF" + kAxes[a];
    for (int i = 0; i < kAnimatorBindingCount; ++i)
        s_Names.hashes[i] = BindingHash{i, ComputeNameHash(names[i].c_str())};
    std::sort(s_Names.hashes, s_Names.hashes + kAnimatorBindingCount, [](const BindingHash& a, const BindingHash& b) { return a.hash < b.hash; });
}

void ReleaseAnimatorBindingNames() { s_Names.names.clear_dealloc(); }

const core::string& GetAnimatorBindingName(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_Names.names.size())
        return s_Empty;
    return s_Names.names[index];
}

uint32_t GetAnimatorBindingHash(int index)
{
    if (index < 0 || index >= kAnimatorBindingCount)
        return 0;
    if (s_Names.names.empty())
        BuildAnimatorBindingNames();
    return ComputeNameHash(s_Names.names[index].c_str());
}

int32_t FindAnimatorBindingIndex(uint32_t hash)
{
    if (s_Names.names.empty())
        return -1;
    const BindingHash* end = s_Names.hashes + kAnimatorBindingCount;
    const BindingHash* found = std::lower_bound(static_cast<const BindingHash*>(s_Names.hashes), end, hash, [](const BindingHash& a, uint32_t h) { return a.hash < h; });
    return found != end && found->hash == hash ? found->index : -1;
}

namespace
{
bool AnyCurve(const ClipMuscleConstant& clip, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (clip.m_IndexArray[i] != -1)
            return true;
    return false;
}
} // namespace

bool HasMotionCurves(const ClipMuscleConstant& clip) { return AnyCurve(clip, 0, 6); }
bool HasRootCurves(const ClipMuscleConstant& clip) { return AnyCurve(clip, 7, 13); }
bool HasHumanCurves(const ClipMuscleConstant& clip) { return AnyCurve(clip, 14, 199); }

uint32_t GetClipCurveCount(const ClipMuscleConstant& clip)
{
    const Clip* data = clip.m_Clip.Get();
    if (!data)
        return 0;
    return data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount + data->m_ConstantClip.data.Size();
}
} // namespace kinetra
