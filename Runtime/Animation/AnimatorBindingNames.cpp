/*
 * Builds a fixed, ordered table of animator binding names and a second array of their hashes
 * sorted for binary search, so a binding converts between index, name and hash. Both arrays are
 * shared static state, filled together by the build function. Asking for a hash by index builds
 * them on demand, while the name and reverse lookups only read what is there. The remaining
 * functions test a clip's index array over ranges of that same order and count its curves.
 */
#include "Runtime/Animation/AnimatorBindingNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Crc32.h"

namespace kinetra
{
namespace
{
struct BindingHash
{
    // Place in the fixed name order, carried along because sorting by hash moves the entry.
    int32_t index;
    uint32_t hash;
};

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

// The order written here is the binding index itself, so moving a group shifts the ranges tested
// by the curve checks below. The groups together must fill exactly kAnimatorBindingCount entries.
void BuildAnimatorBindingNames()
{
    dynamic_array<core::string>& names = s_Names.names;
    names.clear();
    names.resize_initialized(kAnimatorBindingCount);
    int k = 0;
    // Each group takes seven entries: Motion 0 to 6, Root 7 to 13. "RootQ.w" is thus 7 + 3 + 3 =
    // 13.
    for (const char* group : {"Motion", "Root"})
    {
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(group) + "T" + kAxes[a];
        for (int a = 0; a < 4; ++a)
            names[k++] = core::string(group) + "Q" + kAxes[a];
    }
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const char* bone = HumanBoneName(HumanGoalBone(g, kGoalBone));
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(bone) + "T" + kAxes[a];
        for (int a = 0; a < 4; ++a)
            names[k++] = core::string(bone) + "Q" + kAxes[a];
    }
    for (int m = 0; m < kHumanMuscleCount; ++m)
        names[k++] = HumanMuscleName(m);
    // Finger entries run by hand, finger, then muscle: right hand, finger 2, muscle 1 lies 20 + 8
    // + 1 = 29 past the first.
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (int finger = 0; finger < 5; ++finger)
            for (int muscle = 0; muscle < 4; ++muscle)
                names[k++] = core::string(hand) + HumanFingerName(finger) + "." + HumanFingerMuscleName(muscle);
    for (int slot = 0; slot < kHumanTDoFCount; ++slot)
        for (int a = 0; a < 3; ++a)
            names[k++] = core::string(HumanBoneName(HumanTDoFBone(slot))) + "TDOF" + kAxes[a];
    for (int i = 0; i < kAnimatorBindingCount; ++i)
        s_Names.hashes[i] = BindingHash{i, ComputeNameHash(names[i].c_str())};
    std::sort(s_Names.hashes, s_Names.hashes + kAnimatorBindingCount, [](const BindingHash& a, const BindingHash& b) { return a.hash < b.hash; });
}

void ReleaseAnimatorBindingNames() { s_Names.names.clear_dealloc(); }

// The reference points into the table, so it must not be kept across a rebuild or release.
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
    // Hashed again from the name, since the stored hashes are in hash order and can't be read by
    // binding index.
    return ComputeNameHash(s_Names.names[index].c_str());
}

int32_t FindAnimatorBindingIndex(uint32_t hash)
{
    // Emptied names mark the table as not built; the hash array keeps its old contents after a
    // release.
    if (s_Names.names.empty())
        return -1;
    const BindingHash* end = s_Names.hashes + kAnimatorBindingCount;
    const BindingHash* found = std::lower_bound(static_cast<const BindingHash*>(s_Names.hashes), end, hash, [](const BindingHash& a, uint32_t h) { return a.hash < h; });
    // The search yields the first entry not below the hash, so equality must still be checked.
    return found != end && found->hash == hash ? found->index : -1;
}

namespace
{
// Both bounds are inclusive; -1 marks a binding without a curve.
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
