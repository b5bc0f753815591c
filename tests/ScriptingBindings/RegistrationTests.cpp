// Registration of the internal calls: the one registration pass registers
// every module's calls (this program starts none of the modules), each is
// found through the runtime's table by its full signature and by its
// registered short name, names are registered once, grouped by class in
// case-insensitive order.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
// The full signature texts the managed wrappers ask for.
const char* const kSignatures[] = {
    "VelmoEngine.AnimationCurve::Cleanup()",
    "VelmoEngine.AnimationCurve::Evaluate(System.Single)",
    "VelmoEngine.AnimationCurve::GetKeys()",
    "VelmoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(VelmoEngine.AnimationCurve,System.Int32,VelmoEngine.Keyframe&)",
    "VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])",
    "VelmoEngine.AnimationCurve::get_length()",
    "VelmoEngine.Application::Quit()",
    "VelmoEngine.Application::SetLogCallbackDefined(System.Boolean)",
    "VelmoEngine.Application::get_dataPath()",
    "VelmoEngine.Application::get_internetReachability()",
    "VelmoEngine.Application::get_isEditor()",
    "VelmoEngine.Application::get_isPlaying()",
    "VelmoEngine.Application::get_persistentDataPath()",
    "VelmoEngine.Application::get_platform()",
    "VelmoEngine.Application::get_streamingAssetsPath()",
    "VelmoEngine.Application::get_velmoVersion()",
    "VelmoEngine.Application::set_targetFrameRate(System.Int32)",
    "VelmoEngine.AsyncOperation::InternalDestroy()",
    "VelmoEngine.AsyncOperation::get_isDone()",
    "VelmoEngine.AsyncOperation::get_progress()",
    "VelmoEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)",
    "VelmoEngine.Behaviour::get_enabled()",
    "VelmoEngine.Behaviour::get_isActiveAndEnabled()",
    "VelmoEngine.Behaviour::set_enabled(System.Boolean)",
    "VelmoEngine.Bounds::INTERNAL_CALL_Internal_Contains(VelmoEngine.Bounds&,VelmoEngine.Vector3&)",
    "VelmoEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(VelmoEngine.Bounds&,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(VelmoEngine.Ray&,VelmoEngine.Bounds&,System.Single&)",
    "VelmoEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(VelmoEngine.Bounds&,VelmoEngine.Vector3&)",
    "VelmoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
    "VelmoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
    "VelmoEngine.Component::INTERNAL_GetComponentsChangedCount()",
    "VelmoEngine.Component::get_gameObject()",
    "VelmoEngine.Component::get_transform()",
    "VelmoEngine.Coroutine::ReleaseCoroutine()",
    "VelmoEngine.Cursor::get_lockState()",
    "VelmoEngine.Debug::INTERNAL_CALL_DrawLine(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Color&,System.Single,System.Boolean)",
    "VelmoEngine.DebugLogHandler::Internal_Log(VelmoEngine.LogType,System.String,VelmoEngine.Object)",
    "VelmoEngine.DebugLogHandler::Internal_LogException(System.Exception,VelmoEngine.Object)",
    "VelmoEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
    "VelmoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
    "VelmoEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
    "VelmoEngine.GameObject::Find(System.String)",
    "VelmoEngine.GameObject::GetComponent(System.Type)",
    "VelmoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
    "VelmoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
    "VelmoEngine.GameObject::GetComponentInParent(System.Type)",
    "VelmoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
    "VelmoEngine.GameObject::Internal_AddComponentWithType(System.Type)",
    "VelmoEngine.GameObject::Internal_CreateGameObject(VelmoEngine.GameObject,System.String)",
    "VelmoEngine.GameObject::SendMessage(System.String,System.Object,VelmoEngine.SendMessageOptions)",
    "VelmoEngine.GameObject::SetActive(System.Boolean)",
    "VelmoEngine.GameObject::get_activeInHierarchy()",
    "VelmoEngine.GameObject::get_activeSelf()",
    "VelmoEngine.GameObject::get_layer()",
    "VelmoEngine.GameObject::get_transform()",
    "VelmoEngine.GameObject::set_layer(System.Int32)",
    "VelmoEngine.Gizmos::INTERNAL_CALL_DrawIcon(VelmoEngine.Vector3&,System.String,System.Boolean)",
    "VelmoEngine.Gizmos::INTERNAL_CALL_DrawLine(VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireCube(VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(VelmoEngine.Vector3&,System.Single)",
    "VelmoEngine.Gizmos::INTERNAL_set_color(VelmoEngine.Color&)",
    "VelmoEngine.Gradient::Cleanup()",
    "VelmoEngine.Gradient::INTERNAL_CALL_Evaluate(VelmoEngine.Gradient,System.Single,VelmoEngine.Color&)",
    "VelmoEngine.Gradient::Init()",
    "VelmoEngine.Gradient::get_alphaKeys()",
    "VelmoEngine.Gradient::set_alphaKeys(VelmoEngine.GradientAlphaKey[])",
    "VelmoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()",
    "VelmoEngine.Gyroscope::setEnabled_Internal(System.Int32,System.Boolean)",
    "VelmoEngine.Input::GetAxisRaw(System.String)",
    "VelmoEngine.Input::GetButtonDown(System.String)",
    "VelmoEngine.Input::GetKeyInt(System.Int32)",
    "VelmoEngine.Input::GetMouseButton(System.Int32)",
    "VelmoEngine.Input::GetMouseButtonDown(System.Int32)",
    "VelmoEngine.Input::GetMouseButtonUp(System.Int32)",
    "VelmoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VelmoEngine.Touch&)",
    "VelmoEngine.Input::INTERNAL_get_compositionCursorPos(VelmoEngine.Vector2&)",
    "VelmoEngine.Input::INTERNAL_get_mousePosition(VelmoEngine.Vector3&)",
    "VelmoEngine.Input::INTERNAL_get_mouseScrollDelta(VelmoEngine.Vector2&)",
    "VelmoEngine.Input::INTERNAL_set_compositionCursorPos(VelmoEngine.Vector2&)",
    "VelmoEngine.Input::get_compositionString()",
    "VelmoEngine.Input::get_imeCompositionMode()",
    "VelmoEngine.Input::get_mousePresent()",
    "VelmoEngine.Input::get_touchCount()",
    "VelmoEngine.Input::get_touchSupported()",
    "VelmoEngine.Input::mainGyroIndex_Internal()",
    "VelmoEngine.Input::set_imeCompositionMode(VelmoEngine.IMECompositionMode)",
    "VelmoEngine.iOS.Device::get_generation()",
    "VelmoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)",
    "VelmoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)",
    "VelmoEngine.LayerMask::NameToLayer(System.String)",
    "VelmoEngine.Matrix4x4::INTERNAL_CALL_Inverse(VelmoEngine.Matrix4x4&,VelmoEngine.Matrix4x4&)",
    "VelmoEngine.Matrix4x4::INTERNAL_CALL_TRS(VelmoEngine.Vector3&,VelmoEngine.Quaternion&,VelmoEngine.Vector3&,VelmoEngine.Matrix4x4&)",
    "VelmoEngine.MonoBehaviour::Invoke(System.String,System.Single)",
    "VelmoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",
    "VelmoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)",
    "VelmoEngine.MonoBehaviour::StopAllCoroutines()",
    "VelmoEngine.MonoBehaviour::StopCoroutine(System.String)",
    "VelmoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)",
    "VelmoEngine.MonoBehaviour::StopCoroutine_Auto(VelmoEngine.Coroutine)",
    "VelmoEngine.Networking.DownloadHandler::GetContentType()",
    "VelmoEngine.Networking.DownloadHandler::InternalGetByteArray(VelmoEngine.Networking.DownloadHandler)",
    "VelmoEngine.Networking.DownloadHandler::Release()",
    "VelmoEngine.Networking.DownloadHandlerBuffer::Create(VelmoEngine.Networking.DownloadHandlerBuffer)",
    "VelmoEngine.Networking.UploadHandler::Release()",
    "VelmoEngine.Networking.UploadHandlerRaw::Create(VelmoEngine.Networking.UploadHandlerRaw,System.Byte[])",
    "VelmoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)",
    "VelmoEngine.Networking.VelmoWebRequest::Abort()",
    "VelmoEngine.Networking.VelmoWebRequest::BeginWebRequest()",
    "VelmoEngine.Networking.VelmoWebRequest::Create()",
    "VelmoEngine.Networking.VelmoWebRequest::GetError()",
    "VelmoEngine.Networking.VelmoWebRequest::GetResponseHeader(System.String)",
    "VelmoEngine.Networking.VelmoWebRequest::GetResponseHeaderKeys()",
    "VelmoEngine.Networking.VelmoWebRequest::GetUrl()",
    "VelmoEngine.Networking.VelmoWebRequest::GetWebErrorString(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestError)",
    "VelmoEngine.Networking.VelmoWebRequest::InternalSetRequestHeader(System.String,System.String)",
    "VelmoEngine.Networking.VelmoWebRequest::Release()",
    "VelmoEngine.Networking.VelmoWebRequest::SetChunked(System.Boolean)",
    "VelmoEngine.Networking.VelmoWebRequest::SetCustomMethod(System.String)",
    "VelmoEngine.Networking.VelmoWebRequest::SetDownloadHandler(VelmoEngine.Networking.DownloadHandler)",
    "VelmoEngine.Networking.VelmoWebRequest::SetMethod(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestMethod)",
    "VelmoEngine.Networking.VelmoWebRequest::SetUploadHandler(VelmoEngine.Networking.UploadHandler)",
    "VelmoEngine.Networking.VelmoWebRequest::SetUrl(System.String)",
    "VelmoEngine.Networking.VelmoWebRequest::get_isDone()",
    "VelmoEngine.Networking.VelmoWebRequest::get_isHttpError()",
    "VelmoEngine.Networking.VelmoWebRequest::get_isModifiable()",
    "VelmoEngine.Networking.VelmoWebRequest::get_isNetworkError()",
    "VelmoEngine.Networking.VelmoWebRequest::get_responseCode()",
    "VelmoEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)",
    "VelmoEngine.Object::Destroy(VelmoEngine.Object,System.Single)",
    "VelmoEngine.Object::DestroyImmediate(VelmoEngine.Object,System.Boolean)",
    "VelmoEngine.Object::DontDestroyOnLoad(VelmoEngine.Object)",
    "VelmoEngine.Object::FindObjectsOfType(System.Type)",
    "VelmoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()",
    "VelmoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(VelmoEngine.Object,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Object::Internal_CloneSingle(VelmoEngine.Object)",
    "VelmoEngine.Object::Internal_CloneSingleWithParent(VelmoEngine.Object,VelmoEngine.Transform,System.Boolean)",
    "VelmoEngine.Object::ToString()",
    "VelmoEngine.Object::get_name()",
    "VelmoEngine.Object::set_hideFlags(VelmoEngine.HideFlags)",
    "VelmoEngine.Object::set_name(System.String)",
    "VelmoEngine.PlayerPrefs::DeleteAll()",
    "VelmoEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
    "VelmoEngine.PlayerPrefs::GetString(System.String,System.String)",
    "VelmoEngine.PlayerPrefs::HasKey(System.String)",
    "VelmoEngine.PlayerPrefs::Save()",
    "VelmoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
    "VelmoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
    "VelmoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VelmoEngine.PropertyName&)",
    "VelmoEngine.QualitySettings::get_activeColorSpace()",
    "VelmoEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_FromToRotation(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(VelmoEngine.Quaternion&,VelmoEngine.Vector3&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_Inverse(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_Lerp(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_LerpUnclamped(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_LookRotation(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_Slerp(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)",
    "VelmoEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)",
    "VelmoEngine.Random::INTERNAL_get_insideUnitSphere(VelmoEngine.Vector3&)",
    "VelmoEngine.Random::RandomRangeInt(System.Int32,System.Int32)",
    "VelmoEngine.Random::Range(System.Single,System.Single)",
    "VelmoEngine.Random::get_value()",
    "VelmoEngine.RectOffset::Cleanup()",
    "VelmoEngine.RectOffset::Init()",
    "VelmoEngine.RectOffset::get_bottom()",
    "VelmoEngine.RectOffset::get_horizontal()",
    "VelmoEngine.RectOffset::get_left()",
    "VelmoEngine.RectOffset::get_right()",
    "VelmoEngine.RectOffset::get_top()",
    "VelmoEngine.RectOffset::get_vertical()",
    "VelmoEngine.RectOffset::set_bottom(System.Int32)",
    "VelmoEngine.RectOffset::set_left(System.Int32)",
    "VelmoEngine.RectOffset::set_right(System.Int32)",
    "VelmoEngine.RectOffset::set_top(System.Int32)",
    "VelmoEngine.RectTransform::INTERNAL_get_anchorMax(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_get_anchorMin(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_get_anchoredPosition(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_get_pivot(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_get_rect(VelmoEngine.Rect&)",
    "VelmoEngine.RectTransform::INTERNAL_get_sizeDelta(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_set_anchorMax(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_set_anchorMin(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_set_anchoredPosition(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_set_pivot(VelmoEngine.Vector2&)",
    "VelmoEngine.RectTransform::INTERNAL_TryGetPlacement(VelmoEngine.Vector2[]&)",
    "VelmoEngine.RectTransform::INTERNAL_set_sizeDelta(VelmoEngine.Vector2&)",
    "VelmoEngine.Resources::GetBuiltinResource(System.Type,System.String)",
    "VelmoEngine.Resources::Load(System.String,System.Type)",
    "VelmoEngine.Resources::LoadAsyncInternal(System.String,System.Type)",
    "VelmoEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)",
    "VelmoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)",
    "VelmoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VelmoEngine.SceneManagement.Scene&)",
    "VelmoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
    "VelmoEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)",
    "VelmoEngine.Screen::get_dpi()",
    "VelmoEngine.Screen::get_height()",
    "VelmoEngine.Screen::get_orientation()",
    "VelmoEngine.Screen::get_width()",
    "VelmoEngine.ScriptableObject::CreateInstanceFromType(System.Type)",
    "VelmoEngine.ScriptableObject::Internal_CreateScriptableObject(VelmoEngine.ScriptableObject)",
    "VelmoEngine.SortingLayer::GetLayerValueFromID(System.Int32)",
    "VelmoEngine.SystemInfo::get_deviceModel()",
    "VelmoEngine.SystemInfo::get_deviceName()",
    "VelmoEngine.SystemInfo::SupportsRenderTextureFormat(VelmoEngine.RenderTextureFormat)",
    "VelmoEngine.SystemInfo::get_deviceType()",
    "VelmoEngine.SystemInfo::get_operatingSystemFamily()",
    "VelmoEngine.SystemInfo::get_processorCount()",
    "VelmoEngine.SystemInfo::get_supportsAccelerometer()",
    "VelmoEngine.SystemInfo::get_supportsGyroscope()",
    "VelmoEngine.SystemInfo::get_supportsLocationService()",
    "VelmoEngine.SystemInfo::get_supportsVibration()",
    "VelmoEngine.Time::get_deltaTime()",
    "VelmoEngine.Time::get_fixedDeltaTime()",
    "VelmoEngine.Time::get_frameCount()",
    "VelmoEngine.Time::get_realtimeSinceStartup()",
    "VelmoEngine.Time::get_time()",
    "VelmoEngine.Time::get_timeScale()",
    "VelmoEngine.Time::get_timeSinceLevelLoad()",
    "VelmoEngine.Time::get_unscaledDeltaTime()",
    "VelmoEngine.Time::get_unscaledTime()",
    "VelmoEngine.Time::set_fixedDeltaTime(System.Single)",
    "VelmoEngine.TouchScreenKeyboard::Destroy()",
    "VelmoEngine.TouchScreenKeyboard::GetSelectionInternal(System.Int32&,System.Int32&)",
    "VelmoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VelmoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
    "VelmoEngine.TouchScreenKeyboard::get_active()",
    "VelmoEngine.TouchScreenKeyboard::get_canGetSelection()",
    "VelmoEngine.TouchScreenKeyboard::get_done()",
    "VelmoEngine.TouchScreenKeyboard::get_text()",
    "VelmoEngine.TouchScreenKeyboard::get_wasCanceled()",
    "VelmoEngine.TouchScreenKeyboard::set_active(System.Boolean)",
    "VelmoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)",
    "VelmoEngine.TouchScreenKeyboard::set_text(System.String)",
    "VelmoEngine.Transform::Find(System.String)",
    "VelmoEngine.Transform::GetChild(System.Int32)",
    "VelmoEngine.Transform::GetSiblingIndex()",
    "VelmoEngine.Transform::INTERNAL_CALL_InverseTransformDirection(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_CALL_InverseTransformVector(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_CALL_LookAt(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_CALL_RotateAroundInternal(VelmoEngine.Transform,VelmoEngine.Vector3&,System.Single)",
    "VelmoEngine.Transform::INTERNAL_CALL_SetPositionAndRotation(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)",
    "VelmoEngine.Transform::INTERNAL_CALL_TransformDirection(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_CALL_TransformPoint(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_get_localPosition(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_get_localRotation(VelmoEngine.Quaternion&)",
    "VelmoEngine.Transform::INTERNAL_get_localScale(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_get_localToWorldMatrix(VelmoEngine.Matrix4x4&)",
    "VelmoEngine.Transform::INTERNAL_get_lossyScale(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_get_rotation(VelmoEngine.Quaternion&)",
    "VelmoEngine.Transform::INTERNAL_get_worldToLocalMatrix(VelmoEngine.Matrix4x4&)",
    "VelmoEngine.Transform::INTERNAL_set_localPosition(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_set_localRotation(VelmoEngine.Quaternion&)",
    "VelmoEngine.Transform::INTERNAL_set_localScale(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_set_position(VelmoEngine.Vector3&)",
    "VelmoEngine.Transform::INTERNAL_set_rotation(VelmoEngine.Quaternion&)",
    "VelmoEngine.Transform::IsChildOf(VelmoEngine.Transform)",
    "VelmoEngine.Transform::SetAsFirstSibling()",
    "VelmoEngine.Transform::SetParent(VelmoEngine.Transform,System.Boolean)",
    "VelmoEngine.Transform::get_childCount()",
    "VelmoEngine.Transform::get_hasChanged()",
    "VelmoEngine.Transform::get_parentInternal()",
    "VelmoEngine.Transform::set_parentInternal(VelmoEngine.Transform)",
    "VelmoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)",
    "VelmoEngine.Vector3::INTERNAL_CALL_RotateTowards(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,System.Single,VelmoEngine.Vector3&)",
    "VelmoEngine.Vector3::INTERNAL_CALL_Slerp(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,VelmoEngine.Vector3&)",
    "VelmoEngine.VelmoLogWriter::WriteStringToVelmoLog(System.String)",
};

