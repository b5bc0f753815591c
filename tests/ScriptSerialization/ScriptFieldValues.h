#pragma once
// New script objects and core wrappers, managed arrays and lists made from
// values, a script object with values in fields of every kind, the type tree
// of a script object and the reads of its stored fields: shared by the script-field tests and the fuzz targets, so this
// header stays free of the test framework.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "tests/ScriptSerialization/ScriptFieldAssembly.h"

class TypeTree;
struct ScriptCommandCache;

// A new object of the test assembly's script class, default constructed.
template<class T>
T* NewScript(const char* className)
{
    return static_cast<T*>(NewDefaultConstructedObject(sf::ScriptClass(className)));
}

ScriptingClassPtr CoreClass(const char* name);
// A new object of the named core wrapper class (curve, gradient, offset).
template<class W>
W* NewWrapper(const char* name)
{
    return static_cast<W*>(NewDefaultConstructedObject(CoreClass(name)));
}

template<class T>
XentraArrayRef<T> MakeArray(std::initializer_list<T> values)
{
    XentraArrayRef<T> ref;
    ref.array = xentra_array_new(XentraClassOf<T>::Get(), static_cast<intptr_t>(values.size()));
    size_t i = 0;
    for (const T& v : values)
        ref.Data()[i++] = v;
    return ref;
}

template<class T>
XentraListRef<T> MakeList(std::initializer_list<T> values, int32_t capacity)
{
    XentraListRef<T> ref;
    ref.list = xentra_list_new(xentra_list_class_get(XentraClassOf<T>::Get()), capacity);
    for (const T& v : values)
        ref.Add(v);
    return ref;
}

// The tree of the object's fields under a "Base" root, with offsets, built
// through the class's command cache.
void BuildScriptTree(ScriptingObjectPtr object, ScriptCommandCache** cache, TypeTree& tree);

// Values in the fields of every kind of the richest script class, the
// references pointing at the target's wrapper.
void FillMix(sf::Mix* m, ScriptingObjectPtr targetWrapper);

// Reads the object's fields from plain binary data (byte-swapped when asked);
// false when the read ran past the data.
bool ReadScriptFields(ScriptingObjectPtr object, ScriptCommandCache** cache, const uint8_t* data, size_t size, uint32_t flags,
                      bool swapped);
// Reads the object's fields through the stored tree under its "Base" root,
// converting what changed, as a behaviour's fields load.
void ReadScriptFieldsThroughTree(ScriptingObjectPtr object, ScriptCommandCache** cache, const TypeTree& stored, const uint8_t* data,
                                 size_t size, uint32_t flags);
