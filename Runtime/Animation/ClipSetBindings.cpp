/*
 * Merges the curve bindings of a list of clips into one layout of value slots and gives each clip
 * maps from those slots to its own curve numbers. BuildClipSetBindings goes over the clips'
 * bindings twice. The first pass collects distinct bindings in a BindingSet and decides whether
 * each is constant or varying. A sort then fixes the slot numbers, and the second pass looks each
 * binding up again and writes its curve number into the clip's map. Both passes count curves from
 * the same per-binding curve count, so their numbering has to stay in step.
 */
#include "Runtime/Animation/ClipSetBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoScript.h"

namespace kinetra
{
namespace
{
const int32_t kTransformTypeID = 4;
const int32_t kAnimatorTypeID = 95;
// Only together with the Animator type ID does this custom type mark a humanoid channel; on
// another type it has no special meaning here.
const uint8_t kHumanoidCustomType = 8;

bool IsRotation(uint32_t attribute) { return attribute == 2 || attribute == 4; }
// Folds the two forms of a rotation, four-curve attribute 2 and three-curve attribute 4, into
// class 2, so clips that store the same rotation differently share one slot.
uint32_t RotationClass(uint32_t attribute) { return attribute == 4 ? 2 : attribute; }

// What the set knows of one binding: its slot (kind and index) and whether it varies. The index
// counts within its kind, so a position and a float can both have index 0.
struct ValueRecord
{
    int32_t kind = kValueNone;
    int32_t index = -1;
    // 0 until a clip has been looked at, 2 while each clip seen so far holds the same constant, 3
    // once it varies. It never goes back from 3.
    int32_t state = 0;
    // The constant from the first clip that has the binding; meaningful only in state 2.
    float values[4] = {};
};

struct Entry
{
    // The binding as first met. A later clip may use the other rotation form, so its own binding
    // has to be asked for the form.
    GenericBinding binding;
    ValueRecord value;
};

// Equal instance IDs match at once, which includes two bindings without a script (both 0).
// Different IDs still match when both scripts resolve and agree in class name, namespace and
// assembly.
bool SameScript(const GenericBinding& a, const GenericBinding& b)
{
    const int32_t ia = a.script.GetInstanceID();
    const int32_t ib = b.script.GetInstanceID();
    if (ia == ib)
        return true;
    if (ia == 0 || ib == 0)
        return false;
    MonoScript* sa = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(ia));
    MonoScript* sb = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(ib));
    return sa && sb && sa->GetScriptClassName() == sb->GetScriptClassName() && sa->GetNameSpace() == sb->GetNameSpace() &&
           sa->GetAssemblyName() == sb->GetAssemblyName();
}

bool SameBinding(const GenericBinding& a, const GenericBinding& b)
{
    if (a.path != b.path || RotationClass(a.attribute) != RotationClass(b.attribute) || a.typeID != b.typeID || a.isPPtrCurve != b.isPPtrCurve)
        return false;
    // For a rotation the custom type is the Euler order, which is kept per clip in rotationOrders,
    // so a difference there must not split the slot. For other bindings it is part of the
    // identity.
    if (!(IsRotation(a.attribute) && IsRotation(b.attribute)) && a.customType != b.customType)
        return false;
    return SameScript(a, b);
}

// Bindings that SameBinding calls equal must hash equally, so both rotation forms use 0x20002,
// which is 2 * 65537, the value attribute 2 would give anyway. Type, custom type and script are
// left out; such collisions are settled by SameBinding.
uint32_t HashBinding(const GenericBinding& b)
{
    const uint32_t h = b.path ^ (IsRotation(b.attribute) ? 0x20002u : b.attribute * 65537u);
    return h & ~3u;
}

// Distinct bindings in first-seen order, found through their hash.
class BindingSet
{
public:
    Entry* Find(const GenericBinding& b)
    {
        auto range = m_ByHash.equal_range(HashBinding(b));
        for (auto it = range.first; it != range.second; ++it)
            if (SameBinding(m_Entries[it->second].binding, b))
                return &m_Entries[it->second];
        return nullptr;
    }
    // Returns the existing entry for an equal binding, so the first one seen represents the rest.
    // The reference holds only until the next insertion, which may move the vector's storage.
    Entry& Insert(const GenericBinding& b)
    {
        if (Entry* e = Find(b))
            return *e;
        // The size before the push is the position the new entry is about to take.
        m_ByHash.emplace(HashBinding(b), m_Entries.size());
        m_Entries.push_back(Entry{b, ValueRecord()});
        return m_Entries.back();
    }
    std::vector<Entry>& Entries() { return m_Entries; }
    // Must run after the entries are reordered: the hash table stores positions, and after a sort
    // they would lead to other entries.
    void Reindex()
    {
        m_ByHash.clear();
        for (size_t i = 0; i < m_Entries.size(); ++i)
            m_ByHash.emplace(HashBinding(m_Entries[i].binding), i);
    }

private:
    std::vector<Entry> m_Entries;
    std::unordered_multimap<uint32_t, size_t> m_ByHash;
};

