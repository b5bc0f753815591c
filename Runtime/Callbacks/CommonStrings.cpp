/*
 * Keeps frequent type and field names in one static buffer, addressed by byte offset and found by
 * text through a hash table, and lets SharedNameString use them without allocating. Assigning text
 * first asks FindCommonString; a hit is stored as a pointer into the buffer, and other text goes
 * into a reference-counted heap block. Both kinds share the single m_Name pointer, and where it
 * points is what tells them apart, so code that reaches for the block header tests
 * IsCommonStringPointer first.
 */
#include "Runtime/Callbacks/CommonStrings.h"

#include <cstring>

#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/Logging/LogAssert.h"


// The common names, each NUL-terminated at a fixed byte offset; the empty
// string closes the buffer at offset 1093. Serialized type trees store these
// offsets, so the order never changes.
extern const char kCommonStringBuffer[kCommonStringBufferSize] =
    "AABB\0" // 0
    "AnimationClip\0" // 5
    "AnimationCurve\0" // 19
    "AnimationState\0" // 34
    "Array\0" // 49
    "Base\0" // 55
    "BitField\0" // 60
    "bitset\0" // 69
    "bool\0" // 76
    "char\0" // 81
    "ColorRGBA\0" // 86
    "Component\0" // 96
    "data\0" // 106
    "deque\0" // 111
    "double\0" // 117
    "dynamic_array\0" // 124
    "FastPropertyName\0" // 138
    "first\0" // 155
    "float\0" // 161
    "Font\0" // 167
    "GameObject\0" // 172
    "Generic Mono\0" // 183
    "GradientNEW\0" // 196
    "GUID\0" // 208
    "GUIStyle\0" // 213
    "int\0" // 222
    "list\0" // 226
    "long long\0" // 231
    "map\0" // 241
    "Matrix4x4f\0" // 245
    "MdFour\0" // 256
    "MonoBehaviour\0" // 263
    "MonoScript\0" // 277
    "m_ByteSize\0" // 288
    "m_Curve\0" // 299
    "m_EditorClassIdentifier\0" // 307
    "m_EditorHideFlags\0" // 331
    "m_Enabled\0" // 349
    "m_ExtensionPtr\0" // 359
    "m_GameObject\0" // 374
    "m_Index\0" // 387
    "m_IsArray\0" // 395
    "m_IsStatic\0" // 405
    "m_MetaFlag\0" // 416
    "m_Name\0" // 427
    "m_ObjectHideFlags\0" // 434
    "m_PrefabInternal\0" // 452
    "m_PrefabParentObject\0" // 469
    "m_Script\0" // 490
    "m_StaticEditorFlags\0" // 499
    "m_Type\0" // 519
    "m_Version\0" // 526
    "Object\0" // 536
    "pair\0" // 543
    "PPtr<Component>\0" // 548
    "PPtr<GameObject>\0" // 564
    "PPtr<Material>\0" // 581
    "PPtr<MonoBehaviour>\0" // 596
    "PPtr<MonoScript>\0" // 616
    "PPtr<Object>\0" // 633
    "PPtr<Prefab>\0" // 646
    "PPtr<Sprite>\0" // 659
    "PPtr<TextAsset>\0" // 672
    "PPtr<Texture>\0" // 688
    "PPtr<Texture2D>\0" // 702
    "PPtr<Transform>\0" // 718
    "Prefab\0" // 734
    "Quaternionf\0" // 741
    "Rectf\0" // 753
    "RectInt\0" // 759
    "RectOffset\0" // 767
    "second\0" // 778
    "set\0" // 785
    "short\0" // 789
    "size\0" // 795
    "SInt16\0" // 800
    "SInt32\0" // 807
    "SInt64\0" // 814
    "SInt8\0" // 821
    "staticvector\0" // 827
    "string\0" // 840
    "TextAsset\0" // 847
    "TextMesh\0" // 857
    "Texture\0" // 866
    "Texture2D\0" // 874
    "Transform\0" // 884
    "TypelessData\0" // 894
    "UInt16\0" // 907
    "UInt32\0" // 914
    "UInt64\0" // 921
    "UInt8\0" // 928
    "unsigned int\0" // 934
    "unsigned long long\0" // 947
    "unsigned short\0" // 966
    "vector\0" // 981
    "Vector2f\0" // 988
    "Vector3f\0" // 997
    "Vector4f\0" // 1006
    "m_ScriptingClassIdentifier\0" // 1015
    "Gradient\0" // 1042
    "Type*\0" // 1051
    "int2_storage\0" // 1057
    "int3_storage\0" // 1070
    "BoundsInt\0"; // 1083

static_assert(sizeof(kCommonStringBuffer) == kCommonStringBufferSize, "common string offsets are fixed");

