// Vector3, Quaternion and Matrix4x4 as scripts call them (the managed
// members, through their internal calls where they make one) beside the
// same operations of the engine's maths, in one run.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
namespace VE = VelmoEngine;

// Runs each maths operation twice, once through the managed value types and once through the
// engine's own types, with the same inputs on both sides. main starts memory and calls SetUpEngine
// before any benchmark runs, because some managed members reach native code through internal calls
// that must be registered by then. The shared constants are engine values; V and Q turn them into
// managed ones ahead of the timed loops. Inside the loops, DoNotOptimize hides inputs from the
// compiler and keeps results alive, so the work cannot be folded away.
void SetUpEngine()
{
    // Records the calling thread as the main thread before the other setup steps, so this function
    // has to be called from the thread that will run the benchmarks.
    SetMainThreadID();
    xentra_domain_get();
    // The assembly is declared first so that the open on the next line can find it by name.
    DeclareVelmoEngineAssembly();
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll");
    RegisterAllInternalCalls();
    ExecuteInitializations();
}

// The managed and engine types are separate structs, so the components are copied one by one.
VE::Vector3 V(const Vector3f& v) { return {v.x, v.y, v.z}; }
VE::Quaternion Q(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }

const Vector3f kA(1.0f, 2.0f, 3.0f), kB(-4.0f, 0.5f, 2.5f);
// Normalized because the raw components are not of unit length: the squares of the first set add
// up to 0.9, those of the second to 1.02.
const Quaternionf kQ = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), kR = Normalize(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f));

// a + b * t, then the distance of the result to b.
void BM_Vector3ArithmeticManaged(benchmark::State& state)
{
    VE::Vector3 a = V(kA), b = V(kB);
    float t = 0.25f;
    for (auto _ : state)
    {
        // Makes the compiler assume that a may have changed. Without this and the same call for t,
        // the inputs would be known constants and the result could be computed once, outside the
        // loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(t);
        // With t = 0.25, b * t is (-1, 0.125, 0.625) and r is (0, 2.125, 3.625), about 4.46 away
        // from b.
        VE::Vector3 r = VE::Vector3::op_Addition(a, VE::Vector3::op_Multiply(b, t));
        benchmark::DoNotOptimize(VE::Vector3::Distance(r, b));
    }
}

void BM_Vector3ArithmeticEngine(benchmark::State& state)
{
    Vector3f a = kA, b = kB;
    float t = 0.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(t);
        Vector3f r = a + b * t;
        benchmark::DoNotOptimize(Magnitude(r - b));
    }
}

void BM_Vector3LerpNormalizeManaged(benchmark::State& state)
{
    VE::Vector3 a = V(kA), b = V(kB);
    float t = 0.4f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(t);
        // At t = 0.4 the interpolated vector is (-1, 1.4, 2.8), about 3.29 long, so the
        // normalization has real scaling to do.
        benchmark::DoNotOptimize(VE::Vector3::NormalizeVector(VE::Vector3::Lerp(a, b, t)));
    }
}

void BM_Vector3LerpNormalizeEngine(benchmark::State& state)
{
    Vector3f a = kA, b = kB;
    float t = 0.4f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(t);
        // The clamp is written out and counts towards the timed work. It raises a negative t to 0
        // and then caps it at 1; 0.4 passes unchanged.
        benchmark::DoNotOptimize(NormalizeSafe(Lerp(a, b, std::min(std::max(t, 0.0f), 1.0f))));
    }
}

// The product of two rotations applied to a point.
void BM_QuaternionRotateManaged(benchmark::State& state)
{
    VE::Quaternion q = Q(kQ), r = Q(kR);
    VE::Vector3 p = V(kA);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(VE::Quaternion::op_MultiplyPoint(VE::Quaternion::op_Multiply(q, r), p));
    }
}

void BM_QuaternionRotateEngine(benchmark::State& state)
{
    Quaternionf q = kQ, r = kR;
    Vector3f p = kA;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(p);
        // Both sides rebuild the combined rotation in every iteration, so the time covers a
        // quaternion product as well as the rotation of the point.
        benchmark::DoNotOptimize(RotateVectorByQuat(q * r, p));
    }
}