bool SortBefore(const Entry& x, const Entry& y)
{
    // Varying (3) comes before constant (2). Transform entries therefore form a varying run
    // followed by a constant run, and slots handed out in this order put the varying ones first
    // within each Transform kind.
    if (x.value.state != y.value.state)
        return x.value.state > y.value.state;
    const GenericBinding& a = x.binding;
    const GenericBinding& b = y.binding;
    const bool ta = a.typeID == kTransformTypeID, tb = b.typeID == kTransformTypeID;
    if (ta != tb)
        return ta;
    if (ta)
    {
        // Positions, then rotations, then scales, each by path. Using the class keeps both
        // rotation forms in one run.
        if (RotationClass(a.attribute) != RotationClass(b.attribute))
            return RotationClass(a.attribute) < RotationClass(b.attribute);
        return a.path < b.path;
    }
    if (a.typeID != b.typeID)
        return a.typeID < b.typeID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return RotationClass(a.attribute) < RotationClass(b.attribute);
}

// Copy-constructs the items into one block of the allocator. An empty list gives null, as does a
// failed allocation.
template<class T>
T* CopyToAllocator(memory::Allocator& allocator, const std::vector<T>& items, size_t alignment = 4)
{
    if (items.empty())
        return nullptr;
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * items.size(), alignment));
    if (out)
        for (size_t i = 0; i < items.size(); ++i)
            new (&out[i]) T(items[i]);
    return out;
}

// One map entry per slot. The index maps are filled with -1 because curve 0 is a valid curve; 0 is
// the fill for the order and reference flags. A kind without slots has a null map.
int16_t* NewMap(memory::Allocator& allocator, uint32_t count, int16_t fill)
{
    if (count == 0)
        return nullptr;
    int16_t* map = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * count, 2));
    if (map)
        for (uint32_t i = 0; i < count; ++i)
            map[i] = fill;
    return map;
}

void Free(memory::Allocator& allocator, void* p)
{
    if (p)
        allocator.Deallocate(p);
}
}

int GetTransformBindingCurveCount(uint32_t attribute)
{
    if (attribute == 2)
        return 4;
    return attribute == 1 || attribute == 3 || attribute == 4 ? 3 : 1;
}

// The step by which both passes advance through a clip's curves: a position, a quaternion and a
// float take curves 0 to 2, 3 to 6 and 7.
int GetBindingCurveCount(const GenericBinding& binding)
{
    return binding.typeID == kTransformTypeID ? GetTransformBindingCurveCount(binding.attribute) : 1;
}

