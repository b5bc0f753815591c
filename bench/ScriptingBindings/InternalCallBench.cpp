// An internal call through its cached wrapper slot against the direct call
// of the same native work, in one run: the transform position getter (a
// receiver unwrapped, a value written through a reference) and a maths call
// without receiver.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Measures what the cached wrapper slot adds to a native call. SetUpEngine creates a Transform and
// a managed wrapper pointing to it and leaves both in statics, so main must run it before the
// benchmarks. The direct versions call noinline functions written here, and the others reach the
// registered internal calls through InternalCall objects. One pair unwraps a receiver; the other
// takes just quaternion pointers.
class BenchWrapper : public XentraObject
{
public:
    void* m_NativeObject = nullptr;
};

void RegisterBench(XentraImage* image)
{
    XentraClassBuilder<BenchWrapper, XentraObject>(image, "Bench", "Wrapper").Field("m_NativeObject", &BenchWrapper::m_NativeObject);
}

Transform* s_Transform = nullptr;
BenchWrapper* s_Wrapper = nullptr;
XentraGCHandle s_Handle = kXentraNoHandle;

template<class T>
T* Make()
{
    // T has to be registered with the type system first, which is why SetUpEngine calls this only
    // after the registration steps.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void SetUpEngine()
{
    SetMainThreadID();
    xentra_domain_get();
    DeclareVelmoEngineAssembly();
    // Makes BenchWrapper known to the runtime; the assembly is declared and opened before
    // xentra_new creates an instance.
    xentra_declare_assembly("Bench.dll", &RegisterBench);
    xentra_domain_assembly_open(xentra_domain_get(), "Bench");
    RegisterAllInternalCalls();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    RegisterPseudoTypes();
    // Follows all the class registrations, so the indices cover every type registered above, and
    // precedes the creation of the first object.
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    GameObject* go = Make<GameObject>();
    s_Transform = Make<Transform>();
    go->AddComponent(s_Transform);
    go->Activate();
    s_Transform->SetPosition(Vector3f(1, 2, 3));
    s_Wrapper = xentra_new<BenchWrapper>();
    // Links the wrapper to the native Transform. The position calls receive only the wrapper and
    // have to reach the Transform from it.
    s_Wrapper->m_NativeObject = s_Transform;
    // s_Wrapper is a plain static pointer, so the handle is what holds the managed object for the
    // length of the run.
    s_Handle = xentra_gchandle_new(s_Wrapper, true);
}

// The direct calls: the same native work without the slot.
__attribute__((noinline)) void DirectGetPosition(XentraObject* self, Vector3f* out)
{
    *out = ManagedWrapperToNativeOrThrow<Transform>(self)->GetPosition();
}

// Kept out of line so that the direct side still pays for a real call. It negates x, y and z
// without dividing by the length: (0.1, 0.2, 0.3, 0.9) becomes (-0.1, -0.2, -0.3, 0.9).
__attribute__((noinline)) void DirectInverse(const Quaternionf* q, Quaternionf* out)
{
    *out = Quaternionf(-q->x, -q->y, -q->z, q->w);
}

void BM_TransformPositionDirect(benchmark::State& state)
{
    Vector3f out;
    for (auto _ : state)
    {
        DirectGetPosition(s_Wrapper, &out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_TransformPositionThroughWrapper(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles on an
    // iteration count, and the slot then carries over. The function type lists the receiver first,
    // although the name string gives only the Vector3 reference.
    static InternalCall<void (*)(XentraObject*, Vector3f*)> s_Call("VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&)");
    Vector3f out;
    for (auto _ : state)
    {
        s_Call(s_Wrapper, &out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_QuaternionInverseDirect(benchmark::State& state)
{
    Quaternionf q(0.1f, 0.2f, 0.3f, 0.9f);
    Quaternionf out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        DirectInverse(&q, &out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_QuaternionInverseThroughWrapper(benchmark::State& state)
{
    // There is no receiver here, so the two pointers match the two parameters in the name: the
    // input first, then the result.
    static InternalCall<void (*)(const Quaternionf*, Quaternionf*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Inverse(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&)");
    Quaternionf q(0.1f, 0.2f, 0.3f, 0.9f);
    Quaternionf out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        s_Call(&q, &out);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_TransformPositionDirect);
BENCHMARK(BM_TransformPositionThroughWrapper);
BENCHMARK(BM_QuaternionInverseDirect);
BENCHMARK(BM_QuaternionInverseThroughWrapper);
} // namespace

int main(int argc, char** argv)
{
    // Memory is started first because SetUpEngine creates engine objects. The setup sits in main,
    // outside any timed loop.
    StartMemoryAsThePlayer();
    SetUpEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