// Every managed class with internal calls and how many it has: the core
// module's and those of the animation, audio, Game Center, GUI, particle,
// physics, rendering, text and UI modules.
const struct
{
    // The class name without the leading "VelmoEngine.", which the test adds. A nested namespace
    // stays in front with a dot, as in "Audio.AudioMixer", and a nested type follows its outer
    // class after a slash, as in "ParticleSystem/MainModule". The spelling and case must match the
    // registered names exactly, because the comparison is made on the text.
    const char* klass;
    // Counts registered short names, which carry no parameter list. AnimationCurve has 6: Cleanup,
    // Evaluate, GetKeys, INTERNAL_CALL_GetKey_Internal, Init and get_length. A call added to a
    // class or taken from it changes this number and also the total of 840 checked below.
    int count;
} kCallsPerClass[] = {
    { "AnchoredJoint2D", 5 }, { "Animation", 15 }, { "AnimationClip", 2 }, { "AnimationCurve", 6 }, { "AnimationState", 13 },
    { "Animator", 20 }, { "AnimatorClipInfo", 1 }, { "Application", 11 }, { "AreaEffector2D", 1 }, { "AsyncOperation", 4 },
    { "Audio.AudioMixer", 2 },
    { "Audio.AudioMixerGroup", 1 }, { "Audio.AudioMixerSnapshot", 1 }, { "AudioClip", 7 }, { "AudioExtensionManager", 1 },
    { "AudioListener", 6 }, { "AudioSettings", 2 }, { "AudioSource", 30 }, { "Behaviour", 3 }, { "Bounds", 4 },
    { "BoxCollider", 3 }, { "BoxCollider2D", 1 }, { "Camera", 30 }, { "Canvas", 19 }, { "CanvasGroup", 5 },
    { "CanvasRenderer", 21 }, { "CapsuleCollider2D", 1 }, { "CircleCollider2D", 2 }, { "Collider", 7 }, { "Collider2D", 5 },
    { "Component", 6 }, { "Coroutine", 1 }, { "CullingGroup", 2 }, { "Cursor", 1 }, { "Debug", 1 }, { "DebugLogHandler", 2 },
    { "Display", 3 }, { "Event", 12 }, { "Font", 4 }, { "FrictionJoint2D", 2 }, { "GameObject", 15 }, { "Gizmos", 5 },
    { "GL", 7 }, { "Gradient", 5 }, { "Graphics", 3 }, { "GUI", 3 }, { "GUILayer", 1 }, { "GUILayoutUtility", 2 },
    { "GUIStyle", 12 }, { "GUIStyleState", 4 }, { "GUIUtility", 9 }, { "Gyroscope", 1 }, { "HingeJoint2D", 4 }, { "Input", 18 },
    { "iOS.Device", 1 }, { "iOS.NotificationHelper", 2 }, { "Joint", 6 }, { "Joint2D", 3 }, { "LayerMask", 1 },
    { "LineRenderer", 4 }, { "Material", 20 }, { "MaterialPropertyBlock", 3 }, { "Matrix4x4", 2 }, { "Mesh", 21 },
    { "MeshFilter", 4 }, { "MonoBehaviour", 7 }, { "Networking.DownloadHandler", 3 }, { "Networking.DownloadHandlerBuffer", 1 },
    { "Networking.UploadHandler", 1 }, { "Networking.UploadHandlerRaw", 2 }, { "Networking.VelmoWebRequest", 21 },
    { "NoAllocHelpers", 1 }, { "Object", 12 }, { "ParticleCollisionEvent", 1 }, { "ParticleSystem", 6 },
    { "ParticleSystem/EmissionModule", 7 }, { "ParticleSystem/ForceOverLifetimeModule", 1 }, { "ParticleSystem/MainModule", 13 },
    { "ParticleSystem/Particle", 1 }, { "ParticleSystem/ShapeModule", 3 }, { "ParticleSystem/SubEmittersModule", 2 },
    { "ParticleSystem/TrailModule", 3 }, { "ParticleSystem/TriggerModule", 1 }, { "ParticleSystemExtensionsImpl", 3 },
    { "ParticleSystemRenderer", 2 }, { "Physics", 9 }, { "Physics2D", 16 }, { "PhysicsMaterial2D", 1 },
    { "Playables.PlayableHandle", 2 }, { "PlayerPrefs", 7 }, { "PolygonCollider2D", 2 }, { "PropertyNameUtils", 1 },
    { "QualitySettings", 4 }, { "Quaternion", 10 }, { "Random", 4 }, { "RectOffset", 12 }, { "RectTransform", 12 },
    { "RectTransformUtility", 5 }, { "RelativeJoint2D", 2 }, { "Renderer", 13 }, { "RenderTexture", 8 }, { "Resources", 3 },
    { "Rigidbody", 19 }, { "Rigidbody2D", 24 }, { "SceneManagement.Scene", 2 }, { "SceneManagement.SceneManager", 2 },
    { "Screen", 5 }, { "ScriptableObject", 2 }, { "Shader", 1 }, { "ShaderVariantCollection", 1 }, { "SkinnedMeshRenderer", 14 },
    { "SliderJoint2D", 2 }, { "SocialPlatforms.GameCenter.GameCenterPlatform", 18 },
    { "SocialPlatforms.GameCenter.GcLeaderboard", 3 }, { "SortingLayer", 1 }, { "SphereCollider", 3 }, { "SpringJoint", 2 },
    { "SpringJoint2D", 5 }, { "Sprite", 7 }, { "SpriteRenderer", 4 }, { "Sprites.DataUtility", 4 }, { "SystemInfo", 10 },
    { "TargetJoint2D", 3 }, { "TextGenerator", 9 }, { "Texture", 4 }, { "Texture2D", 5 }, { "Time", 10 },
    { "TouchScreenKeyboard", 11 }, { "TrailRenderer", 6 }, { "Transform", 31 }, { "U2D.SpriteAtlasManager", 1 },
    { "UISystemProfilerApi", 3 }, { "UnhandledExceptionHandler", 1 }, { "Vector3", 2 }, { "VelmoLogWriter", 1 },
    { "WheelJoint2D", 3 },
};

