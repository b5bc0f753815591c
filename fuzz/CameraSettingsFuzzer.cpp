// Stored forms of the camera and of the graphics and quality settings. The
// first byte picks the class; the object's default stored form is written,
// the input's edits applied to it (pairs of a 16-bit offset and a byte,
// after a 16-bit length that may cut the form short), and the result read
// into a fresh object, checked and woken as a load does. Then one camera's
// matrices and conversions are computed when it can render: none may be
// NaN.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::ApplyEdits;
using fuzzsupport::WriteStoredForm;

void Check(bool finite)
{
    if (!finite)
        abort();
}

void CheckMatrix(const Matrix4x4f& m)
{
    for (float v : m.m_Data)
        Check(!std::isnan(v));
}

void CheckVector(const Vector3f& v)
{
    Check(!std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z));
}

void ReadStoredForm(Object& object, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferInstructionFlags, kMemDefault);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

void ExerciseCamera(Camera& camera)
{
    // A camera that cannot render (empty viewport, far not beyond near, a
    // vanishing field of view or size) has no meaningful projection.
    if (!camera.IsValidToRender())
        return;
    CheckMatrix(camera.GetProjectionMatrix());
    CheckMatrix(camera.GetWorldToViewMatrix());
    CheckMatrix(camera.GetWorldToClipMatrix());
    CheckMatrix(camera.GetCullingMatrix());
    CheckVector(camera.WorldToScreenPoint(Vector3f(1, 2, 10)));
    CheckVector(camera.ScreenToWorldPoint(Vector3f(10, 10, 5)));
    CheckVector(camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 10)));
    CheckVector(camera.WorldToViewportPoint(Vector3f(0, 0, 10)));
    const Ray ray = camera.ScreenPointToRay(Vector3f(3, 4, 0));
    CheckVector(ray.origin);
    CheckVector(ray.direction);
}

template<class T>
T* MakeManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
    manager->Reset();
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    SetGameManager(slot, manager);
    return manager;
}

// The manager goes back to its defaults, then takes the edited form.
void ReloadManager(Object& manager, const uint8_t* data, size_t size)
{
    manager.Reset();
    dynamic_array<UInt8> bytes = WriteStoredForm(manager);
    ApplyEdits(bytes, data, size);
    ReadStoredForm(manager, bytes);
    manager.CheckConsistency();
    manager.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

GraphicsSettings* s_Graphics = nullptr;
QualitySettings* s_Quality = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    TagManager::RegisterClass();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    GetScreenManager().SetScreenSize(640, 480);
    s_Graphics = MakeManager<GraphicsSettings>(kGraphicsSettings);
    s_Quality = MakeManager<QualitySettings>(kQualitySettings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 1)
        ReloadManager(*s_Graphics, data, size);
    else if (kind == 2)
        ReloadManager(*s_Quality, data, size);

    GameObject* go = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    Camera* camera = go->QueryComponent<Camera>();
    if (kind == 0)
    {
        dynamic_array<UInt8> bytes = WriteStoredForm(*camera);
        ApplyEdits(bytes, data, size);
        ReadStoredForm(*camera, bytes);
        camera->CheckConsistency();
        camera->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    ExerciseCamera(*camera);
    DestroyObjectImmediate(go);
    return 0;
}
