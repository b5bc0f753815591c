#pragma once
// The engine's own assets in "Library/velmo default resources": one sorted
// table binding each to its name, exact class and local id in that file,
// handed out by class and name and loaded on first request.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class Object;
struct TypeRecord;

struct BuiltinResourceEntry
{
    const char* name;
    const TypeRecord* type;
    int64_t localID;
    int32_t instanceID;
};

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();

    // Registers every built-in asset, sorts the table, marks it initialised.
    void InitializeResources();
    int32_t RegisterResource(int64_t localID, const char* name, const TypeRecord* type);
    // 0 when the table has no entry of exactly that name and class.
    int32_t GetResourceInstanceID(const TypeRecord* type, const char* name) const;
    // The loaded asset, or null (logged) when it is unknown or unloadable.
    Object* GetResource(const TypeRecord* type, const char* name);
    // The stored bytes of an asset whose class this build does not register
    // (type null: the compute shaders), read from the resource file; false
    // (logged as an unloadable resource) when it is unknown or unreadable.
    bool ReadStoredResource(const TypeRecord* type, const char* name, dynamic_array<uint8_t>& out);
    // Destroys every loaded built-in asset and empties the table.
    void DestroyAllResources();

    bool IsInitialized() const { return m_Initialized; }
    const core::string& GetResourcePath() const { return m_ResourcePath; }
    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Resources; }

private:
    dynamic_array<BuiltinResourceEntry> m_Resources;
    core::string m_ResourcePath;
    bool m_Initialized;
};

BuiltinResourceManager* GetBuiltinResourceManager();
