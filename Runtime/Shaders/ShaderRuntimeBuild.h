#pragma once
// Builds the runtime form of a shader from its parsed form: default
// properties, subshaders, passes (normal, borrowed and grab passes), the
// conversion of the fixed-function state and the stage programs with their
// variants taken from the binary shader data.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

struct SerializedShader;
struct SerializedSubProgram;
class Shader;
class ShaderLabShader;
class SubProgram;

enum { kShaderRuntimeBaked = 1 << 0 };

// Null (after its message) when no subshader is left.
ShaderLabShader* CreateShaderRuntimeForm(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, int flags, Shader* shader);

// A runtime variant of a serialized one, or null when this device cannot use it.
SubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& record, dynamic_array<int>* propertyIds, Shader* shader);

bool IsGpuProgramTypeUsable(int programType);
