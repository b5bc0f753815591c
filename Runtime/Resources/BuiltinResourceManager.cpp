#include "Runtime/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFile.h"

namespace
{
RuntimeStatic<BuiltinResourceManager> s_BuiltinResources("Resources", "BuiltinResourceManager", kMemResource, 16,
                                                         kRuntimeStaticCreateAtInitialization, 0);

const char* const kResourcePath = "Library/velmo default resources";

// Name, then persistent class id; an entry without a class first.
bool EntryLess(const char* nameA, const TypeRecord* typeA, const char* nameB, const TypeRecord* typeB)
{
    const int c = strcmp(nameA, nameB);
    if (c != 0)
        return c < 0;
    if (!typeA || !typeB)
        return !typeA && typeB;
    return typeA->persistentTypeID < typeB->persistentTypeID;
}

struct BuiltinAsset
{
    int64_t localID;
    const char* name;
};

const BuiltinAsset kShaders[] = { { 17, "Internal-ErrorShader.shader" }, { 68, "Internal-Clear.shader" },
                                  { 69, "Internal-Colored.shader" }, { 10101, "Font.shader" } };
const BuiltinAsset kMaterials[] = { { 10100, "Arial.ttf" } };
const BuiltinAsset kFonts[] = { { 10102, "Arial.ttf" } };
const BuiltinAsset kTextures[] = {
    { 10001, "Soft.psd" }, { 10103, "Arial.ttf" }, { 10401, "EscToExit_back.png" }, { 10402, "EscToExit_text.png" },
    { 10411, "WarningSign.psd" }, { 10403, "VelmoSplash-cube.png" }, { 15000, "VR/VelmoSplash-HolographicTrackingLoss.png" },
    { 11001, "GameSkin/box.png" }, { 11002, "GameSkin/button active.png" }, { 11003, "GameSkin/button hover.png" },
    { 11004, "GameSkin/button on hover.png" }, { 11005, "GameSkin/button on.png" }, { 11006, "GameSkin/button.png" },
    { 11007, "GameSkin/horizontal scrollbar thumb.png" }, { 11008, "GameSkin/horizontal scrollbar.png" },
    { 11009, "GameSkin/horizontalslider.png" }, { 11010, "GameSkin/slider thumb active.png" },
    { 11011, "GameSkin/slider thumb.png" }, { 11012, "GameSkin/slidert humb hover.png" },
    { 11013, "GameSkin/toggle active.png" }, { 11014, "GameSkin/toggle hover.png" }, { 11015, "GameSkin/toggle on hover.png" },
    { 11016, "GameSkin/toggle on.png" }, { 11017, "GameSkin/toggle on active.png" }, { 11018, "GameSkin/toggle.png" },
    { 11019, "GameSkin/vertical scrollbar thumb.png" }, { 11020, "GameSkin/vertical scrollbar.png" },
    { 11021, "GameSkin/verticalslider.png" }, { 11022, "GameSkin/window on.png" }, { 11023, "GameSkin/window.png" },
    { 11024, "GameSkin/textfield.png" }, { 11025, "GameSkin/textfield on.png" }, { 11026, "GameSkin/textfield hover.png" },
};
const BuiltinAsset kSprites[] = { { 10404, "VelmoSplash-cube.png" } };
const BuiltinAsset kMeshes[] = {
    { 10200, "Sphere.fbx" }, { 10202, "Cube.fbx" }, { 10203, "Cylinder.fbx" }, { 10204, "Plane.fbx" }, { 10205, "Capsule.fbx" },
    { 10206, "New-Cylinder.fbx" }, { 10207, "New-Sphere.fbx" }, { 10208, "New-Capsule.fbx" }, { 10209, "New-Plane.fbx" },
    { 10210, "Quad.fbx" }, { 10211, "icosphere.fbx" }, { 10212, "icosahedron.fbx" }, { 10213, "pyramid.fbx" },
};
const BuiltinAsset kBehaviours[] = { { 11000, "GameSkin/GameSkin.guiskin" } };
const BuiltinAsset kScripts[] = {
    { 11981, "VisualContainerAsset" }, { 11982, "IMGUIContainerAsset" }, { 11983, "ButtonAsset" }, { 11984, "ImageAsset" },
    { 11985, "LabelAsset" }, { 11986, "PanelAsset" }, { 11987, "RepeatButtonAsset" }, { 11988, "ScrollerAsset" },
    { 11989, "ScrollerButtonAsset" }, { 11990, "ScrollViewAsset" }, { 11991, "SliderAsset" }, { 11992, "TextFieldAsset" },
    { 11993, "ToggleAsset" }, { 11994, "TemplateAsset" }, { 11996, "VisualTreeAsset" }, { 11997, "StyleSheet" },
    { 11998, "DeveloperConsole" }, { 12001, "GUISkin" }, { 13312, "Tile" }, { 13313, "TileBase" },
};
const BuiltinAsset kComputeShaders[] = { { 17000, "internalskinning.compute" } };

struct BuiltinGroup
{
    int32_t persistentTypeID;
    const char* className;
    const BuiltinAsset* assets;
    size_t count;
};

#define VELMO_BUILTIN_GROUP(id, name, table) { id, name, table, sizeof(table) / sizeof(table[0]) }
const BuiltinGroup kGroups[] = {
    VELMO_BUILTIN_GROUP(48, "Shader", kShaders),
    VELMO_BUILTIN_GROUP(21, "Material", kMaterials),
    VELMO_BUILTIN_GROUP(128, "Font", kFonts),
    VELMO_BUILTIN_GROUP(28, "Texture2D", kTextures),
    VELMO_BUILTIN_GROUP(213, "Sprite", kSprites),
    VELMO_BUILTIN_GROUP(43, "Mesh", kMeshes),
    VELMO_BUILTIN_GROUP(114, "MonoBehaviour", kBehaviours),
    VELMO_BUILTIN_GROUP(115, "MonoScript", kScripts),
    VELMO_BUILTIN_GROUP(-1, "ComputeShader", kComputeShaders),
};
#undef VELMO_BUILTIN_GROUP

// The class record of a group: the registered class, else a placeholder
// for its persistent id; a class this build does not know (-1) has none.
const TypeRecord* GroupType(const BuiltinGroup& group)
{
    if (!GetTypeRegistryPtr())
        return nullptr;
    if (const TypeRecord* type = FindTypeByPersistentID(group.persistentTypeID))
        return type;
    return group.persistentTypeID == -1 ? nullptr : GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(group.persistentTypeID);
}
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return s_BuiltinResources.Get();
}