// Slerp: an internal call on the managed side.
void BM_QuaternionSlerpManaged(benchmark::State& state)
{
    VE::Quaternion q = Q(kQ), r = Q(kR);
    float t = 0.3f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(VE::Quaternion::Slerp(q, r, t));
    }
}

void BM_QuaternionSlerpEngine(benchmark::State& state)
{
    Quaternionf q = kQ, r = kR;
    float t = 0.3f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(t);
        // The same written-out clamp as in the Lerp benchmark; 0.3 stays as it is.
        benchmark::DoNotOptimize(Slerp(q, r, std::min(std::max(t, 0.0f), 1.0f)));
    }
}

// TRS (an internal call on the managed side), then a point through it.
void BM_MatrixTrsPointManaged(benchmark::State& state)
{
    VE::Vector3 pos = V(kA), scale = {1.5f, 1.5f, 1.5f}, p = V(kB);
    VE::Quaternion q = Q(kQ);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pos);
        benchmark::DoNotOptimize(q);
        // The matrix is rebuilt in each pass, so the internal call is timed together with the
        // point transform. The point (-4, 0.5, 2.5) is scaled to (-6, 0.75, 3.75) before it is
        // rotated and moved by (1, 2, 3).
        VE::Matrix4x4 m = VE::Matrix4x4::TRS(pos, q, scale);
        benchmark::DoNotOptimize(m.MultiplyPoint3x4(p));
    }
}

void BM_MatrixTrsPointEngine(benchmark::State& state)
{
    Vector3f pos = kA, scale(1.5f, 1.5f, 1.5f), p = kB;
    Quaternionf q = kQ;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pos);
        benchmark::DoNotOptimize(q);
        Matrix4x4f m;
        m.SetTRS(pos, q, scale);
        benchmark::DoNotOptimize(m.MultiplyPoint3(p));
    }
}

// The product of two matrices.
void BM_MatrixProductManaged(benchmark::State& state)
{
    // Both matrices are made before the loop, which leaves only the product in the timing. This
    // already needs the internal call behind TRS to be registered.
    VE::Matrix4x4 a = VE::Matrix4x4::TRS(V(kA), Q(kQ), {1, 2, 3}), b = VE::Matrix4x4::TRS(V(kB), Q(kR), {2, 1, 1});
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(VE::Matrix4x4::op_Multiply(a, b));
    }
}

void BM_MatrixProductEngine(benchmark::State& state)
{
    Matrix4x4f a, b;
    a.SetTRS(kA, kQ, Vector3f(1, 2, 3));
    b.SetTRS(kB, kR, Vector3f(2, 1, 1));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        // The *= operator overwrites its left side, so the product is formed in a copy. That keeps
        // a the same for the next iteration, and the copy is part of the measured time.
        Matrix4x4f r = a;
        r *= b;
        benchmark::DoNotOptimize(r);
    }
}

// These lines only register the functions during static initialization; they run later, from
// RunSpecifiedBenchmarks. Each managed version is followed by its engine counterpart, so the pairs
// stand together in the results.
BENCHMARK(BM_Vector3ArithmeticManaged);
BENCHMARK(BM_Vector3ArithmeticEngine);
BENCHMARK(BM_Vector3LerpNormalizeManaged);
BENCHMARK(BM_Vector3LerpNormalizeEngine);
BENCHMARK(BM_QuaternionRotateManaged);
BENCHMARK(BM_QuaternionRotateEngine);
BENCHMARK(BM_QuaternionSlerpManaged);
BENCHMARK(BM_QuaternionSlerpEngine);
BENCHMARK(BM_MatrixTrsPointManaged);
BENCHMARK(BM_MatrixTrsPointEngine);
BENCHMARK(BM_MatrixProductManaged);
BENCHMARK(BM_MatrixProductEngine);
} // namespace

int main(int argc, char** argv)
{
    // Comes before SetUpEngine so that memory is started by the time engine setup makes its
    // allocations.
    StartMemoryAsThePlayer();
    SetUpEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
