/*
 * Turns the instancing constant buffers that a pass's programs declare into one table of
 * per-instance entries and works out how many instances fit in a draw. The support flags and the
 * size limit are file-wide and are set once the graphics capabilities are ready; Build reads them,
 * so a layout built earlier gets no dynamic sizing. Build collects the entries, joins neighbouring
 * built-ins, finds each buffer's last entry, derives the instance limit and sorts the property
 * kinds, which FindKind and IsSheetCompatible rely on.
 */
#include "Runtime/Shaders/InstancingLayout.h"

#include <algorithm>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
uint32_t s_SupportFlags = 0;
uint32_t s_MaxBufferSize = 0;

const char* const kBuiltinNames[kInstancedBuiltinCount] = {"velmo_LODFadeArray", "velmo_SpriteFlipArray", "velmo_SpriteRendererColorArray",
                                                           "velmo_ObjectToWorldArray", "velmo_WorldToObjectArray"};
FastPropertyName s_BaseInstanceID;
FastPropertyName s_BuiltinIDs[kInstancedBuiltinCount];

const char* PropertyNameOf(int32_t id)
{
    FastPropertyName n;
    n.index = id;
    return n.GetName();
}

void OnCapsReady() { InitInstancingSupport(); }
// After the property-name table (order 0), so the ids are those of this run.
namespace instancing_layout_local
{
void Startup(void*)
{
    s_BaseInstanceID = FastPropertyName("velmo_BaseInstanceID");
    for (int i = 0; i < kInstancedBuiltinCount; ++i)
        s_BuiltinIDs[i] = FastPropertyName(kBuiltinNames[i]);
    GetEngineCallbacks().graphicsCapsReady.Register(OnCapsReady);
}
void Shutdown(void*)
{
    GetEngineCallbacks().graphicsCapsReady.Unregister(OnCapsReady);
    s_SupportFlags = 0;
    s_MaxBufferSize = 0;
}
RegisterRuntimeInitializeAndCleanup s_Registration(Startup, Shutdown, 1);
} // namespace instancing_layout_local
}

// Without a device the renderer number is 0, which matches no case in SetInstancingSupportFor:
// instancing may be on, but without dynamic sizing.
void InitInstancingSupport()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (caps)
        SetInstancingSupportFor(*caps, device ? device->GetRenderer() : 0);
    else
        s_SupportFlags = s_MaxBufferSize = 0;
}

void SetInstancingSupportFor(const GraphicsCaps& caps, int renderer)
{
    s_SupportFlags = 0;
    s_MaxBufferSize = 0;
    if ((caps.featureFlags & kGfxFeatureInstancing) == 0)
        return;
    s_SupportFlags = kInstancingSupported;
    // A negative limit is raised to 0 before the cast, since as an unsigned number it would be
    // huge and min would answer 65536. A limit of 16384 stays, 131072 becomes 65536.
    s_MaxBufferSize = std::min<uint32_t>(65536u, static_cast<uint32_t>(std::max(caps.maxConstantBufferSize, 0)));
    // With no buffer size, dynamic sizing stays off, so Build does not divide up a size of 0.
    if (s_MaxBufferSize == 0)
        return;
    switch (renderer)
    {
        case 2: case 11: case 13: case 14: case 16: case 17: case 18: case 21: case 23:
            s_SupportFlags |= kInstancingDynamicSize;
            if (renderer == 11 || renderer == 17)
                s_SupportFlags |= kInstancingRoundTo32;
            if (renderer == 16 || renderer == 21)
                s_SupportFlags |= kInstancingExactBufferSize;
            break;
        default:
            break;
    }
}

