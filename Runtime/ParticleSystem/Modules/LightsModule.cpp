/*
 * Gives a share of the particles a light each, modelled on a template light. AssignLights marks
 * the carriers in the particles' bitset, Prepare takes a reference to the template's data, Update
 * sets up one pooled light per carrier, and GatherLights offers the active lights to a culling
 * pass. Prepare has to come before Update and Update before GatherLights, since they hand over
 * their results in templateData and activeLights. Lights move between the active and the free list
 * by their reference count, and each list owns a reference to what it holds.
 */
#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include <cmath>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

LightsModule::LightsModule(MemLabelId label)
    : ratio(0.0f), randomDistribution(true), useParticleColor(true), sizeAffectsRange(true), alphaAffectsIntensity(true), rangeCurve(label),
      intensityCurve(label), maxLights(20), ratioAccumulator(0.0f), activeLights(label), freeLights(label), templateData(nullptr), templateID(0),
      meshParticles(false)
{
    // Reset calls Release, which reads templateData, so the initialiser list has to null that
    // pointer first.
    Reset();
}

LightsModule::~LightsModule()
{
    Release();
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = useParticleColor = sizeAffectsRange = alphaAffectsIntensity = true;
    rangeCurve.Reset(kCurveFixedValue, 1.0f);
    intensityCurve.Reset(kCurveFixedValue, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    Release();
}

// Leaves null pointers and empty lists behind, so calling it again, as the destructor does after a
// Reset, does nothing more.
void LightsModule::Release()
{
    if (templateData != nullptr)
        templateData->Release();
    templateData = nullptr;
    templateID = 0;
    for (dynamic_array<SharedLightData*>* list : {&activeLights, &freeLights})
    {
        for (SharedLightData* l : *list)
        {
            // The owner ID has to be read before the reference is given up, since that may destroy
            // the light.
            ForgetKeptShadowMap(l->m_OwnerInstanceID);
            l->Release();
        }
        list->clear();
    }
}

void LightsModule::ApplyClamps()
{
    // With a ratio of at most 1, the accumulator in AssignLights drops below 1 after each
    // subtraction and cannot build up a backlog.
    ratio = ClampParticleFloat(ratio, 0.0f, 1.0f);
    rangeCurve.ClampNonNegative();
    intensityCurve.ClampNonNegative();
    maxLights = ClampParticleInt(maxLights, 0, 0x7FFFFFFF);
}

void LightsModule::AssignLights(ParticleArrays& ps, size_t first, size_t count)
{
    if (!ps.hasLightsBitset)
        return;
    const size_t end = ps.lightsBitset.Size();
    for (size_t i = first; i < end; ++i)
    {
        bool carries = false;
        // The test for 0 matters because a draw of exactly 0 would pass the comparison with a
        // ratio of 0.
        if (randomDistribution)
            carries = ratio != 0.0f && random.NextFloat() <= ratio;
        else if (i < first + count)
        {
            // Spreads the lights evenly: starting from 0, a ratio of 0.75 gives sums of 0.75, 1.5,
            // 1.25 and 1.0, so the first particle goes without and the next three carry a light.
            // The remainder survives between calls, so births arriving one at a time count too.
            // Bits beyond the new particles are cleared.
            ratioAccumulator += ratio;
            if (ratioAccumulator >= 1.0f)
            {
                carries = true;
                ratioAccumulator -= 1.0f;
            }
        }
        ps.lightsBitset.Set(i, carries);
    }
}

const ParticlePropertyName LightsModulePropertyBindings::kNames[10] = {
    {"LightsModule.enabled", true},
    {"LightsModule.ratio", false},
    {"LightsModule.randomDistribution", true},
    {"LightsModule.useParticleColor", true},
    {"LightsModule.sizeAffectsRange", true},
    {"LightsModule.alphaAffectsIntensity", true},
    {"LightsModule.rangeCurve.scalar", false},
    {"LightsModule.rangeCurve.minScalar", false},
    {"LightsModule.intensityCurve.scalar", false},
    {"LightsModule.intensityCurve.minScalar", false},
};

ParticleProperty LightsModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    LightsModule& m = system.GetModules().lights;
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 1: return ParticleProperty::Float(m.ratio, 0.0f, 1.0f);
    case 2: return ParticleProperty::Bool(m.randomDistribution);
    case 3: return ParticleProperty::Bool(m.useParticleColor);
    case 4: return ParticleProperty::Bool(m.sizeAffectsRange);
    case 5: return ParticleProperty::Bool(m.alphaAffectsIntensity);
    case 6:
    case 7: return ParticleProperty::CurvePart(m.rangeCurve, index - 6, 0.0f);
    case 8:
    case 9: return ParticleProperty::CurvePart(m.intensityCurve, index - 8, 0.0f);
    default: return ParticleProperty::None();
    }
}

