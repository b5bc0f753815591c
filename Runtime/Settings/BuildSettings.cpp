#include "Runtime/Settings/BuildSettings.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

TypeRecord BuildSettings::s_TypeRecord;

namespace
{
const char* const kOldestCompatibleVersion = "5.0.0a1";

bool EqualsIgnoreCase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
            return false;
    return true;
}

bool EndsWithIgnoreCase(const core::string& text, const char* suffix)
{
    const size_t n = strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (ToLowerASCII(text[text.size() - n + i]) != ToLowerASCII(suffix[i]))
            return false;
    return true;
}
}

// ---------------------------------------------------------------------------
// Hash map entries

template<class TransferFunction>
void RuntimeClassHash::Transfer(TransferFunction& transfer)
{
    SInt32 persistentID = type ? type->persistentTypeID : -1;
    transfer.TransferWithTypeString(persistentID, "first", "Type*");
    if (transfer.IsReading())
    {
        type = nullptr;
        if (persistentID != -1)
        {
            type = FindTypeByPersistentID(persistentID);
            if (!type && GetTypeRegistryPtr())
                type = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(persistentID);
        }
    }
    transfer.TransferWithTypeString(hash, "second", "Hash128");
}

template<class TransferFunction>
void ScriptHash::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(first, "first", "Hash128");
    transfer.TransferWithTypeString(second, "second", "Hash128");
}

// ---------------------------------------------------------------------------
// Life cycle

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      scenes(label),
      levels(label),
      preloadedPlugins(label),
      enabledVRDevices(label),
      buildTags(label),
      runtimeClassHashes(label),
      scriptHashes(label),
      hasShadows(true),
      hasSoftShadows(true),
      hasLocalLightShadows(true),
      enableDynamicBatching(true),
      isDebugBuild(true),
      usesOnMouseEvents(true),
      hasClusterRendering(false),
      m_Version("1.6.0"),
      m_GraphicsAPIs(label)
{
}

BuildSettings::~BuildSettings()
{
}

void BuildSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    levels.resize_initialized(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        levels[i] = FormatString("level%d", static_cast<int>(i));
}

core::string BuildSettings::GetScenePathAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= scenes.size())
        return core::string();
    return scenes[static_cast<size_t>(index)];
}

core::string BuildSettings::GetLevelPathAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= levels.size())
        return core::string();
    return levels[static_cast<size_t>(index)];
}

int BuildSettings::FindSceneIndex(const core::string& name) const
{
    if (name.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (EqualsIgnoreCase(RemovePathExtension(GetPathLastComponent(scenes[i])), name))
                return static_cast<int>(i);
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(scenes[i], name))
            return static_cast<int>(i);
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(ShortScenePath(scenes[i]), name))
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void BuildSettings::CheckVersion(TransferFunction& transfer)
{
    if (!transfer.IsReading())
        return;
    const EngineVersion stored = ParseEngineVersion(m_Version.c_str());
    const EngineVersion oldest = ParseEngineVersion(kOldestCompatibleVersion);
    if (stored < oldest)
    {
        ErrorString("Incompatible build settings.");
        exit(1);
    }
}

void BuildSettings::SortRuntimeClassHashes()
{
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), [](const RuntimeClassHash& a, const RuntimeClassHash& b) {
        if (a.type != b.type)
            return std::less<const TypeRecord*>()(a.type, b.type);
        if (a.hash.hashData.u64[0] != b.hash.hashData.u64[0])
            return a.hash.hashData.u64[0] < b.hash.hashData.u64[0];
        return a.hash.hashData.u64[1] < b.hash.hashData.u64[1];
    });
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(scenes);
    transfer.Align();
    TRANSFER(preloadedPlugins);
    transfer.Align();
    TRANSFER(enabledVRDevices);
    transfer.Align();
    TRANSFER(buildTags);
    transfer.Align();
    TRANSFER(buildGUID);
    TRANSFER(hasShadows);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER(hasClusterRendering);
    transfer.Align();
    TRANSFER(m_Version);
    transfer.Align();
    TRANSFER(m_AuthToken);
    transfer.Align();
    // Data of an older writer is refused before the hash maps are read.
    CheckVersion(transfer);
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
    if (transfer.IsReading())
        SortRuntimeClassHashes();
    transfer.TransferWithTypeString(scriptHashes, "scriptHashes", "map");
    TRANSFER(m_GraphicsAPIs);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings);

void BuildSettings::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<BuildSettings>("BuildSettings", "", 141, kTypeIsSealed));
}

BuildSettings* GetBuildSettingsPtr()
{
    return dynamic_pptr_cast<BuildSettings>(GetGameManager(kBuildSettings));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

// ---------------------------------------------------------------------------
// Scene paths

bool StartsWithPathIgnoreCase(const core::string& path, const core::string& prefix)
{
    if (path.size() < prefix.size())
        return false;
    if (prefix.empty())
        return true;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ToLowerASCII(path[i]) != ToLowerASCII(prefix[i]))
            return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix[prefix.size() - 1] == '/';
}

core::string ToScenePath(const core::string& name)
{
    core::string path = StartsWithPathIgnoreCase(name, "Assets/") ? name : core::string("Assets/") + name;
    if (!EndsWithIgnoreCase(path, ".velmo"))
        path += ".velmo";
    return path;
}

core::string ShortScenePath(const core::string& path)
{
    core::string stripped = RemovePathExtension(path);
    if (!StartsWithPathIgnoreCase(path, "Assets/"))
        return stripped;
    const size_t slash = stripped.find('/');
    return slash == core::string::npos ? stripped : stripped.substr(slash + 1);
}
