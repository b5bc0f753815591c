#pragma once
// The global manager that maps the path names of assets the game may load
// by name to object references, and records per asset the assets that must
// be loaded with it. Filled by one read at start-up, read-only afterwards.

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object> > m_Dependencies{ kMemResource };
    DECLARE_SERIALIZE(ResourceManager_Dependency)
};

// Bytewise key order; on a common prefix the shorter key first.
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::multimap<core::string, PPtr<Object>, ResourcePathLess> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ~ResourceManager() override;

    Range GetAll() const { return Range(m_Container.begin(), m_Container.end()); }
    // The entries of the path lowered in ASCII; stored keys with upper-case
    // letters are never found.
    Range GetPathRange(const core::string& path) const;
    // Loads the dependency closure of one asset: scripts first, then the rest.
    void PreloadDependencies(int32_t instanceID);
    // Appends the asset and its closure (pre-order), each id once.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& out) const;

    void AddEntry(const core::string& path, int32_t instanceID);
    void AddDependency(int32_t instanceID, const dynamic_array<int32_t>& dependencies);
    void SortDependencies();

    const Container& GetContainer() const { return m_Container; }
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    const ResourceManager_Dependency* FindDependency(int32_t instanceID) const;

    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
    Container m_Container;
};

ResourceManager* GetResourceManagerPtr();
ResourceManager& GetResourceManager();

class LoadResourceOperation;
// Queues the load of every entry of the path (of the whole table for an
// empty path) with the dependency closures; the caller owns one reference.
LoadResourceOperation* LoadResourceAsync(const core::string& path);

// The synchronous load by path: the first entry that resolves to an object
// of the class (or a game object holding a component of it).
Object* LoadResourceByPath(const core::string& path, const TypeRecord* type);
// Run after each object the load by path loads (the procedural generation
// system waits for its work there); null for nothing.
void SetResourceLoadCompletionHook(void (*hook)());
