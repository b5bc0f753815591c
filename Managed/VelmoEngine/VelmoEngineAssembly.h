#pragma once
// The assembly of the engine's scripting API. Its classes are registered in
// groups, one function per group, in the order the assembly's registration
// runs them: attribute and support classes first, so that the classes that
// carry attributes find them.

class XentraImage;

// Makes the engine's assemblies known to the runtime: its classes live in
// "VelmoEngine.CoreModule.dll", and the main assembly "VelmoEngine.dll"
// forwards to it, so that lookups under either name find them. The script
// manager opens them by name at start-up. Safe to call more than once.
void DeclareVelmoEngineAssembly();
// The file names DeclareVelmoEngineAssembly declares, the main assembly's
// first: a count and the names.
extern const char* const kVelmoEngineAssemblyNames[];
extern const int kVelmoEngineAssemblyCount;

// The groups, each defined beside its classes.
void RegisterManagedDiagnosticsClasses(XentraImage* image);    // stack-trace services, error hook, console writer
void RegisterManagedBindingSupportClasses(XentraImage* image); // internal-call wrappers, formatting, callback binding
void RegisterManagedAttributeClasses(XentraImage* image);      // script attributes
void RegisterManagedObjectClasses(XentraImage* image);         // Object, game objects, components, behaviours
void RegisterManagedCoroutineClasses(XentraImage* image);      // coroutines, asynchronous operations, yield instructions