// Gives the key for the ordering test. The argument is a copy, so the caller's name keeps its case
// for the failure message. "VelmoEngine.GL" becomes "velmoengine.gl".
std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a plain char above 127 may be negative.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the text before the first "::", so "VelmoEngine.Time::get_time" gives "VelmoEngine.Time".
// Namespaces and nested types stay part of the class. Without a "::" find returns npos and the
// whole name comes back, which would then show up as a class of its own in the counts.
std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }
} // namespace

// Compares the registry with kCallsPerClass in both directions. A missing class, an extra class
// and a wrong count each make the two maps differ, while the set of names catches a call
// registered twice. The checks in the loop are expectations that do not stop the test, so one run
// reports every faulty name.
TEST(InternalCallRegistration, ThePassAloneRegistersTheCallsOfEveryModule)
{
    // The runtime is started before anything is read, since the loop below also asks the runtime's
    // own table for each name.
    StartBindingsRuntime();
    std::map<std::string, int> expected;
    // The order of the rows plays no part here, because both maps sort by class name. Each class
    // may have only one row: a second row for the same class would overwrite the count of the
    // first and not add to it.
    for (const auto& row : kCallsPerClass)
        expected[std::string("VelmoEngine.") + row.klass] = row.count;
    // The counts are built from the registered names alone, so a class that kCallsPerClass does
    // not know still gets an entry and makes the comparison fail.
    std::map<std::string, int> registered;
    // Holds std::string and not the returned pointers, so two registrations with equal text count
    // as duplicates even when the text lies at different addresses.
    std::set<std::string> names;
    // Valid indexes run from 0 to the count less one. An empty registry would skip the loop, but
    // the comparisons after it would still fail.
    for (int i = 0; i < GetRegisteredInternalCallCount(); ++i)
    {
        const char* name = GetRegisteredInternalCallName(i);
        // The second member of insert's result is false when the name was already in the set. The
        // name is streamed into the message, so the failure says which call it was.
        EXPECT_TRUE(names.insert(name).second) << name << " is registered twice";
        // A class seen for the first time starts at 0 through operator[]. A duplicate name is
        // counted again here although the set ignores it, so it also disturbs its class's count.
        ++registered[ClassOf(name)];
        // Being listed by the registration is not enough: the runtime's table must know the name
        // as well. The lookup uses the short name, without parentheses or parameters, and a null
        // result means the runtime found no function for it.
        EXPECT_NE(xentra_codegen_lookup_internal_call(name), nullptr) << name;
    }
    // Map equality compares the class names as well as the counts, so a renamed class fails even
    // when its number of calls stays the same.
    EXPECT_EQ(expected, registered);
    // The rows of kCallsPerClass add up to 840. With every count right and no duplicates the set
    // has exactly that size, so this number has to move together with the rows. It also catches a
    // row changed by mistake along with the registration.
    EXPECT_EQ(840u, names.size());
}