uint32_t GetInstancingSupportFlags() { return s_SupportFlags; }
uint32_t GetMaxInstancingBufferSize() { return s_MaxBufferSize; }
bool IsInstancingSupported() { return (s_SupportFlags & kInstancingSupported) != 0; }
bool IsInstanceCountRoundingUsed() { return (s_SupportFlags & (kInstancingDynamicSize | kInstancingRoundTo32)) == (kInstancingDynamicSize | kInstancingRoundTo32); }
int32_t GetBaseInstanceIDName() { return s_BaseInstanceID.index; }
// The combined codes 5 and 6 have no array name of their own and answer -1, like a code out of
// range.
int32_t GetInstancedBuiltinName(int code) { return code >= 0 && code < kInstancedBuiltinCount ? s_BuiltinIDs[code].index : -1; }

InstancingLayout::InstancingLayout()
    : dynamicSize(false), maxInstances(0xFFFFFFFFu), builtinsUsed(0), defaultSheet(nullptr), kinds(kMemTempAlloc), buffers(kMemTempAlloc),
      lastEntry(kMemTempAlloc), entries(kMemTempAlloc)
{
}

// Programs that declare a buffer with the same key share one index, which is the key's position in
// the list.
int InstancingLayout::FindOrAddBuffer(uint64_t key)
{
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == key)
            return static_cast<int>(i);
    }
    buffers.push_back(key);
    return static_cast<int>(buffers.size() - 1);
}

void InstancingLayout::AddEntry(int32_t name, int buffer, int type, int rows, int columns, int stride, int offset)
{
    // Entries keep 16-bit offsets and strides; no instancing buffer is larger.
    if (offset < 0 || offset > 0xFFFF || stride < 0 || stride > 0xFFFF)
    {
        WarningString(FormatString("Instancing: Ignore property '%s' because its offset does not fit an instancing buffer.", PropertyNameOf(name)).c_str());
        return;
    }
    size_t position = entries.size();
    // The new entry goes before the first one whose buffer and offset are both no smaller. With
    // offsets 0 and 128 present in a buffer, 64 lands between them, and a second 64 is found there
    // and dropped.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].buffer >= buffer && entries[i].offset >= offset)
        {
            if (entries[i].buffer == buffer && entries[i].offset == offset)
                return; // another program declares it too
            position = i;
            break;
        }
    }
    InstancedProperty entry = {name, static_cast<uint8_t>(buffer), 0, 0, 0, 0};
    // The zeroed descriptor would read as code 0, the LOD fade, so an ordinary property needs this
    // mark at once.
    entry.SetBuiltin(kInstancedNotBuiltin);
    for (int code = 0; code < kInstancedBuiltinCount; ++code)
    {
        if (s_BuiltinIDs[code].index == name)
            entry.SetBuiltin(code);
    }
    entries.insert(entries.begin() + position, entry);
    InstancedProperty& e = entries[position];

    int elementType;
    switch (type)
    {
        case kProgramParamFloat: elementType = kInstancedFloat; break;
        case kProgramParamHalf: elementType = kInstancedHalf; break;
        case kProgramParamInt:
        case kProgramParamUInt: elementType = kInstancedInt; break;
        default: return; // an empty entry: reported when filling
    }
    e.SetElementType(elementType);
    // A 4x4 value is a matrix, 1x4 a vector and 1x1 a scalar. The numbers behind these shapes
    // matter: IsSheetCompatible compares them with the class of a sheet property.
    e.SetShape(rows > 1 ? kInstancedMatrix : (columns != 1 ? kInstancedVector : kInstancedScalar));
    e.components = static_cast<uint8_t>(rows * columns);
    // A plain array passes stride 0 and its elements count as packed: a half vector of 4 takes 2 *
    // 4 = 8 bytes. Struct members pass the struct's size instead.
    e.stride = static_cast<uint16_t>(stride != 0 ? stride : e.GetElementSize() * e.components);
    e.offset = static_cast<uint16_t>(offset);
    if (e.GetBuiltin() < kInstancedBuiltinCount)
        builtinsUsed |= 1u << e.GetBuiltin();
    else
        kinds.push_back(InstancedPropertyKind{name, e.GetShape()});
}

