#pragma once
// The script the script benchmarks update, and the managed assemblies they
// declare: the engine's object, game-object, behaviour and coroutine classes
// and "BenchScripts.dll" with the script. Header-only: each benchmark is its
// own executable.

#include <cstdint>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace benchscripts
{
// A counter and a little arithmetic per frame, reachable as the "Update"
// message and as a plain C++ virtual function.
class Spinner : public VelmoEngine::MonoBehaviour
{
public:
    int32_t counter = 0;
    float value = 0.0f;

    void Step()
    {
        ++counter;
        value = value * 0.5f + 1.0f;
    }
    void Update() { Step(); }
    virtual void Tick() { Step(); }
};

inline void RegisterEngine(XentraImage* image) { VelmoEngine::RegisterObjectClass(image); }

inline void RegisterCoreModule(XentraImage* image)
{
    VelmoEngine::RegisterGameObjectClasses(image);
    VelmoEngine::RegisterObjectMembersOfComponents();
    VelmoEngine::RegisterMonoBehaviourClass(image);
    RegisterManagedCoroutineClasses(image);
}

inline void RegisterScripts(XentraImage* image)
{
    XentraClassBuilder<Spinner, VelmoEngine::MonoBehaviour>(image, "Bench", "Spinner").Method("Update", &Spinner::Update);
}

// Declares the three assemblies and opens the engine's.
inline void DeclareBenchAssemblies()
{
    xentra_domain_get();
    xentra_declare_assembly("VelmoEngine.dll", &RegisterEngine);
    xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCoreModule);
    xentra_declare_assembly("BenchScripts.dll", &RegisterScripts);
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
}

inline XentraClass* SpinnerClass()
{
    return xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "BenchScripts.dll")),
                                  "Bench", "Spinner");
}
} // namespace benchscripts