// Works from the texts that the managed side asks for, where the previous test works from the
// registered names. Each signature must have its short name in the registry, and the runtime must
// give the same function for both spellings. It goes one way only: a registered call may have no
// signature in the list, as with the 15 calls of Animation.
TEST(InternalCallRegistration, EverySignatureResolvesToItsRegisteredShortName)
{
    StartBindingsRuntime();
    // The names are gathered once into a set, so that each signature is checked by one search and
    // not by another walk through the whole registry.
    std::set<std::string> registered;
    for (int i = 0; i < GetRegisteredInternalCallCount(); ++i)
        registered.insert(GetRegisteredInternalCallName(i));
    // No signature ends the loop early. Every message carries the full signature, so a failure can
    // be traced to its line in the list.
    for (const char* signature : kSignatures)
    {
        std::string text(signature);
        // Cuts at the first "(", so "VelmoEngine.Application::set_targetFrameRate(System.Int32)"
        // becomes "VelmoEngine.Application::set_targetFrameRate". An empty parameter list is cut
        // off in the same way, and "VelmoEngine.Application::Quit()" becomes
        // "VelmoEngine.Application::Quit". A text without parentheses would stay whole.
        std::string shortName = text.substr(0, text.find('('));
        // Checks the name against the registration's own list, apart from the runtime's lookup. A
        // misspelt class or member fails here, which tells a wrong name from a lookup that cannot
        // deal with the parameter list.
        EXPECT_TRUE(registered.count(shortName)) << signature;
        // The whole text is passed, parameter types included, because that is the form in which
        // the managed wrappers ask. The registered name has no parameters, so the runtime has to
        // get from the one to the other.
        const void* full = xentra_codegen_lookup_internal_call(signature);
        // Needed beside the comparison below: if both lookups failed, two null pointers would be
        // equal and that check alone would pass.
        EXPECT_NE(full, nullptr) << signature;
        // Compares addresses, so the two spellings must lead to the very same function and not
        // merely to some function each. The functions are not called.
        EXPECT_EQ(full, xentra_codegen_lookup_internal_call(shortName.c_str())) << signature;
    }
}

