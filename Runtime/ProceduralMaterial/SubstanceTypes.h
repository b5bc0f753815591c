#pragma once
// The records of procedural materials: their inputs and outputs as stored,
// the data a material hands to the generation thread (always as a private
// copy), and the counted results of linking and of a graph package.

#include <atomic>
#include <cfloat>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/Hash128.h"

// Material flag word.
enum ProceduralMaterialFlags : uint32_t
{
    kSubstanceLegacyLoading = 0x1,
    kSubstanceAnimated = 0x4,
    kSubstanceTexturesShared = 0x8,     // the textures are still those of the material copied from
    kSubstanceBuiltInSizeAndSeed = 0x20,
    kSubstanceGenerateRequested = 0x40,
    kSubstanceKeepLinkedInPackage = 0x80,
    kSubstanceBroken = 0x800,
    kSubstanceReadable = 0x1000,
    kSubstanceCountedUser = 0x8000,
    kSubstanceOutputsCached = 0x10000,
    kSubstanceInputChangedAfterLoad = 0x20000,
    kSubstanceFrozen = 0x40000,
    kSubstanceRegenerateAll = 0x80000
};

enum ProceduralLoadingBehavior
{
    kSubstanceGenerateOnDemand = 0,
    kSubstanceGenerateAtLoad = 1,
    kSubstanceBakedWithSource = 2,
    kSubstanceBakeAndDiscard = 3,
    kSubstanceGenerateAtLoadCached = 4,
    kSubstanceGenerateOnDemandCached = 5
};

// Input flag word.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHintNext = 0x4,
    kSubstanceInputForcePush = 0x8,
    kSubstanceInputClamp = 0x10
};

// Output flag word.
enum SubstanceOutputFlags : uint32_t
{
    kSubstanceOutputOwnsDeviceTexture = 0x2,
    kSubstanceOutputRepointMaterial = 0x4
};

enum SubstanceUploadState
{
    kSubstanceNothingUploaded = 0,
    kSubstancePlaceholderUploaded = 1,
    kSubstanceStoredDataUploaded = 3,
    kSubstanceGeneratedUploaded = 4
};

// Input property kinds.
enum { kSubstancePropertyEnum = 7, kSubstancePropertyTexture = 8, kSubstancePropertyString = 9 };

constexpr uint32_t kSubstanceNoIndex = 0xFFFFFFFFu;

// The kit's value types and their component counts.
uint32_t SubstanceComponentCount(int32_t internalType);
bool IsSubstanceIntegerType(int32_t internalType);
// The names of the values that may be built into the linked graph.
bool IsBuiltInSubstanceInput(const core::string& name);

struct SubstanceValue
{
    DECLARE_SERIALIZE(SubstanceValue)
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
    core::string stringvalue;
};

struct SubstanceEnumItem
{
    DECLARE_SERIALIZE_NO_PPTR(SubstanceEnumItem)
    int32_t value = 0;
    core::string text;
};

// The code points of a string value as handed to the kit, 0-terminated.
typedef std::shared_ptr<const std::vector<uint32_t>> SubstanceTextBuffer;

struct SubstanceInput
{
    DECLARE_SERIALIZE(SubstanceInput)
    core::string name, label, group, visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    dynamic_array<core::string> componentLabels{kMemSubstance};
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    uint32_t flags = kSubstanceInputForcePush;
    std::set<uint32_t> alteredTexturesUID;
    dynamic_array<SubstanceEnumItem> enumValues{kMemSubstance};

    // At run time: the identifier after link-time renaming and the string
    // value converted for the kit.
    uint32_t currentIdentifier = 0;
    SubstanceTextBuffer text;

    // Clamps or rounds assigned values as the input's kind asks.
    void ClampValue(float values[4]) const;
};

struct SubstanceImageInput
{
    int32_t textureId = 0;
    ProceduralKit::ImageInputValue descriptor = {0, 0, nullptr};
    // The input texture's pixels in 8-bit RGBA, top row first.
    dynamic_array<uint8_t> pixels{kMemSubstance};

    SubstanceImageInput() = default;
    SubstanceImageInput(const SubstanceImageInput& o) : textureId(o.textureId), pixels(o.pixels) { RefreshDescriptor(o.descriptor); }
    SubstanceImageInput& operator=(const SubstanceImageInput& o)
    {
        textureId = o.textureId;
        pixels = o.pixels;
        RefreshDescriptor(o.descriptor);
        return *this;
    }
    void FreePixels();
    void RefreshDescriptor(const ProceduralKit::ImageInputValue& size);
};

// One generated output; embedded in each procedural texture.
struct SubstanceOutputRecord
{
    int32_t textureId = 0;
    int32_t Type = 0;
    uint32_t outputFlags = 0;
    int32_t AlphaSource = 0;
    uint32_t sourceIdentifier = 0;
    int32_t engineFormat = 0;
    int32_t Format = 0;
    bool AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    uint64_t m_SubstanceTextureUID = 0; // low: linked identifier, high: package identifier
    uint64_t m_AlphaSourceUID = 0;
    int32_t uploadState = kSubstanceNothingUploaded;
    bool hasData = false;
    int32_t usageMode = 0;