BuiltinResourceManager::BuiltinResourceManager() : m_Resources(kMemResource), m_Initialized(false)
{
}

void BuiltinResourceManager::InitializeResources()
{
    m_ResourcePath = kResourcePath;
    m_Resources.clear();
    for (const BuiltinGroup& group : kGroups)
    {
        const TypeRecord* type = GroupType(group);
        for (size_t i = 0; i < group.count; ++i)
            RegisterResource(group.assets[i].localID, group.assets[i].name, type);
    }
    std::sort(m_Resources.begin(), m_Resources.end(), [](const BuiltinResourceEntry& a, const BuiltinResourceEntry& b) {
        return EntryLess(a.name, a.type, b.name, b.type);
    });
    m_Initialized = true;
}

int32_t BuiltinResourceManager::RegisterResource(int64_t localID, const char* name, const TypeRecord* type)
{
    PathNamePersistentManager* pm = GetPathNamePersistentManager();
    const int32_t id = pm ? pm->GetInstanceIDFromPathAndLocalID(m_ResourcePath, localID) : 0;
    m_Resources.push_back(BuiltinResourceEntry{ name, type, localID, id });
    return id;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const TypeRecord* type, const char* name) const
{
    if (!name)
        return 0;
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0, [&](const BuiltinResourceEntry& e, int) {
        return EntryLess(e.name, e.type, name, type);
    });
    if (it == m_Resources.end() || strcmp(it->name, name) != 0 || it->type != type)
        return 0;
    return it->instanceID;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const char* name)
{
    if (!name)
        return nullptr;
    if (!m_Initialized && strcmp(name, "Soft.psd") != 0)
        return nullptr;
    const int32_t id = GetResourceInstanceID(type, name);
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    if (object && object->IsDerivedFrom(type))
        return object;
    core::string message = core::string("The resource ") + name + " could not be loaded from the resource file!";
    LogMessage(message.c_str(), 0, "", __LINE__, 1, 0, 0, nullptr);
    return nullptr;
}

bool BuiltinResourceManager::ReadStoredResource(const TypeRecord* type, const char* name, dynamic_array<uint8_t>& out)
{
    if (!name)
        return false;
    out.clear();
    bool read = false;
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0, [&](const BuiltinResourceEntry& e, int) {
        return EntryLess(e.name, e.type, name, type);
    });
    PathNamePersistentManager* pm = GetPathNamePersistentManager();
    if (m_Initialized && pm && it != m_Resources.end() && strcmp(it->name, name) == 0 && it->type == type)
    {
        pm->Lock();
        const SerializedFile* file = pm->GetOpenFileOfPath(m_ResourcePath);
        read = file && file->ReadObjectBytes(it->localID, out);
        pm->Unlock();
    }
    if (!read)
    {
        core::string message = core::string("The resource ") + name + " could not be loaded from the resource file!";
        LogMessage(message.c_str(), 0, "", __LINE__, 1, 0, 0, nullptr);
    }
    return read;
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const BuiltinResourceEntry& entry : m_Resources)
    {
        if (Object* live = FindLiveObjectNoLock(entry.instanceID))
            DestroyObject(live);
    }
    m_Resources.clear();
}