// Walks the names in registration order and acts only where the class changes. Each change must
// lead to a class that has not been seen before and that sorts after the one just left. The
// members inside a class may stand in any order, since only the part before "::" is compared.
TEST(InternalCallRegistration, CallsAreGroupedByClassInCaseInsensitiveOrder)
{
    // The class of the run being walked. It starts empty, which differs from every real class
    // name, so the very first entry counts as a change.
    std::string previous;
    // The classes whose run has ended. A class enters only when another one begins, so the class
    // being walked is not in the set yet.
    std::set<std::string> finished;
    for (int i = 0; i < GetRegisteredInternalCallCount(); ++i)
    {
        std::string klass = ClassOf(GetRegisteredInternalCallName(i));
        // Further members of the same class need no check. The 6 calls of AnimationCurve, for
        // example, cause one change when the first is reached and are then passed over five times.
        if (klass == previous)
            continue;
        // Catches a class that comes back after its run has ended. In the sequence Screen, Shader,
        // Screen the second Screen is already in the set and fails here, and the message names the
        // class that was split.
        EXPECT_FALSE(finished.count(klass)) << klass << " is not registered in one group";
        // The first class has no predecessor, so there is nothing to compare it with.
        if (!previous.empty())
        {
            // Lower case decides the order: "gl" belongs between "gizmos" and "gradient", while a
            // plain comparison would put "GL" before "GameObject", as capitals sort before small
            // letters. The comparison is strict, so two classes that differ only in case fail too.
            // Checking neighbours is enough, because the order of the whole list follows from that
            // of each pair.
            EXPECT_LT(Lower(previous), Lower(klass)) << previous << " before " << klass;
        }
        // On the first change this stores the empty string, which has no effect because no
        // registered class has an empty name.
        finished.insert(previous);
        // The walk moves on to the new class even when a check has failed, so each later change is
        // judged against its real neighbour and one misplaced class does not hide the next.
        previous = klass;
    }
}

// Registers one name with two different addresses and expects the lookup to give the later one. A
// second registration therefore neither fails nor leaves the first function in place.
TEST(InternalCallRegistration, RegisteringANameAgainReplacesItsFunction)
{
    StartBindingsRuntime();
    // Only the addresses matter: the two variables stand for functions, and nothing calls them.
    // They are static because the registration is not taken back at the end of the test, so the
    // address it holds has to outlive this function. Two separate objects are needed to tell which
    // registration won.
    static int first = 1;
    static int second = 2;
    // The name lies outside the VelmoEngine namespace, so the test does not replace the function
    // of a call that the engine registered.
    RegisterInternalCall("Test.Twice::Member", &first);
    RegisterInternalCall("Test.Twice::Member", &second);
    // The lookup adds a parameter list that was never registered. It passes only when the runtime
    // falls back to the short name "Test.Twice::Member" and finds the second address there, so the
    // replacement has to hold for full signatures too.
    EXPECT_EQ(xentra_codegen_lookup_internal_call("Test.Twice::Member(System.Int32)"), &second);
}
