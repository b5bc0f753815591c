/*
 * Holds a fixed buffer of names and looks strings up in it by hash. The constructor walks the
 * NUL-separated buffer once and files each name's address in a bucket. Find hashes the text,
 * searches that bucket and returns the address inside the buffer, so a caller can subtract
 * GetBuffer to get the offset. GetCommonStringTable gives the shared instance.
 */
#include "Runtime/Serialize/CommonStringTable.h"

#include <cstring>
#include <new>

namespace
{
// Offsets are stable: stored type trees refer to these names by offset.
const char s_CommonStringBuffer[] =
    "AABB\0"
    "AnimationClip\0"
    "AnimationCurve\0"
    "AnimationState\0"
    "Array\0"
    "Base\0"
    "BitField\0"
    "bitset\0"
    "bool\0"
    "char\0"
    "ColorRGBA\0"
    "Component\0"
    "data\0"
    "deque\0"
    "double\0"
    "dynamic_array\0"
    "FastPropertyName\0"
    "first\0"
    "float\0"
    "Font\0"
    "GameObject\0"
    "Generic Mono\0"
    "GradientNEW\0"
    "GUID\0"
    "GUIStyle\0"
    "int\0"
    "list\0"
    "long long\0"
    "map\0"
    "Matrix4x4f\0"
    "MdFour\0"
    "MonoBehaviour\0"
    "MonoScript\0"
    "m_ByteSize\0"
    "m_Curve\0"
    "m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0"
    "m_Enabled\0"
    "m_ExtensionPtr\0"
    "m_GameObject\0"
    "m_Index\0"
    "m_IsArray\0"
    "m_IsStatic\0"
    "m_MetaFlag\0"
    "m_Name\0"
    "m_ObjectHideFlags\0"
    "m_PrefabInternal\0"
    "m_PrefabParentObject\0"
    "m_Script\0"
    "m_StaticEditorFlags\0"
    "m_Type\0"
    "m_Version\0"
    "Object\0"
    "pair\0"
    "PPtr<Component>\0"
    "PPtr<GameObject>\0"
    "PPtr<Material>\0"
    "PPtr<MonoBehaviour>\0"
    "PPtr<MonoScript>\0"
    "PPtr<Object>\0"
    "PPtr<Prefab>\0"
    "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0"
    "PPtr<Texture>\0"
    "PPtr<Texture2D>\0"
    "PPtr<Transform>\0"
    "Prefab\0"
    "Quaternionf\0"
    "Rectf\0"
    "RectInt\0"
    "RectOffset\0"
    "second\0"
    "set\0"
    "short\0"
    "size\0"
    "SInt16\0"
    "SInt32\0"
    "SInt64\0"
    "SInt8\0"
    "staticvector\0"
    "string\0"
    "TextAsset\0"
    "TextMesh\0"
    "Texture\0"
    "Texture2D\0"
    "Transform\0"
    "TypelessData\0"
    "UInt16\0"
    "UInt32\0"
    "UInt64\0"
    "UInt8\0"
    "unsigned int\0"
    "unsigned long long\0"
    "unsigned short\0"
    "vector\0"
    "Vector2f\0"
    "Vector3f\0"
    "Vector4f\0"
    "m_ScriptingClassIdentifier\0"
    "Gradient\0"
    "Type*\0"
    "int2_storage\0"
    "int3_storage\0"
    "BoundsInt\0"
    "\0";
// The array is one byte longer than this, for the literal's own closing NUL. The assertion checks
// length alone: swapping two names still compiles but changes their offsets.
const UInt32 kCommonStringBufferSize = 1094;
static_assert(sizeof(s_CommonStringBuffer) == kCommonStringBufferSize + 1, "common string buffer layout");
}

UInt32 CommonStringFNV1a(const char* text)
{
    UInt32 hash = 2166136261u;
    // Bytes are taken as unsigned, since a byte above 127 in a signed char would sign-extend and
    // change the upper bits of the hash. text must not be null.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

const char* CommonStringTable::GetBuffer()
{
    return s_CommonStringBuffer;
}

UInt32 CommonStringTable::GetBufferSize()
{
    return kCommonStringBufferSize;
}

CommonStringTable::CommonStringTable()
{
    // The label is set first, before push_back has anything to allocate.
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].set_memory_label(kMemString);
    const char* p = s_CommonStringBuffer;
    const char* end = s_CommonStringBuffer + kCommonStringBufferSize;
    while (p < end)
    {
        UInt32 hash = CommonStringFNV1a(p);
        m_Buckets[hash % kBucketCount].push_back(Entry{ hash, p });
        // Steps over the name and its NUL: from AABB at 0 to AnimationClip at 5.
        p += strlen(p) + 1;
    }
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].shrink_to_fit();
}

const char* CommonStringTable::Find(const char* text) const
{
    if (!text)
        return nullptr;
    // Such a pointer needs no hashing; it comes back unchanged even when it points into the middle
    // of a name.
    if (IsInBuffer(text))
        return text;
    UInt32 hash = CommonStringFNV1a(text);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kBucketCount];
    // Different hashes can share a bucket, so the hash is compared first and strcmp runs on a
    // match only.
    for (size_t i = 0; i < bucket.size(); ++i)
        if (bucket[i].hash == hash && strcmp(bucket[i].text, text) == 0)
            return bucket[i].text;
    return nullptr;
}

const CommonStringTable& GetCommonStringTable()
{
    // Built on first use and kept to the end of the process: type trees may be
    // read and written until the very end.
    alignas(CommonStringTable) static unsigned char storage[sizeof(CommonStringTable)];
    // Placement new into static storage means the destructor does not run at exit; the static
    // initializer runs once, even with several threads calling.
    static const CommonStringTable* table = new (storage) CommonStringTable();
    return *table;
}
