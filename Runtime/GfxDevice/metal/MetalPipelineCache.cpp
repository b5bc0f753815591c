/*
 * Turns target formats into small indices for the pipeline key, keeps built pipeline states by
 * key, and translates engine enums to Metal's numbers. Callers of the cache should ask Find first
 * and Insert on a miss, since Insert does not look for an existing key. Both walk the same bucket
 * sequence, which relies on a power-of-two bucket count and on empty buckets to end a search.
 */
#include "Runtime/GfxDevice/metal/MetalPipelineCache.h"

#include <cstring>

#include "Platform/Metal/MetalResources.h"
#include "Platform/Metal/MetalTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kDeleted = 0xFFFFFFFEu;
// Must be a power of two: the bucket count minus one serves as the probe mask, and doubling keeps
// it valid.
constexpr size_t kInitialBuckets = 64;

bool SameKey(const MetalPipelineKey& a, const MetalPipelineKey& b)
{
    // Pointers are compared, not what they point to, so a program must leave through RemoveProgram
    // before its address can be used again.
    return std::memcmp(&a, &b, sizeof(MetalPipelineKey)) == 0;
}
}

bool MetalTargetFormats::operator<(const MetalTargetFormats& o) const
{
    // The first difference decides. Equal records give false both ways, which is how std::map
    // recognises the same key.
    for (int i = 0; i < 11; ++i)
        if (values[i] != o.values[i])
            return values[i] < o.values[i];
    return false;
}

int MetalTargetFormatTable::IndexOf(const MetalTargetFormats& formats)
{
    auto found = m_Indices.find(formats);
    if (found != m_Indices.end())
        return found->second;
    // The index has to fit the 18 bits from bit 14 up, so 262143 is the last one given.
    // Combinations already stored are still found after that.
    if (m_Records.size() > (size_t)kMetalMaxFormatIndex)
    {
        ErrorString(FormatString("Metal: more than %d render-target format combinations; the pipeline is not made",
                                 kMetalMaxFormatIndex + 1).c_str());
        return -1;
    }
    const int index = (int)m_Records.size();
    m_Indices.emplace(formats, index);
    m_Records.push_back(formats);
    return index;
}

MetalPipelineCache::MetalPipelineCache()
{
    Clear();
}

MetalPipelineCache::~MetalPipelineCache()
{
    for (Bucket& b : m_Buckets)
        if (b.tag != kEmpty && b.tag != kDeleted)
            Metal::ReleaseRef(b.state);
}

uint32_t MetalPipelineCache::TagOf(const MetalPipelineKey& key)
{
    // The two low bits are cleared so no tag equals the empty or deleted marks.
    return (uint32_t)CityHash64(&key, sizeof(key)) & ~3u;
}

bool MetalPipelineCache::Find(const MetalPipelineKey& key, Metal::RenderPipelineState** state) const
{
    const uint32_t tag = TagOf(key);
    const size_t mask = m_Buckets.size() - 1;
    size_t index = tag & mask;
    for (size_t step = 1; step <= m_Buckets.size(); ++step)
    {
        const Bucket& b = m_Buckets[index];
        // Deleted buckets do not end the search, because the key may have been placed beyond them.
        if (b.tag == kEmpty)
            return false;
        if (b.tag == tag && SameKey(b.key, key))
        {
            *state = b.state;
            return true;
        }
        // The growing step visits offsets 0, 1, 3, 6 and so on from the first bucket, which
        // reaches every bucket of a power-of-two table once.
        index = (index + step) & mask;
    }
    return false;
}

void MetalPipelineCache::Place(const Bucket& bucket)
{
    const size_t mask = m_Buckets.size() - 1;
    size_t index = bucket.tag & mask;
    // Ends because Insert grows the table before the free buckets run out.
    for (size_t step = 1; m_Buckets[index].tag != kEmpty && m_Buckets[index].tag != kDeleted; ++step)
        index = (index + step) & mask;
    if (m_Buckets[index].tag == kDeleted)
        --m_Deleted;
    m_Buckets[index] = bucket;
}

void MetalPipelineCache::Grow()
{
    std::vector<Bucket> old;
    old.swap(m_Buckets);
    m_Buckets.assign(old.size() * 2, Bucket{kEmpty, MetalPipelineKey(), nullptr});
    m_Deleted = 0;
    // States move with their buckets, so no reference count changes. Deleted buckets are left
    // behind, which shortens probes again.
    for (const Bucket& b : old)
        if (b.tag != kEmpty && b.tag != kDeleted)
            Place(b);
}

