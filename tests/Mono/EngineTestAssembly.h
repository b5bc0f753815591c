#pragma once
// "VelmoEngine.dll" for the tests: VelmoEngine.Object and a
// StackTraceUtility whose ExtractStackTrace answers "Engine.Frame ()".

#include "Platform/Xentra/XentraObject.h"

class EngineTestObject : public XentraObject
{
};

// Declares the assembly (once) and starts the runtime.
void DeclareEngineTestAssembly();