// Joins two built-ins when the second starts right where the first ends, in the same buffer and
// with the same stride. Two float matrices at offsets 0 and 64 with stride 128 become one entry of
// 32 components. If they are missing or apart, both stay as they were.
void InstancingLayout::Combine(int first, int second, int combined)
{
    int p = -1, q = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].GetBuiltin() == first)
            p = static_cast<int>(i);
        if (entries[i].GetBuiltin() == second)
            q = static_cast<int>(i);
    }
    if (p < 0 || q < 0)
        return;
    InstancedProperty& a = entries[p];
    InstancedProperty& b = entries[q];
    if (a.buffer != b.buffer || a.stride != b.stride || a.GetElementType() != b.GetElementType() ||
        b.offset != a.offset + a.GetElementSize() * a.components)
        return;
    a.SetMerged();
    b.SetMerged();
    // The sources stay in the table, marked as merged. The new entry must be complete before the
    // insert, which may move the storage that a and b refer to.
    InstancedProperty entry = {-1, a.buffer, 0, static_cast<uint8_t>(a.components + b.components), a.offset, a.stride};
    entry.SetBuiltin(combined);
    entry.SetElementType(a.GetElementType());
    entries.insert(entries.begin() + p, entry);
}

void InstancingLayout::ComputeLastEntries()
{
    lastEntry.clear();
    lastEntry.resize_initialized(buffers.size(), -1);
    int previousBuffer = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int b = entries[i].buffer;
        int32_t& last = lastEntry[b];
        // Within a run of one buffer, an equal end keeps the earlier entry. That favours a joined
        // entry, which sits before its sources: joined matrices start at offset 0, not 64.
        if (last < 0 || b != previousBuffer || entries[i].GetEnd() > entries[last].GetEnd())
            last = static_cast<int32_t>(i);
        previousBuffer = b;
    }
}

