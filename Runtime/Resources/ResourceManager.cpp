#include "Runtime/Resources/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeAttributes.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Utilities/Word.h"

TypeRecord ResourceManager::s_TypeRecord;

namespace
{
// A map entry as stored: "pair" of "first" (string) and "second" (PPtr<Object>).
struct ContainerEntry
{
    core::string first;
    PPtr<Object> second;
    DECLARE_SERIALIZE(pair)
};

template<class TransferFunction>
void ContainerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

Object* Resolve(int32_t instanceID)
{
    return DereferenceInstanceID(instanceID);
}

const TypeRecord* ClassOf(int32_t instanceID)
{
    if (Object* live = Object::IDToPointer(instanceID, true))
        return live->GetType();
    PersistentManager* pm = GetPersistentManager();
    return pm ? pm->GetStoredClass(instanceID) : nullptr;
}
}

bool ResourcePathLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? memcmp(a.c_str(), b.c_str(), n) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
}

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER(m_Dependencies);
}

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DependentAssets(kMemResource)
{
}

ResourceManager::~ResourceManager()
{
}

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    core::string lowered = path;
    for (size_t i = 0; i < lowered.size(); ++i)
        lowered[i] = ToLowerASCII(lowered[i]);
    return m_Container.equal_range(lowered);
}

const ResourceManager_Dependency* ResourceManager::FindDependency(int32_t instanceID) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                               [](const ResourceManager_Dependency& d, int32_t id) { return d.m_Object.GetInstanceID() < id; });
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == instanceID ? &*it : nullptr;
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    const TypeRecord* script = FindTypeByName("MonoScript");
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool scriptsOnly = pass == 0;
        std::set<int32_t> visited;
        // Depth first with an explicit stack: each dependency is resolved
        // before the dependencies of its own.
        struct Frame
        {
            const ResourceManager_Dependency* entry;
            size_t next;
        };
        dynamic_array<Frame> stack(kMemTempAlloc);
        if (const ResourceManager_Dependency* root = FindDependency(instanceID))
        {
            visited.insert(instanceID);
            stack.push_back(Frame{ root, 0 });
        }
        while (!stack.empty())
        {
            Frame& top = stack.back();
            if (top.next >= top.entry->m_Dependencies.size())
            {
                stack.pop_back();
                continue;
            }
            const int32_t id = top.entry->m_Dependencies[top.next++].GetInstanceID();
            if (!scriptsOnly)
                Resolve(id);
            else if (script && ClassOf(id) == script)
                Resolve(id);
            if (visited.count(id))
                continue;
            if (const ResourceManager_Dependency* entry = FindDependency(id))
            {
                visited.insert(id);
                stack.push_back(Frame{ entry, 0 });
            }
        }
    }
}

void ResourceManager::CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    dynamic_array<int32_t> pending(kMemTempAlloc);
    pending.push_back(instanceID);
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        if (std::find(out.begin(), out.end(), id) != out.end())
            continue;
        out.push_back(id);
        if (const ResourceManager_Dependency* entry = FindDependency(id))
            // Reversed onto the stack, so they come off in stored order.
            for (size_t i = entry->m_Dependencies.size(); i-- > 0;)
                pending.push_back(entry->m_Dependencies[i].GetInstanceID());
    }
}

void ResourceManager::AddEntry(const core::string& path, int32_t instanceID)
{
    m_Container.insert(m_Container.upper_bound(path), Container::value_type(path, PPtr<Object>(instanceID)));
}

void ResourceManager::AddDependency(int32_t instanceID, const dynamic_array<int32_t>& dependencies)
{
    ResourceManager_Dependency entry;
    entry.m_Object = PPtr<Object>(instanceID);
    for (int32_t id : dependencies)
        entry.m_Dependencies.push_back(PPtr<Object>(id));
    m_DependentAssets.push_back(entry);
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    });
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The multimap travels as an array of pairs in key order.
    dynamic_array<ContainerEntry> entries(kMemTempAlloc);
    if (!transfer.IsReading())
        for (const auto& pair : m_Container)
            entries.push_back(ContainerEntry{ pair.first, pair.second });
    transfer.TransferWithTypeString(entries, "m_Container", "map");
    if (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr())
    {
        // Write-back: the remapped references replace the held ones in order.
        size_t i = 0;
        for (auto& pair : m_Container)
            pair.second = entries[i++].second;
    }
    if (transfer.IsReading())
    {
        m_Container.clear();
        for (ContainerEntry& entry : entries)
            AddEntry(entry.first, entry.second.GetInstanceID());
    }
    TRANSFER(m_DependentAssets);
    transfer.Align();
    if (transfer.IsReading())
        SortDependencies();
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager);

void ResourceManager::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<ResourceManager>("ResourceManager", "", 147, kTypeIsSealed);
    // Its references never keep anything alive in the unused-asset collection.
    desc.init.attributes = &kNoObjectReferencesAttribute;
    desc.init.attributeCount = 1;
    GetTypeRegistry().RegisterType(desc);
}

ResourceManager* GetResourceManagerPtr()
{
    return dynamic_pptr_cast<ResourceManager>(GetGameManager(kResourceManager));
}

ResourceManager& GetResourceManager()
{
    return *GetResourceManagerPtr();
}

namespace
{
void (*s_LoadCompletionHook)() = nullptr;
}

void SetResourceLoadCompletionHook(void (*hook)())
{
    s_LoadCompletionHook = hook;
}

Object* LoadResourceByPath(const core::string& path, const TypeRecord* type)
{
    ResourceManager* manager = GetResourceManagerPtr();
    if (!manager || !type)
        return nullptr;
    const ResourceManager::Range range = manager->GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
    {
        Object* object = it->second.Dereference();
        if (s_LoadCompletionHook)
            s_LoadCompletionHook();
        if (!object)
            continue;
        const int32_t instanceID = it->second.GetInstanceID();
        manager->PreloadDependencies(instanceID);
        // Waking the dependencies runs their code, which may destroy it.
        object = FindLiveObject(instanceID);
        if (!object)
            continue;
        if (object->IsDerivedFrom(type))
            return object;
        if (GameObject* go = dynamic_pptr_cast<GameObject>(object))
            if (Velmo::Component* component = go->QueryComponentByType(type))
                return component;
    }
    return nullptr;
}

LoadResourceOperation* LoadResourceAsync(const core::string& path)
{
    LoadResourceOperation* operation = VELMO_NEW(LoadResourceOperation, kMemFile);
    if (!operation)
        return nullptr;
    if (ResourceManager* manager = GetResourceManagerPtr())
    {
        const ResourceManager::Range range = path.empty() ? manager->GetAll() : manager->GetPathRange(path);
        for (auto it = range.first; it != range.second; ++it)
            manager->CollectDependencies(it->second.GetInstanceID(), operation->GetPreloadList());
    }
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
