#pragma once
// The record the build step writes into the global managers file: the
// scenes of the build in order (a scene's build index is its position), a
// few capability flags, the graphics APIs to try, the writer's version and
// identifying hashes. Answers which scene files exist, how a scene is found
// by name or path and what the level file of a build index is called.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Settings/SettingsTypes.h"
#include "Runtime/Utilities/Hash128.h"

// One entry of the per-class hash map, keyed by the class's record (null
// for an entry stored without a class).
struct RuntimeClassHash
{
    const TypeRecord* type = nullptr;
    Hash128 hash;
    DECLARE_SERIALIZE_NO_PPTR(pair)
};

struct ScriptHash
{
    Hash128 first;
    Hash128 second;
    DECLARE_SERIALIZE_NO_PPTR(pair)
};

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<core::string> StringList;

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Derives the level file names ("level0", ...) from the scene list.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // A copy of the scene path, or empty outside 0 .. count - 1.
    core::string GetScenePathAt(int index) const;
    // The build index of a scene by file name, path or short path; -1.
    int FindSceneIndex(const core::string& name) const;
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    // The level file of a build index, or empty.
    core::string GetLevelPathAt(int index) const;

    StringList scenes;
    StringList levels;
    StringList preloadedPlugins;
    StringList enabledVRDevices;
    StringList buildTags;
    StoredGUID buildGUID;
    dynamic_array<RuntimeClassHash> runtimeClassHashes;
    dynamic_array<ScriptHash> scriptHashes;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    core::string m_Version;
    core::string m_AuthToken;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    template<class TransferFunction> void CheckVersion(TransferFunction& transfer);
    void SortRuntimeClassHashes();
};

BuildSettings* GetBuildSettingsPtr();
BuildSettings& GetBuildSettings();

// The scene path of a scene name: "Assets/" before it unless present,
// ".velmo" after it unless present (ASCII case ignored).
core::string ToScenePath(const core::string& name);
// Prefix test without ASCII case that only holds at a path boundary.
bool StartsWithPathIgnoreCase(const core::string& path, const core::string& prefix);
// "Assets/Scenes/Main.velmo" -> "Scenes/Main"; other paths lose only their extension.
core::string ShortScenePath(const core::string& path);