// Returns null if the set's header cannot be made. A null clip, or one without a muscle clip,
// keeps its place in the set but gets no maps and adds no bindings.
ClipSetBindings* BuildClipSetBindings(const dynamic_array<AnimationClip*>& clips, memory::Allocator& allocator)
{
    ClipSetConstant* set = MakeClipBindingSet(static_cast<uint32_t>(clips.size()), allocator);
    if (!set)
        return nullptr;
    std::vector<ClipMuscleConstant*> muscles(clips.size(), nullptr);
    std::vector<const AnimationClipBindingConstant*> bindings(clips.size(), nullptr);
    for (size_t c = 0; c < clips.size(); ++c)
    {
        ClipCurveMap& map = set->clips[c];
        map.clip = clips[c];
        if (!clips[c])
            continue;
        ClipMuscleConstant* muscle = clips[c]->GetMuscleClip();
        if (!muscle)
            continue;
        muscles[c] = muscle;
        // One clip with any of these entries set is enough to mark the whole set.
        for (int i = 0; i < 14; ++i)
            if (muscle->m_IndexArray[i] != -1)
                set->hasRootMotion = true;
        bindings[c] = &clips[c]->GetBindingConstant();
        // Borrowed from the clip's binding constant, not copied, so it is valid only as long as
        // that array stays in place.
        map.pptrCurveMapping = bindings[c]->pptrCurveMapping.empty() ? nullptr : bindings[c]->pptrCurveMapping.data();
    }

    // Step 2: distinct bindings and whether they vary.
    BindingSet distinct;
    for (size_t c = 0; c < clips.size(); ++c)
    {
        if (!muscles[c])
            continue;
        const Clip* data = muscles[c]->m_Clip.Get();
        const uint32_t streamed = data ? data->m_StreamedClip.curveCount : 0;
        const uint32_t dense = data ? data->m_DenseClip.m_CurveCount : 0;
        const uint32_t constantCount = data ? data->m_ConstantClip.data.Size() : 0;
        const float* constants = data ? data->m_ConstantClip.data.Begin() : nullptr;
        // Number of the current binding's first curve within this clip.
        uint32_t r = 0;
        for (const GenericBinding& b : bindings[c]->genericBindings)
        {
            Entry& e = distinct.Insert(b);
            const int n = GetBindingCurveCount(b);
            // A clip's curves run streamed, dense, constant. With 4 streamed and 3 dense curves, a
            // binding at r = 5 varies, while one at r = 9 starts at constant value 2. Bindings
            // outside Transform count as varying even in the constant part, so only Transform
            // bindings yield default values.
            if (r < streamed + dense)
                e.value.state = 3;
            else if (b.typeID == kTransformTypeID)
            {
                const uint32_t at = r - (streamed + dense);
                // A constant index past the clip's constant values reads
                // nothing: the binding counts as varying.
                if (!constants || at + static_cast<uint32_t>(n) > constantCount)
                    e.value.state = 3;
                else if (e.value.state == 0)
                {
                    e.value.state = 2;
                    for (int k = 0; k < n && k < 4; ++k)
                        e.value.values[k] = constants[at + k];
                }
                else if (e.value.state == 2)
                {
                    // Compared with the first clip's values, not the previous clip's, so small
                    // differences cannot add up along the list. A clip that lacks the binding has
                    // no say: the value stays constant.
                    for (int k = 0; k < n && k < 4; ++k)
                        if (std::fabs(e.value.values[k] - constants[at + k]) > 0.000001f)
                        {
                            e.value.state = 3;
                            break;
                        }
                }
            }
            else
                e.value.state = 3;
            r += static_cast<uint32_t>(n);
        }
    }

    // Steps 3 and 4: order and slots.
    std::vector<Entry>& entries = distinct.Entries();
    // Slots are numbered in this order, so the sort has to be done before any index is given out.
    // Ties keep first-seen order.
    std::stable_sort(entries.begin(), entries.end(), SortBefore);
    distinct.Reindex();
    uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, discretes = 0;
    for (Entry& e : entries)
    {
        const GenericBinding& b = e.binding;
        if (b.typeID == kTransformTypeID)
        {
            // The record is rebuilt with its kind and slot but carries state and values over,
            // since the lists below still read them.
            if (b.attribute == 1)
                e.value = ValueRecord{kValuePosition, static_cast<int32_t>(positions++), e.value.state, {e.value.values[0], e.value.values[1], e.value.values[2], e.value.values[3]}};
            else if (b.attribute == 3)
                e.value = ValueRecord{kValueScale, static_cast<int32_t>(scales++), e.value.state, {e.value.values[0], e.value.values[1], e.value.values[2], e.value.values[3]}};
            else if (IsRotation(b.attribute))
                e.value = ValueRecord{kValueRotation, static_cast<int32_t>(rotations++), e.value.state, {e.value.values[0], e.value.values[1], e.value.values[2], e.value.values[3]}};
            else
            {
                // A Transform attribute outside 1 to 4 gets no slot, yet stays in the transform
                // list and still takes one curve.
                e.value.kind = kValueNone;
                e.value.index = -1;
            }
        }
        else if (b.isEnumCurve || b.isPPtrCurve)
        {
            // Enum and object reference curves share one run of discrete slots;
            // discreteIsReference tells them apart per clip.
            e.value.kind = kValueDiscrete;
            e.value.index = static_cast<int32_t>(discretes++);
        }
        else if (b.typeID == kAnimatorTypeID && b.customType == kHumanoidCustomType)
        {
            // A humanoid channel gets a float slot rather than none: the
            // animator reads these slots as its human pose.
            e.value.kind = kValueFloat;
            e.value.index = static_cast<int32_t>(floats++);
        }
        else
        {
            e.value.kind = kValueFloat;
            e.value.index = static_cast<int32_t>(floats++);
        }
    }

    // Step 5: the lists.
    std::vector<GenericBinding> floatList, enumList, pptrList;
    std::vector<TransformBinding> transformList;
    std::vector<float> defaults;
    uint32_t varyingTransforms = 0;
    for (const Entry& e : entries)
    {
        const GenericBinding& b = e.binding;
        if (b.typeID == kTransformTypeID)
        {
            // Entries come varying first, so the first varyingTransforms items here have no
            // default and the rest match the defaults in order. A constant position followed by a
            // constant quaternion adds 3 + 4 = 7 floats.
            transformList.push_back(TransformBinding{b.path, b.attribute});
            if (e.value.state == 3)
                ++varyingTransforms;
            else
                for (int k = 0; k < GetTransformBindingCurveCount(b.attribute) && k < 4; ++k)
                    defaults.push_back(e.value.values[k]);
        }
        else if (b.isPPtrCurve)
            pptrList.push_back(b);
        else if (b.isEnumCurve)
            enumList.push_back(b);
        else if (e.value.kind == kValueFloat)
            floatList.push_back(b);
    }

    // Step 6: the maps of each clip.
    for (size_t c = 0; c < clips.size(); ++c)
    {
        if (!muscles[c])
            continue;
        ClipCurveMap& map = set->clips[c];
        map.positions = NewMap(allocator, positions, -1);
        map.rotations = NewMap(allocator, rotations, -1);
        map.eulers = NewMap(allocator, rotations, -1);
        map.rotationOrders = NewMap(allocator, rotations, 0);
        map.scales = NewMap(allocator, scales, -1);
        map.floats = NewMap(allocator, floats, -1);
        map.discretes = NewMap(allocator, discretes, -1);
        map.discreteIsReference = NewMap(allocator, discretes, 0);
        const Clip* data = muscles[c]->m_Clip.Get();
        const uint32_t varyingCurves = data ? data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount : 0;
        // Curve number within this clip, counted just as r was in step 2.
        int32_t s = 0;
        int32_t lastVarying = 0;
        for (const GenericBinding& b : bindings[c]->genericBindings)
        {
            const int n = GetBindingCurveCount(b);
            if (Entry* e = distinct.Find(b))
            {
                // This is -1 for an entry without a slot, whose kind falls to the default case and
                // indexes nothing.
                const int32_t i = e->value.index;
                switch (e->value.kind)
                {
                    case kValuePosition:
                        if (map.positions) map.positions[i] = static_cast<int16_t>(s);
                        break;
                    case kValueScale:
                        if (map.scales) map.scales[i] = static_cast<int16_t>(s);
                        break;
                    case kValueFloat:
                        if (map.floats) map.floats[i] = static_cast<int16_t>(s);
                        break;
                    case kValueRotation:
                        // The clip's own attribute decides, not the entry's. If one clip has the
                        // rotation as a quaternion and another as Euler angles, the same slot i is
                        // filled in rotations for the first and in eulers for the second.
                        if (b.attribute == 2 && map.rotations)
                            map.rotations[i] = static_cast<int16_t>(s);
                        else if (b.attribute == 4 && map.eulers)
                        {
                            map.eulers[i] = static_cast<int16_t>(s);
                            map.rotationOrders[i] = b.customType;
                        }
                        break;
                    case kValueDiscrete:
                        if (map.discretes)
                        {
                            map.discretes[i] = static_cast<int16_t>(s);
                            if (b.isPPtrCurve)
                                map.discreteIsReference[i] = 1;
                        }
                        break;
                    default:
                        break;
                }
            }
            s += n;
            // s - n is the binding's first curve, so a binding counts when it starts in the
            // streamed or dense part. With 10 such curves, a position at 7 sets lastVarying to 10
            // and a constant scale at 10 leaves it there.
            if (static_cast<uint32_t>(s - n) < varyingCurves)
                lastVarying = s;
        }
        int32_t largest = -1;
        for (int32_t index : muscles[c]->m_IndexArray)
            largest = std::max(largest, index);
        // Also covers the highest curve the muscle clip's index array names: lastVarying 10 and
        // largest 12 give 13. With neither, the count is 0.
        map.curveCount = std::max(lastVarying, largest + 1);
    }

    // Step 7: the value table.
    std::vector<ValueConstant> table;
    // An animator channel's binding holds its index in the channel table; its
    // value is named by the channel name's hash, as parameters are.
    for (const GenericBinding& b : floatList)
    {
        const bool channel = b.typeID == kAnimatorTypeID && b.customType == kHumanoidCustomType;
        table.push_back(ValueConstant{channel ? GetAnimatorBindingHash(static_cast<int>(b.attribute)) : b.attribute, kValueFloat,
                                      static_cast<uint32_t>(distinct.Find(b)->value.index)});
    }
    for (const GenericBinding& b : enumList)
        table.push_back(ValueConstant{b.attribute, kValueDiscrete, static_cast<uint32_t>(distinct.Find(b)->value.index)});
    for (const GenericBinding& b : pptrList)
        table.push_back(ValueConstant{b.attribute, kValueDiscrete, static_cast<uint32_t>(distinct.Find(b)->value.index)});
    // Transform rows come last and carry only the path as ID, so a node's position and rotation
    // rows share an ID and differ by type.
    for (const Entry& e : entries)
    {
        if (e.binding.typeID != kTransformTypeID)
            continue;
        ValueConstant v;
        v.m_ID = e.binding.path;
        if (e.binding.attribute >= 1 && e.binding.attribute <= 4)
        {
            v.m_Type = static_cast<uint32_t>(e.value.kind);
            v.m_Index = static_cast<uint32_t>(e.value.index);
        }
        table.push_back(v);
    }
    set->values = static_cast<ValueArrayConstant*>(allocator.Allocate(sizeof(ValueArrayConstant), 8));
    new (set->values) ValueArrayConstant();
    if (ValueConstant* values = CopyToAllocator(allocator, table))
    {
        set->values->m_ValueArray.count = static_cast<uint32_t>(table.size());
        set->values->m_ValueArray.data.Set(values);
    }

    // Step 8: gravity weight.
    const uint32_t gravity = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("GravityWeight"), 13));
    // The first match wins, and float rows lead the table. Without a match the index keeps its -1.
    for (const ValueConstant& v : table)
        if (v.m_ID == gravity)
        {
            set->gravityWeightIndex = static_cast<int32_t>(v.m_Index);
            break;
        }
    set->further = 4;

    // Step 9: the result.
    ClipSetBindings* result = static_cast<ClipSetBindings*>(allocator.Allocate(sizeof(ClipSetBindings), 8));
    new (result) ClipSetBindings();
    result->floatBindingCount = static_cast<uint32_t>(floatList.size());
    result->floatBindings = CopyToAllocator(allocator, floatList);
    result->enumBindingCount = static_cast<uint32_t>(enumList.size());
    result->enumBindings = CopyToAllocator(allocator, enumList);
    result->pptrBindingCount = static_cast<uint32_t>(pptrList.size());
    result->pptrBindings = CopyToAllocator(allocator, pptrList);
    result->varyingTransformCount = varyingTransforms;
    result->transformBindingCount = static_cast<uint32_t>(transformList.size());
    result->transformBindings = CopyToAllocator(allocator, transformList);
    result->defaultValueCount = static_cast<uint32_t>(defaults.size());
    result->defaultValues = CopyToAllocator(allocator, defaults);
    // The result now owns the set; DestroyClipSetBindings releases both.
    result->clipSet = set;
    result->positionCount = positions;
    result->rotationCount = rotations;
    result->scaleCount = scales;
    result->floatCount = floats;
    result->discreteCount = discretes;
    return result;
}

ClipSetBindings* BuildClipSetBindingsFromClipIds(const int32_t* clipIDs, int count, memory::Allocator& allocator)
{
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // One entry per ID in the given order, so clip c of the set belongs to clipIDs[c]. A null
    // entry is accepted and keeps the numbering.
    for (int i = 0; i < count; ++i)
        clips.push_back(dynamic_pptr_cast<AnimationClip>(Object::IDToPointer(clipIDs[i])));
    return BuildClipSetBindings(clips, allocator);
}

// Takes the allocator the bindings were built with; null is ignored. The header goes last because
// the other pointers are read from it.
void DestroyClipSetBindings(ClipSetBindings* bindings, memory::Allocator& allocator)
{
    if (!bindings)
        return;
    Free(allocator, bindings->floatBindings);
    Free(allocator, bindings->enumBindings);
    Free(allocator, bindings->pptrBindings);
    Free(allocator, bindings->transformBindings);
    Free(allocator, bindings->defaultValues);
    FreeClipBindingSet(bindings->clipSet, allocator);
    Free(allocator, bindings);
}
} // namespace kinetra