namespace
{
RuntimeStatic<CommonStringTable> s_CommonStringTable("CommonStrings", "CommonStringTable", kMemString, 16,
                                                     kRuntimeStaticCreateAtInitialization, -1);

// A counted copy: {reference count, memory label, characters, NUL}; the
// name points at the characters.
struct NameBlockHeader
{
    int32_t referenceCount;
    int32_t label;
};
static_assert(sizeof(NameBlockHeader) == 8, "name blocks keep the characters 8 bytes in");

// Valid just for counted names: applied to a buffer string it would take characters for a header.
NameBlockHeader* HeaderOf(const char* name)
{
    return reinterpret_cast<NameBlockHeader*>(const_cast<char*>(name) - sizeof(NameBlockHeader));
}
} // namespace

// An offset inside a string gives its tail: 5 returns "AnimationClip", 6 returns "nimationClip".
const char* GetCommonStringAtOffset(uint32_t offset)
{
    if (offset >= kCommonStringBufferSize)
        return nullptr;
    return kCommonStringBuffer + offset;
}

// Goes by the pointer, not the text, so an equal string stored elsewhere gives -1.
int GetCommonStringOffset(const char* text)
{
    if (!IsCommonStringPointer(text))
        return -1;
    return static_cast<int>(text - kCommonStringBuffer);
}

// 32-bit FNV-1a. Bytes are read as unsigned, so the result does not depend on whether char is
// signed, and the multiplication wraps modulo 2^32. The text must not be null.
uint32_t CommonStringHash(const char* text)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

CommonStringTable::CommonStringTable()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(kMemString);
    // Every string of the buffer, the closing empty string included.
    size_t offset = 0;
    while (offset < kCommonStringBufferSize)
    {
        const char* text = kCommonStringBuffer + offset;
        uint32_t hash = CommonStringHash(text);
        m_Buckets[hash % kCommonStringBucketCount].push_back(Entry{hash, text});
        // The extra 1 steps over the NUL: "AABB" at 0 leads to 5, and "AnimationClip" at 5 leads
        // to 5 + 13 + 1 = 19.
        offset += strlen(text) + 1;
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonStringTable::Find(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonStringPointer(text))
        return text;
    uint32_t hash = CommonStringHash(text);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kCommonStringBucketCount];
    for (const Entry& entry : bucket)
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

const CommonStringTable* GetCommonStringTable()
{
    return s_CommonStringTable.Get();
}

const char* FindCommonString(const char* text)
{
    // While the table does not exist, only pointers into the buffer are recognised; equal text
    // from elsewhere then gets a counted copy in Assign.
    if (const CommonStringTable* table = s_CommonStringTable.Get())
        return table->Find(text);
    return IsCommonStringPointer(text) ? text : nullptr;
}

void SharedNameString::Assign(const char* text, MemLabelId label)
{
    if (text == nullptr)
        text = "";
    if (const char* common = FindCommonString(text))
    {
        // The common pointer refers to the static buffer, so it stays valid even when text
        // belonged to the value released here.
        Release();
        m_Name = common;
        return;
    }
    size_t length = strlen(text);
    // The 9 is 8 bytes of header plus the NUL: a 6-character name takes 15 bytes.
    char* block = static_cast<char*>(AllocateWithLabel(length + 9, 16, label, kAllocateOptionNone, "", __LINE__));
    if (block == nullptr)
    {
        ErrorString("SharedNameString: out of memory for a name");
        // The old name stays in place when the allocation fails.
        return;
    }
    NameBlockHeader* header = reinterpret_cast<NameBlockHeader*>(block);
    header->referenceCount = 1;
    // Kept in the block because the last holder to release it may not be the one that allocated
    // it.
    header->label = label.identifier;
    char* characters = block + sizeof(NameBlockHeader);
    memcpy(characters, text, length);
    characters[length] = 0;
    // The text may belong to the old value: copy first, release after.
    Release();
    m_Name = characters;
}

void SharedNameString::Assign(const SharedNameString& other)
{
    const char* name = other.m_Name;
    // The new reference is taken before the old one is dropped, so assigning a name to itself
    // takes the count from 1 to 2 and back to 1, and the block survives. Relaxed order is enough
    // because other already holds a reference.
    if (name != nullptr && !IsCommonStringPointer(name))
        __atomic_fetch_add(&HeaderOf(name)->referenceCount, 1, __ATOMIC_RELAXED);
    Release();
    m_Name = name;
}

void SharedNameString::Release()
{
    const char* name = m_Name;
    m_Name = nullptr;
    if (name == nullptr || IsCommonStringPointer(name))
        return;
    NameBlockHeader* header = HeaderOf(name);
    // Acquire-release order makes the other holders' earlier use of the block complete before the
    // last one frees it. The count is atomic but m_Name is not, so one SharedNameString must not
    // be changed by two threads at once.
    if (__atomic_sub_fetch(&header->referenceCount, 1, __ATOMIC_ACQ_REL) == 0)
        FreeWithLabel(header, MemLabelId{header->label});
}

// 0 means there is no counted block, either no name or a common one; otherwise the number is a
// snapshot that other holders may change at once.
int SharedNameString::GetReferenceCount() const
{
    if (m_Name == nullptr || IsCommonStringPointer(m_Name))
        return 0;
    return __atomic_load_n(&HeaderOf(m_Name)->referenceCount, __ATOMIC_RELAXED);
}
