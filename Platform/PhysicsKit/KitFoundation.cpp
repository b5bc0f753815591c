// Foundation (allocator and error callbacks), physics object, materials.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <LinearMath/btAlignedAllocator.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
KitFoundation* s_Foundation = nullptr;

// Every solver block keeps the callback's pointer just before the aligned
// start it hands out, whatever alignment was asked for.
void* SolverAlignedAlloc(size_t size, int alignment)
{
    const size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
    char* raw = static_cast<char*>(KitAlloc(size + align + 16, "Solver"));
    if (!raw)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 16 + align - 1) & ~(uintptr_t)(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void SolverAlignedFree(void* ptr)
{
    if (ptr)
        KitFree(reinterpret_cast<void**>(ptr)[-1]);
}

void* SolverAlloc(size_t size)
{
    return SolverAlignedAlloc(size, 16);
}
}

void* KitAlloc(size_t size, const char* typeName)
{
    if (s_Foundation && s_Foundation->allocator)
        return s_Foundation->allocator->Allocate(size ? size : 1, typeName, __FILE__, __LINE__);
    return ::operator new(size ? size : 1, std::align_val_t(16));
}

void KitFree(void* ptr)
{
    if (!ptr)
        return;
    if (s_Foundation && s_Foundation->allocator)
        s_Foundation->allocator->Free(ptr);
    else
        ::operator delete(ptr, std::align_val_t(16));
}

KitFoundation* KitGetFoundation()
{
    return s_Foundation;
}

void KitReportError(int code, const char* file, int line, const char* format, ...)
{
    KitFoundation* foundation = s_Foundation;
    if (!foundation || !foundation->errors || !(foundation->errorMask & static_cast<uint32_t>(code)))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    foundation->errors->Report(code, text, file, line);
}

bool IsFinite(const KitVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const KitQuat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool IsValidPose(const KitPose& p)
{
    if (!IsFinite(p.p) || !IsFinite(p.q))
        return false;
    const float len = std::sqrt(p.q.x * p.q.x + p.q.y * p.q.y + p.q.z * p.q.z + p.q.w * p.q.w);
    return std::fabs(len - 1.0f) < 1e-3f;
}


KitFoundation* KitCreateFoundation(uint32_t version, KitAllocatorCallback& allocator, KitErrorCallback& errors)
{
    if (version != kKitVersion)
    {
        char text[96];
        snprintf(text, sizeof(text), "KitCreateFoundation: version 0x%08x is not the kit's 0x%08x", version, kKitVersion);
        errors.Report(kKitInvalidParameter, text, __FILE__, __LINE__);
        return nullptr;
    }
    if (s_Foundation)
    {
        errors.Report(kKitInvalidOperation, "KitCreateFoundation: a foundation exists already; release it before creating another", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = allocator.Allocate(sizeof(KitFoundation), "KitFoundation", __FILE__, __LINE__);
    if (!memory)
        return nullptr;
    KitFoundation* foundation = ::new (memory) KitFoundation();
    foundation->allocator = &allocator;
    foundation->errors = &errors;
    s_Foundation = foundation;
    btAlignedAllocSetCustom(SolverAlloc, SolverAlignedFree);
    btAlignedAllocSetCustomAligned(SolverAlignedAlloc, SolverAlignedFree);
    return foundation;
}

void KitReleaseFoundation(KitFoundation* foundation)
{
    if (!foundation || foundation != s_Foundation)
        return;
    KitAllocatorCallback* allocator = foundation->allocator;
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    foundation->~KitFoundation();
    s_Foundation = nullptr;
    allocator->Free(foundation);
}

void KitSetErrorLevel(KitFoundation& foundation, uint32_t mask)
{
    foundation.errorMask = mask;
}

KitPhysics* KitCreatePhysics(uint32_t version, KitFoundation& foundation, const KitWorldScale& scale)
{
    if (version != kKitVersion)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreatePhysics: version 0x%08x is not the kit's 0x%08x", version, kKitVersion);
        return nullptr;
    }
    if (!(scale.length > 0) || !(scale.mass > 0) || !(scale.speed > 0))
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreatePhysics: world scale (length %g, mass %g, speed %g) must be above 0",
                  scale.length, scale.mass, scale.speed);
        return nullptr;
    }
    KitPhysics* physics = new KitPhysics();
    physics->scale = scale;
    // Sleeping after 0.4 s below the threshold.
    gDeactivationTime = 0.4f;
    return physics;
}