    static uint32_t LinkedHalf(uint64_t uid) { return static_cast<uint32_t>(uid); }
    static uint32_t PackageHalf(uint64_t uid) { return static_cast<uint32_t>(uid >> 32); }
    static uint64_t WithLinkedHalf(uint64_t uid, uint32_t linked) { return (uid & 0xFFFFFFFF00000000ull) | linked; }
    uint32_t GetPackageIdentifier() const { return PackageHalf(m_SubstanceTextureUID); }
    uint32_t GetLinkedIdentifier() const { return LinkedHalf(m_SubstanceTextureUID); }
};
// Engine texture format generated for a stored Format (0..3).
int32_t SubstanceEngineFormatFromFormat(int32_t format);

struct TextureParameters
{
    DECLARE_SERIALIZE_NO_PPTR(TextureParameters)
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 66;
    bool operator==(const TextureParameters& o) const = default;
};

// One computed output as the kit describes it.
struct SubstanceOutputImage
{
    void* buffer = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelOrder = 0;
    uint8_t mipCount = 0; // 0: the full chain
};
// The engine texture format of a kit pixel format, or -1.
int32_t SubstanceKitFormatToEngineFormat(uint32_t kitFormat);
uint32_t SubstanceEngineFormatToKitFormat(int32_t engineFormat);

// The result of linking, shared by every record and material that uses it.
class SubstanceLinkedData
{
public:
    // With one reference; null when it cannot be allocated.
    static SubstanceLinkedData* Create();
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last release leaves the generation system's bookkeeping, releases
    // the kit handle and frees the bytes (unless the package owns them).
    void Release();
    // Copies the linked bytes (label Substance, alignment 32).
    bool CopyData(const void* bytes, size_t size);
    void UseBytesOfPackage(const void* bytes, size_t size);

    const void* data = nullptr;
    size_t size = 0;
    ProceduralKit::EngineHandle* kitHandle = nullptr;
    std::atomic<int32_t> userCount{0};
    bool dataOwnedByPackage = false;
    std::atomic<int32_t> activeBudgetLevel{0};
    int32_t idleBudgetLevel = 4;

    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

private:
    SubstanceLinkedData() = default;
    ~SubstanceLinkedData();
    std::atomic<int32_t> m_References{1};
};

// What a graph package gives its materials.
class SubstancePackageData
{
public:
    explicit SubstancePackageData(MemLabelId label);
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

    // Keeps linked bytes under a prototype name; false (logged) when bytes
    // are kept under it already or cannot be allocated.
    bool SaveLinked(const core::string& prototype, const void* bytes, size_t size);
    struct Saved
    {
        void* bytes;
        size_t size;
    };
    const Saved* FindSaved(const core::string& prototype) const;

    MemLabelId label;
    dynamic_array<uint8_t> assembly;
    // One link batch's bookkeeping.
    bool pushedThisBatch = false;
    std::set<core::string> pushedNames;

private:
    ~SubstancePackageData();
    std::atomic<int32_t> m_References{1};
    std::map<core::string, Saved> m_SavedLinked;
};

// A counted reference to a linked or package record.
template<class T>
class SubstanceRef
{
public:
    SubstanceRef() = default;
    explicit SubstanceRef(T* adopted) : m_Ptr(adopted) {}
    SubstanceRef(const SubstanceRef& o) : m_Ptr(o.m_Ptr) { if (m_Ptr) m_Ptr->Retain(); }
    SubstanceRef& operator=(const SubstanceRef& o)
    {
        if (o.m_Ptr)
            o.m_Ptr->Retain();
        Reset();
        m_Ptr = o.m_Ptr;
        return *this;
    }
    ~SubstanceRef() { Reset(); }
    void Reset()
    {
        T* p = m_Ptr;
        m_Ptr = nullptr;
        if (p)
            p->Release();
    }
    // Takes a new reference to the record.
    void Set(T* p)
    {
        if (p)
            p->Retain();
        Reset();
        m_Ptr = p;
    }
    T* Get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }

private:
    T* m_Ptr = nullptr;
};

// The part of a material that travels to the generation thread.
struct SubstanceMaterialData
{
    int32_t materialId = 0;
    SubstanceRef<SubstanceLinkedData> linked;
    SubstanceRef<SubstancePackageData> package;
    core::string m_PrototypeName;
    uint32_t m_Flags = 0;
    dynamic_array<SubstanceInput> m_Inputs{kMemSubstance};
    dynamic_array<SubstanceImageInput> imageInputs{kMemSubstance};
    dynamic_array<SubstanceOutputRecord> outputs{kMemSubstance};
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kSubstanceGenerateAtLoad;

    bool IsBroken() const { return (m_Flags & kSubstanceBroken) != 0; }
    bool IsCachedBehavior() const
    {
        return m_LoadingBehavior == kSubstanceGenerateAtLoadCached || m_LoadingBehavior == kSubstanceGenerateOnDemandCached;
    }
    bool IsOnDemandBehavior() const
    {
        return m_LoadingBehavior == kSubstanceGenerateOnDemand || m_LoadingBehavior == kSubstanceGenerateOnDemandCached;
    }
    ProceduralKit::EngineHandle* GetKitHandle() const { return linked ? linked->kitHandle : nullptr; }
    // For every output whose texture lives, the record goes to the texture
    // (keeping its upload state and flags) and hasData is refreshed in both.
    void RefreshTextureFlags();
};