void InstancingLayout::Build(const ProgramParameterSet* const sets[6])
{
    dynamicSize = (s_SupportFlags & kInstancingDynamicSize) != 0;
    maxInstances = 0xFFFFFFFFu;
    builtinsUsed = 0;
    defaultSheet = nullptr;
    kinds.clear();
    buffers.clear();
    lastEntry.clear();
    entries.clear();

    for (int s = 0; s < 6; ++s)
    {
        if (!sets[s])
            continue;
        for (const ConstantBufferParam& cb : sets[s]->constantBuffers)
        {
            if (cb.kind != kConstantBufferInstancing)
                continue;
            // One buffer that holds anything besides a single struct array of size 2 fixes the
            // size of the whole layout.
            if (!(cb.values.empty() && cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                dynamicSize = false;
            for (const NumericParam& v : cb.values)
            {
                if (v.arraySize < 1)
                {
                    WarningString(FormatString("Instancing: Ignore non-array property '%s' declared in cb '%s'.", PropertyNameOf(v.name), PropertyNameOf(cb.name)).c_str());
                    continue;
                }
                const int b = FindOrAddBuffer(cb.GetKey());
                // The smallest array limits the draw: with sizes 50 and 128, a 51st instance would
                // lie past the end of the first.
                maxInstances = std::min<uint32_t>(maxInstances, static_cast<uint32_t>(v.arraySize));
                AddEntry(v.name, b, v.type, v.rows, v.columns, 0, v.index);
            }
            for (const StructParam& st : cb.structs)
            {
                if (st.arraySize < 1)
                {
                    WarningString(FormatString("Instancing: Ignore non-array property '%s' declared in cb '%s'.", PropertyNameOf(st.name), PropertyNameOf(cb.name)).c_str());
                    continue;
                }
                const int b = FindOrAddBuffer(cb.GetKey());
                maxInstances = std::min<uint32_t>(maxInstances, static_cast<uint32_t>(st.arraySize));
                // A member's offset counts from the start of the buffer, and its stride is the
                // whole struct, so the next instance's copy of the member lies one struct further
                // on.
                for (const StructMemberParam& m : st.members)
                    AddEntry(m.name, b, m.type, m.rows, m.columns, st.structSize, st.index + m.index);
            }
        }
    }
    if (maxInstances == 0xFFFFFFFFu)
    {
        kinds.clear();
        return;
    }
    const uint32_t sprites = (1u << kInstancedSpriteFlip) | (1u << kInstancedSpriteColor);
    if ((builtinsUsed & sprites) == sprites)
        Combine(kInstancedSpriteColor, kInstancedSpriteFlip, kInstancedSpriteColorFlip);
    const uint32_t matrices = (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject);
    if ((builtinsUsed & matrices) == matrices)
        Combine(kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedMatrices);
    // Comes after both joins, since their inserts shift the positions recorded here.
    ComputeLastEntries();

    if (dynamicSize)
    {
        // A buffer whose last entry carries nothing (stride 0) sets no bound;
        // one whose last entry leaves no room for a whole instance within
        // the maximum size cannot grow, so the layout keeps its declared size.
        uint32_t dynamicMax = 0xFFFFFFFFu;
        for (size_t b = 0; b < buffers.size() && dynamicSize; ++b)
        {
            const int last = lastEntry[b];
            if (last < 0 || entries[last].stride == 0)
                continue;
            // The offset test keeps the unsigned subtraction from wrapping. For 65536 bytes and
            // stride 128, offset 0 gives 512 instances and offset 64 gives 511.
            const uint32_t fit = entries[last].offset >= s_MaxBufferSize ? 0 : (s_MaxBufferSize - entries[last].offset) / entries[last].stride;
            if (fit == 0)
            {
                dynamicSize = false;
                break;
            }
            dynamicMax = std::min(dynamicMax, fit);
        }
        if (dynamicSize && dynamicMax != 0xFFFFFFFFu)
            maxInstances = dynamicMax;
    }

    for (int s = 0; s < 6; ++s)
    {
        if (!sets[s])
            continue;
        for (const NumericParam& v : sets[s]->values)
            kinds.push_back(InstancedPropertyKind{v.name, kInstancedUniform});
        for (const ConstantBufferParam& cb : sets[s]->constantBuffers)
        {
            if (cb.kind == kConstantBufferInstancing)
                continue;
            for (const NumericParam& v : cb.values)
                kinds.push_back(InstancedPropertyKind{v.name, kInstancedUniform});
        }
    }
    // Instanced kinds were added before the uniforms. The stable sort keeps that order for equal
    // names and unique keeps the first, so a name declared both ways counts as per-instance.
    std::stable_sort(kinds.begin(), kinds.end(), [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name < b.name; });
    kinds.erase(std::unique(kinds.begin(), kinds.end(), [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name == b.name; }),
                kinds.end());
}

int InstancingLayout::FindKind(int32_t name) const
{
    auto at = std::lower_bound(kinds.begin(), kinds.end(), name, [](const InstancedPropertyKind& k, int32_t n) { return k.name < n; });
    return at != kinds.end() && at->name == name ? at->kind : -1;
}

bool InstancingLayout::IsSheetCompatible(const ShaderPropertySheet& sheet) const
{
    if (sheet.IsEmpty())
        return true;
    // Properties after the matrices are of kinds that have no per-instance form here, so one of
    // them is enough to refuse the sheet.
    if (sheet.GetKindEnd(kShaderPropMatrix) != sheet.GetPropertyCount())
        return false;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        if (sheet.GetArraySize(i) != 1)
            return false;
        const int kind = FindKind(sheet.GetName(i));
        if (kind < 0)
            continue;
        // The index gives the class, as floats come first, then vectors, then matrices: with 2
        // floats and 1 vector, index 2 is class 1.
        const int sheetClass = i < sheet.GetKindEnd(kShaderPropFloat) ? 0 : (i < sheet.GetKindEnd(kShaderPropVector) ? 1 : 2);
        // A uniform holds one value for the whole draw, so a renderer's own value for it rules out
        // instancing.
        if (kind == kInstancedUniform || kind != sheetClass)
            return false;
    }
    return true;
}
