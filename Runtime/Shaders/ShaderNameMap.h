#pragma once
// The global manager that finds shaders by name (fallbacks, dependencies,
// borrowed passes, engine helpers), retrying old built-in shader names under
// their current ones.

#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Shaders/SerializedShader.h"

class Shader;

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    Shader* FindShader(const core::string& name);
    // Adds a shader under a name (one name per shader; a second name is ignored).
    void AddShader(Shader* shader, const core::string& name);
    size_t GetShaderCount() const { return m_ObjectToName.size(); }

private:
    struct InstanceLess
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
    };
    void RebuildNameToObject();
    Shader* PickByName(const core::string& name) const;

    bool m_PreloadShaders;
    std::map<PPtr<Shader>, core::string, InstanceLess> m_ObjectToName;
    std::multimap<core::string, PPtr<Shader>, SerializedNameLess> m_NameToObject;
};

ScriptMapper* GetScriptMapperPtr();

// The current name of an old built-in shader name, or null.
const char* FindCurrentShaderName(const char* oldName);
// The old names of the table, by index (null past the end).
const char* GetOldShaderName(size_t index);

// The shader a shader names (fallback, dependency, borrowed pass). With
// listOnly only the given list is searched; otherwise the manager is asked
// and the shader found is added to the list.
Shader* FindDependentShader(const core::string& name, dynamic_array<PPtr<Shader> >& list, bool listOnly);