void LightsModule::Prepare(ParticleSystemUpdateData& data)
{
    if (templateData != nullptr)
        templateData->Release();
    templateData = nullptr;
    const ParticleSystemRenderer* renderer =
        data.system->GetGameObjectPtr() ? data.system->GetGameObject().QueryComponent<ParticleSystemRenderer>() : nullptr;
    meshParticles = renderer != nullptr && renderer->GetRenderMode() == 4;
    Light* l = light.Dereference();
    // With templateData left null, Update and GatherLights produce no lights. templateID and the
    // pool stay, so the lights are used again if the same template returns.
    if (l == nullptr)
        return;
    const SharedLightData& d = l->GetLightDataForRendering();
    d.AddRef();
    templateData = &d;
    if (l->GetInstanceID() != templateID)
    {
        // The template is a different light, so the pool is dropped. Release would also give back
        // the reference just taken, which is why the pointer is set aside, and it zeroes
        // templateID, which is why that is set last.
        const SharedLightData* keep = templateData;
        templateData = nullptr;
        Release();
        templateData = keep;
        templateID = l->GetInstanceID();
    }
}

namespace
{
// The template's properties a pooled light takes over (colour, intensity,
// range and placement are the particle's).
void TakeTemplateProperties(SharedLightData& l, const SharedLightData& t)
{
    // Update repeats this for lights taken from the pool, so later changes to the template reach
    // them too.
    l.m_CullingMask = t.m_CullingMask;
    l.m_Type = t.m_Type;
    l.m_AreaSize = t.m_AreaSize;
    l.m_SpotAngle = t.m_SpotAngle;
    l.m_CookieSize = t.m_CookieSize;
    l.m_SpotCotangent = t.m_SpotCotangent;
    l.m_SpotInvCos = t.m_SpotInvCos;
    l.m_RenderMode = t.m_RenderMode;
    l.m_BakingOutput = t.m_BakingOutput;
    l.m_Lightmapping = t.m_Lightmapping;
    l.m_HasCookie = t.m_HasCookie;
    l.m_DrawHalo = t.m_DrawHalo;
    l.m_Cookie = t.m_Cookie;
    l.m_CookieBinding = t.m_CookieBinding;
    l.m_ColorTemperature = t.m_ColorTemperature;
    l.m_UseColorTemperature = t.m_UseColorTemperature;
    l.m_Shadows = t.m_Shadows;
    l.m_BounceIntensity = t.m_BounceIntensity;
}

float LightSizeFactor(const ParticleArrays& ps, size_t i, bool meshParticles)
{
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    if (!ps.has3DSize)
        return sizes[0][i];
    const float x = sizes[0][i], y = sizes[1][i];
    // Mesh particles use the cube root of the volume, others the square root of the x-y area:
    // sizes 1, 4 and 16 give 4 for a mesh and 2 otherwise.
    return meshParticles ? std::cbrt(x * y * sizes[2][i]) : std::sqrt(x * y);
}
} // namespace