void KitReleasePhysics(KitPhysics* physics)
{
    if (!physics)
        return;
    while (!physics->joints.empty())
        KitReleaseJoint(physics->joints.back());
    while (!physics->actors.empty())
        KitReleaseActor(physics->actors.back());
    for (KitMaterial* material : physics->materials)
        delete material;
    physics->materials.clear();
    delete physics;
}

bool KitInitExtensions(KitPhysics&)
{
    return true;
}

void KitCloseExtensions()
{
}

const KitWorldScale& KitGetWorldScale(const KitPhysics& physics)
{
    return physics.scale;
}

namespace
{
bool ValidMaterialValues(float staticFriction, float dynamicFriction, float restitution, const char* what)
{
    if (!std::isfinite(staticFriction) || staticFriction < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: static friction %g must be finite and at least 0", what, staticFriction);
        return false;
    }
    if (!std::isfinite(dynamicFriction) || dynamicFriction < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: dynamic friction %g must be finite and at least 0", what, dynamicFriction);
        return false;
    }
    if (!std::isfinite(restitution) || restitution < 0 || restitution > 1)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: restitution %g must be in 0..1", what, restitution);
        return false;
    }
    return true;
}
}

KitMaterial* KitCreateMaterial(KitPhysics& physics, float staticFriction, float dynamicFriction, float restitution)
{
    if (!ValidMaterialValues(staticFriction, dynamicFriction, restitution, "KitCreateMaterial"))
        return nullptr;
    KitMaterial* material = new KitMaterial();
    material->physics = &physics;
    material->staticFriction = staticFriction;
    material->dynamicFriction = dynamicFriction;
    material->restitution = restitution;
    physics.materials.push_back(material);
    return material;
}

void KitReleaseMaterial(KitMaterial* material)
{
    if (!material)
        return;
    KitVector<KitMaterial*>& list = material->physics->materials;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == material)
        {
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    delete material;
}

KitMaterial* KitGetFirstMaterial(KitPhysics& physics)
{
    return physics.materials.empty() ? nullptr : physics.materials.front();
}

void KitMaterialSet(KitMaterial& material, float staticFriction, float dynamicFriction, float restitution)
{
    if (!ValidMaterialValues(staticFriction, dynamicFriction, restitution, "KitMaterialSet"))
        return;
    material.staticFriction = staticFriction;
    material.dynamicFriction = dynamicFriction;
    material.restitution = restitution;
}

void KitMaterialSetCombineModes(KitMaterial& material, int frictionCombine, int restitutionCombine)
{
    if (frictionCombine < kCombineAverage || frictionCombine > kCombineMax || restitutionCombine < kCombineAverage ||
        restitutionCombine > kCombineMax)
    {
        KIT_ERROR(kKitInvalidParameter, "KitMaterialSetCombineModes: combine modes %d and %d must be in 0..3", frictionCombine,
                  restitutionCombine);
        return;
    }
    material.frictionCombine = frictionCombine;
    material.restitutionCombine = restitutionCombine;
}

float KitMaterialGetStaticFriction(const KitMaterial& material) { return material.staticFriction; }
float KitMaterialGetDynamicFriction(const KitMaterial& material) { return material.dynamicFriction; }
float KitMaterialGetRestitution(const KitMaterial& material) { return material.restitution; }

// ---------------------------------------------------------------------------
// Tasks.

void KitLightCpuTask::BindToScene(KitScene& scene)
{
    __atomic_store_n(&m_Refs, 1, __ATOMIC_SEQ_CST);
    m_Dispatcher = scene.desc.cpuDispatcher;
}

void KitLightCpuTask::AddReference()
{
    __atomic_add_fetch(&m_Refs, 1, __ATOMIC_SEQ_CST);
}

void KitLightCpuTask::RemoveReference()
{
    if (__atomic_sub_fetch(&m_Refs, 1, __ATOMIC_SEQ_CST) != 0)
        return;
    if (m_Dispatcher)
        m_Dispatcher->Submit(*this);
    else
    {
        run();
        release();
    }
}

int KitLightCpuTask::ReferenceCount() const
{
    return __atomic_load_n(&m_Refs, __ATOMIC_SEQ_CST);
}
}