// With 64 buckets the limit is 42, so the 43rd used bucket first doubles the table to 128, where
// the limit is 85.
void MetalPipelineCache::Insert(const MetalPipelineKey& key, Metal::RenderPipelineState* state)
{
    // Deleted buckets still lengthen probes, so they count as used.
    if (m_Entries + m_Deleted + 1 > m_Buckets.size() * 2 / 3)
        Grow();
    Place(Bucket{TagOf(key), key, state});
    ++m_Entries;
}

void MetalPipelineCache::RemoveProgram(const GpuProgramMetal* program)
{
    for (Bucket& b : m_Buckets)
    {
        if (b.tag == kEmpty || b.tag == kDeleted)
            continue;
        if (b.key.vertex == program || b.key.fragment == program)
        {
            Metal::ReleaseRef(b.state);
            b.state = nullptr;
            // An empty mark here would cut off keys that were placed past this bucket.
            b.tag = kDeleted;
            --m_Entries;
            ++m_Deleted;
        }
    }
}

void MetalPipelineCache::Clear()
{
    for (Bucket& b : m_Buckets)
        if (b.tag != kEmpty && b.tag != kDeleted)
            Metal::ReleaseRef(b.state);
    // Goes back to 64 buckets even after growth. The constructor needs this call as well, since
    // probing an empty vector would have no valid mask.
    m_Buckets.assign(kInitialBuckets, Bucket{kEmpty, MetalPipelineKey(), nullptr});
    m_Entries = 0;
    m_Deleted = 0;
}

uint32_t MetalBlendOperation(int op)
{
    return op >= 0 && op <= 4 ? (uint32_t)op : 0u;
}

uint32_t MetalBlendFactor(int factor)
{
    // The two numberings differ in order, hence the table; a factor outside 0 to 10 becomes 1.
    static const uint32_t kFactors[11] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return factor >= 0 && factor <= 10 ? kFactors[factor] : 1u;
}

uint32_t MetalStencilCompare(int f)
{
    static const uint32_t kTable[9] = {Metal::kCompareAlways,    Metal::kCompareNever,        Metal::kCompareLess,
                                       Metal::kCompareEqual,     Metal::kCompareLessEqual,    Metal::kCompareGreater,
                                       Metal::kCompareNotEqual,  Metal::kCompareGreaterEqual, Metal::kCompareAlways};
    return f >= 0 && f <= 8 ? kTable[f] : Metal::kCompareAlways;
}

uint32_t MetalDepthCompare(int f)
{
    // Less and greater trade places, as do their or-equal forms, and the rest stay. Function 2 is
    // less in the stencil table and greater here.
    static const uint32_t kTable[9] = {Metal::kCompareAlways,   Metal::kCompareNever,     Metal::kCompareGreater,
                                       Metal::kCompareEqual,    Metal::kCompareGreaterEqual, Metal::kCompareLess,
                                       Metal::kCompareNotEqual, Metal::kCompareLessEqual, Metal::kCompareAlways};
    return f >= 0 && f <= 8 ? kTable[f] : Metal::kCompareAlways;
}

uint32_t MetalVertexFormat(int formatByte, int components)
{
    // Metal's vertex format numbers by component count 1 to 4.
    static const uint32_t kTable[13][4] = {
        {28, 29, 30, 31}, // float
        {0, 25, 26, 27},  // half
        {0, 7, 8, 9},     // colour
        {0, 7, 8, 9},     // unorm8
        {0, 10, 11, 12},  // snorm8
        {0, 19, 20, 21},  // unorm16
        {0, 22, 23, 24},  // snorm16
        {0, 1, 2, 3},     // uint8
        {0, 4, 5, 6},     // sint8
        {0, 13, 14, 15},  // uint16
        {0, 16, 17, 18},  // sint16
        {36, 37, 38, 39}, // uint32
        {32, 33, 34, 35}, // sint32
    };
    // Gaps in the table give 0 as well: a single half component is invalid, while three floats
    // give 30.
    if (formatByte < 0 || formatByte > 12 || components < 1 || components > 4)
        return 0;
    return kTable[formatByte][components - 1];
}
