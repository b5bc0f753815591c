#pragma once
// The two maps between native engine types and the managed classes that
// stand for them: the class of each native type (its own, or that of its
// nearest native base that has one), and the native type of each managed
// engine class, sorted by class handle for binary search. Built once after
// the managed runtime runs; read without locks afterwards.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct TypeRecord;

struct ScriptingClassNativeTypePair
{
    ScriptingClassPtr klass;
    const TypeRecord* type;
};

class ScriptingNativeTypeMaps
{
public:
    ScriptingNativeTypeMaps();

    // Fills both maps from the registered native types derived from Object,
    // the engine's module assemblies and the core library.
    void BuildNativeTypeClassMaps();
    // The native type a managed class stands for, or null.
    const TypeRecord* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    // The managed class of the native type, or null.
    ScriptingClassPtr GetClassForNativeType(const TypeRecord* type) const;

    const dynamic_array<ScriptingClassNativeTypePair>& GetPairs() const { return m_ClassToNativeType; }

private:
    dynamic_array<ScriptingClassPtr> m_ClassByNativeType;
    dynamic_array<ScriptingClassNativeTypePair> m_ClassToNativeType;
};
