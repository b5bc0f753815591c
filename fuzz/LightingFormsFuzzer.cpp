// Stored forms of the lighting: lights, render settings, lightmap settings,
// light probes, flares, projectors and reflection probes. The first byte
// picks the class; its default stored form is written, the input's edits
// applied (a 16-bit length that may cut the form short, then pairs of a
// 16-bit offset and a byte) and the result read into a fresh object, checked
// and woken as a load does. Light probes then sample a few positions;
// projectors and reflection probes hand out their settings.

#include <cstdint>
#include <cstdlib>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ProjectorRendering.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::ApplyEdits;
using fuzzsupport::WriteStoredForm;

// The form is written from the object and read back into the same one, so what the caller put in
// it beforehand decides which bytes the edits can reach.
void Reload(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<UInt8> bytes = WriteStoredForm(object);
    ApplyEdits(bytes, data, size);
    // The range is taken after the edits, so a form cut short gives the reader a shorter range.
    // The cacher reads from bytes, which therefore has to live until End.
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    // The consistency check comes before the wake-up, so that waking works on values already
    // checked.
    object.CheckConsistency();
    object.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

// The static_cast holds because T's own type is passed to Produce, which needs that class
// registered in LLVMFuzzerInitialize. Reset sets the starting values before Reload writes them
// out. The caller destroys the object.
template<class T>
T* Make()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
    object->Reset();
    return object;
}

// Light probes with a tetrahedron of four probes and their coefficients, so
// edits reach cells, coefficients and occlusion.
LightProbes* MakeProbes()
{
    LightProbes* probes = Make<LightProbes>();
    // The corners average to (0, 0, 0) and span a volume of 4/3, so the cell is not flat and the
    // origin lies inside it.
    const Vector3f corners[4] = {Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, -1, 0), Vector3f(1, 1, 0)};
    for (int p = 0; p < 4; ++p)
    {
        probes->m_Positions.push_back(corners[p]);
        // Each probe adds the same ramp, 0 to about 2.6, so the four probes give 108 values in
        // probe order.
        for (int k = 0; k < 27; ++k)
            probes->m_BakedCoefficients.push_back(0.1f * static_cast<float>(k));
        // The three occlusion lists grow in step, four entries a probe: slot 1 of probe 2 is at
        // index 2 * 4 + 1 = 9 in each, and each ends with 16 entries.
        for (int s = 0; s < 4; ++s)
        {
            probes->m_OcclusionLightIndices.push_back(s);
            probes->m_Occlusion.push_back(1.0f);
            probes->m_OcclusionMaskChannels.push_back(s);
        }
    }
    // These eight numbers form the single cell. 0 to 3 are the probes in the order pushed above,
    // so a change to their count has to be made here too.
    for (int v : {0, 1, 2, 3, -1, -1, -1, -1})
        probes->m_Cells.push_back(v);
    return probes;
}

// Run after Reload. Whatever the edits did, each search must end in a cell that exists, or the run
// aborts.
void ExerciseProbes(const LightProbes& probes)
{
    const LightProbeSetData& data = probes.GetData();
    // Without cells no index could pass the range check below, so there is nothing to search.
    if (!data.HasCells())
        return;
    // In the unedited tetrahedron the first position is the centre and the other two lie outside,
    // as x = 5 and x = -3 are beyond its range of -1 to 1. Positions outside must still get a
    // valid cell.
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(5, 5, 5), Vector3f(-3, 0, 1)})
    {
        // Starting at -1 makes a search that sets no cell fail the check.
        int32_t cell = -1;
        float weights[4];
        float t = 0.0f;
        FindProbeCell(data.tetrahedralization, p, cell, weights, t);
        if (cell < 0 || cell >= data.tetrahedralization.cellCount)
            abort();
    }
}
}

// Runs once before the inputs. Every class the switch below creates, by type or by component name,
// has to be registered before AssignTypeIndices; the init callbacks and the message handler's
// Initialize come after it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    TagManager::RegisterClass();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterLightingClasses();
    RegisterLightmapSettingsClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A first byte of 13 gives 13 % 8 = 5, a projector. The remaining bytes, possibly none, are
    // the edits.
    const int kind = data[0] % 8;
    ++data;
    --size;
    switch (kind)
    {
    case 0:
    case 5:
    case 6:
    {
        const char* component = kind == 0 ? "Light" : kind == 5 ? "Projector" : "ReflectionProbe";
        // The name has to match the class queried below, because the resulting pointer is
        // dereferenced directly.
        GameObject* go = CreateGameObjectWithComponents("Lit", {"Transform", component});
        Object* object = nullptr;
        if (kind == 0)
            object = go->QueryComponent<Light>();
        else if (kind == 5)
            object = go->QueryComponent<ProjectorComponent>();
        else
            object = go->QueryComponent<ReflectionProbeComponent>();
        Reload(*object, data, size);
        if (kind == 5)
            (void)static_cast<ProjectorComponent*>(object)->GetSettings();
        // The component belongs to the game object, so only the object is destroyed.
        DestroyObjectImmediate(go);
        break;
    }
    case 1:
    {
        RenderSettings* settings = Make<RenderSettings>();
        Reload(*settings, data, size);
        (void)settings->GetEffectiveAmbientProbe();
        DestroyObject(settings);
        break;
    }
    case 2:
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        Reload(*settings, data, size);
        (void)settings->HasLightProbeTetrahedra();
        DestroyObject(settings);
        break;
    }
    case 7:
    {
        GameObject* go = CreateGameObjectWithComponents("Volume", {"Transform", "LightProbeProxyVolume"});
        auto* component = go->QueryComponent<LightProbeProxyVolumeComponent>();
        Reload(*component, data, size);
        LightProbeProxyVolume& volume = component->GetVolume();
        UpdateVolumeBox(volume);
        UpdateVolumeResolution(volume);
        // Whatever resolution the edited form held, each axis must be within 1 to 32 once the
        // updates have run.
        for (int axis = 0; axis < 3; ++axis)
            if (volume.resolution[axis] < 1 || volume.resolution[axis] > 32)
                abort();
        DestroyObjectImmediate(go);
        break;
    }
    case 3:
    {
        LightProbes* probes = MakeProbes();
        Reload(*probes, data, size);
        ExerciseProbes(*probes);
        DestroyObject(probes);
        break;
    }
    // Only kind 4 gets here, since the other seven values have their own cases.
    default:
    {
        Flare* flare = Make<Flare>();
        // With one element the stored array is not empty, so edits can reach an element's fields
        // as well as the count.
        flare->m_Elements.push_back(FlareElement());
        Reload(*flare, data, size);
        DestroyObject(flare);
        break;
    }
    }
    return 0;
}