void LightsModule::Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t)
{
    // Lights held only here come back to the pool, last first, so that
    // the carriers take the same lights again while they stay the same.
    size_t kept = 0;
    // A count of 1 means that the list holds the last reference. This runs before the template is
    // checked, so such lights leave the active list even when the template is gone. Lights held
    // elsewhere stay and are not rewritten here.
    for (size_t k = activeLights.size(); k-- > 0;)
        if (activeLights[k]->GetRefCount() == 1)
            freeLights.push_back(activeLights[k]);
    for (SharedLightData* l : activeLights)
        if (l->GetRefCount() != 1)
            activeLights[kept++] = l;
    activeLights.resize_uninitialized(kept);
    if (templateData == nullptr || !ps.hasLightsBitset)
        return;
    const SharedLightData& t = *templateData;
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f M = world ? Matrix4x4f(Matrix4x4f::kIdentity) : data.state->simulationMatrix;
    const Vector3f& scale = data.state->emitterScale;
    // A single scale for the range, from the volume of the emitter's scale: (1, 2, 4) gives 2. The
    // absolute value copes with mirrored axes, and the floor keeps it above zero.
    const float k = std::max(1e-5f, std::cbrt(std::fabs(scale.x * scale.y * scale.z)));
    const ParticleModuleSet& m = *data.modules;
    const bool needsColor = useParticleColor || alphaAffectsIntensity;
    const size_t count = std::min(ps.GetParticleCount(), ps.lightsBitset.Size());
    for (size_t i = 0; i < count; ++i)
    {
        if (!ps.lightsBitset.Test(i))
            continue;
        SharedLightData* l;
        if (freeLights.empty())
        {
            l = SharedLightData::CreateCopy(t, kMemParticles);
            // The copy needs an identity of its own, because Release uses this ID to forget the
            // kept shadow map.
            l->m_OwnerInstanceID = NewRuntimeInstanceID();
        }
        else
        {
            l = freeLights.back();
            freeLights.pop_back();
        }
        activeLights.push_back(l);
        TakeTemplateProperties(*l, t);
        // Placement: points only move; other types face along the motion.
        const Vector3f p = M.MultiplyPoint3(Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));
        Matrix4x4f lightToWorld;
        if (t.m_Type == kLightPoint)
            lightToWorld.SetTranslate(p);
        else
        {
            Vector3f d(ps.velocity[0][i] + ps.moduleVelocity[0][i], ps.velocity[1][i] + ps.moduleVelocity[1][i],
                       ps.velocity[2][i] + ps.moduleVelocity[2][i]);
            const float length = Magnitude(d);
            d = length > 1e-5f ? d / length : Vector3f(1, 0, 0);
            d = M.MultiplyVector3(d);
            Quaternionf q = Quaternionf::identity();
            // y as the up axis fails for a light that moves straight up or down, so x is tried
            // next, and identity is the last resort.
            if (!LookRotationToQuaternion(d, Vector3f(0, 1, 0), &q) && !LookRotationToQuaternion(d, Vector3f(1, 0, 0), &q))
                q = Quaternionf::identity();
            lightToWorld.SetTR(p, q);
        }
        l->m_LightToWorld = lightToWorld;
        InvertMatrix4x4General3D(lightToWorld, l->m_WorldToLight);

        const float age = ps.agePercent[i] * 0.01f;
        // Both random factors come from the particle's seed, at different offsets, so range and
        // intensity vary separately but hold steady from frame to frame.
        const float r = rangeCurve.Evaluate(age, ParticleRandom::Value(ps.randomSeed[i], ParticleRandomOffset::kLightRange));
        const float s = intensityCurve.Evaluate(age, ParticleRandom::Value(ps.randomSeed[i], ParticleRandomOffset::kLightIntensity));
        uint32_t c = ps.color[i];
        // The record is built only if a colour module will change a colour that is needed. The
        // speed module works on the result of the first, so their order counts.
        if (needsColor && (m.color.enabled || m.colorBySpeed.enabled))
        {
            ParticleRecord record;
            ps.CopyToRecords(&record, 1, i);
            if (m.color.enabled)
                m.color.UpdateSingle(record, c);
            if (m.colorBySpeed.enabled)
                m.colorBySpeed.UpdateSingle(record, c);
        }
        const float alpha = float((c >> 24) & 0xFF) / 255.0f;
        l->m_Color = useParticleColor ? ColorRGBA32::FromUInt32(c).ToColorRGBAf() : t.m_Color;
        // A curve value of 2, a template intensity of 1.5 and an alpha byte of 51, which is 0.2,
        // give 0.6.
        l->m_Intensity = s * t.m_Intensity * (alphaAffectsIntensity ? alpha : 1.0f);
        float base = t.m_Type == kLightArea ? t.m_AreaRange : t.m_Range;
        if (sizeAffectsRange)
            base *= LightSizeFactor(ps, i, meshParticles);
        const float range = k * r * base;
        l->m_Range = range;
        l->m_AreaRange = t.m_Type == kLightArea ? range : t.m_AreaRange;
    }
}

void LightsModule::GatherLights(ExtraLightCallbackData& pass) const
{
    if (templateData == nullptr || !LightCulling::TestTemplate(*templateData, pass.type, pass.job->cullingMask))
        return;
    int looked = 0;
    for (SharedLightData* l : activeLights)
    {
        // The limit counts lights looked at, not lights added: with a limit of 20 and 5 of them
        // culled or too dim, 15 are appended.
        if (looked == maxLights)
            break;
        ++looked;
        if (l->GetEffectiveRange() < 1e-6f || l->m_Intensity < 1e-6f)
            continue;
        // Update has changed the range and placement, so the derived data is refreshed before the
        // culling test.
        LightCulling::UpdateDerivedData(*l);
        if (!LightCulling::CullLight(*l, *pass.job))
            continue;
        LightCulling::AppendVisibleLight(pass, *l, l->GetPosition(), l->GetEffectiveRange());
        ++*pass.counter;
    }
}
