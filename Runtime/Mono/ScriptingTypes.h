#pragma once
// Handles of the managed runtime as the engine sees them. They are opaque
// pointers owned by the runtime; null means "none". The engine never frees
// them: managed objects belong to the collector and are kept alive by GC
// handles.

#include "Platform/Xentra/XentraTypes.h"

typedef XentraClass* ScriptingClassPtr;
typedef const XentraMethod* ScriptingMethodPtr;
typedef XentraField* ScriptingFieldPtr;
typedef const XentraType* ScriptingTypePtr;
typedef XentraObject* ScriptingObjectPtr;
typedef XentraArray* ScriptingArrayPtr;
typedef XentraString* ScriptingStringPtr;
typedef XentraException* ScriptingExceptionPtr;
typedef XentraReflectionType* ScriptingSystemTypeObjectPtr;
typedef XentraImage* ScriptingImagePtr;
typedef XentraAssembly* ScriptingAssemblyPtr;
typedef XentraDomain* ScriptingDomainPtr;
typedef XentraThread* ScriptingThreadPtr;

struct ScriptingArguments;
