#pragma once
// The per-module records of managed classes and methods that native code
// uses. Each accessor builds its record on first use (and registers its
// rebuild and clear functions); afterwards callers read the entries
// directly. An entry is null when its lookup failed; required entries log
// the miss once per build.

#include "Runtime/Mono/ScriptingTypes.h"

// "VelmoEngine.CoreModule.dll"
struct CoreModuleScriptingClasses
{
    ScriptingClassPtr _androidJNIHelper;
    ScriptingClassPtr androidJNIHelper;
    ScriptingClassPtr animationCurve;
    ScriptingMethodPtr application_CallLogCallback;
    ScriptingMethodPtr application_CallLowMemory;
    ScriptingMethodPtr application_InvokeOnBeforeRender;
    ScriptingClassPtr assemblyIsEditorAssembly;
    ScriptingClassPtr assetBundleCreateRequest;
    ScriptingClassPtr assetBundleRequest;
    ScriptingClassPtr asyncOperation;
    ScriptingMethodPtr asyncOperation_InvokeCompletionEvent;
    ScriptingClassPtr atomicSafetyHandle;
    ScriptingMethodPtr attributeHelperEngine_CheckIsEditorScript;
    ScriptingMethodPtr attributeHelperEngine_GetDefaultExecutionOrderFor;
    ScriptingMethodPtr attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion;
    ScriptingMethodPtr attributeHelperEngine_GetRequiredComponents;
    ScriptingClassPtr behaviour;
    ScriptingClassPtr bitStream;
    ScriptingClassPtr boneWeight;
    ScriptingClassPtr bounds;
    ScriptingClassPtr boundsInt;
    ScriptingClassPtr cachedAssetBundle;
    ScriptingClassPtr cacheIndex;
    ScriptingClassPtr camera;
    ScriptingMethodPtr camera_FireOnPostRender;
    ScriptingMethodPtr camera_FireOnPreCull;
    ScriptingMethodPtr camera_FireOnPreRender;
    ScriptingMethodPtr classLibraryInitializer_Init;
    ScriptingClassPtr allocator;
    ScriptingClassPtr deallocateOnJobCompletionAttribute;
    ScriptingClassPtr nativeContainerAttribute;
    ScriptingClassPtr nativeContainerIsAtomicWriteOnlyAttribute;
    ScriptingClassPtr nativeContainerSupportsDeallocateOnJobCompletionAttribute;
    ScriptingClassPtr nativeContainerSupportsMinMaxWriteRestrictionAttribute;
    ScriptingClassPtr nativeDisableParallelForRestrictionAttribute;
    ScriptingClassPtr nativeFixedLengthAttribute;
    ScriptingClassPtr nativeMatchesParallelForLengthAttribute;
    ScriptingClassPtr readOnlyAttribute;
    ScriptingClassPtr writeOnlyAttribute;
    ScriptingClassPtr color;
    ScriptingClassPtr color32;
    ScriptingClassPtr colorGamut;
    ScriptingClassPtr component;
    ScriptingClassPtr contextMenu;
    ScriptingClassPtr coroutine;
    ScriptingMethodPtr native_CSSNodeMeasureInvoke;
    ScriptingMethodPtr cullingGroup_SendEvents;
    ScriptingClassPtr customRenderTexture;
    ScriptingClassPtr customRenderTextureUpdateZone;
    ScriptingClassPtr defaultExecutionOrder;
    ScriptingClassPtr diagnosticSwitch;
    ScriptingMethodPtr diagnosticSwitch_AppendDiagnosticSwitchToList;
    ScriptingClassPtr display;
    ScriptingMethodPtr display_FireDisplaysUpdated;
    ScriptingMethodPtr display_RecreateDisplayList;
    ScriptingMethodPtr enumInfo_CreateEnumInfoFromNativeEnum;
    ScriptingClassPtr velmoEventBase;
    ScriptingClassPtr cameraPlayable;
    ScriptingClassPtr materialEffectPlayable;
    ScriptingClassPtr textureMixerPlayable;
    ScriptingClassPtr texturePlayableOutput;
    ScriptingClassPtr cameraProperties;
    ScriptingClassPtr coreCameraValues;
    ScriptingClassPtr cullResults;
    ScriptingClassPtr drawShadowsSettings;
    ScriptingMethodPtr renderPipelineManager_CleanupRenderPipeline;
    ScriptingMethodPtr renderPipelineManager_DoRenderLoop_Internal;
    ScriptingClassPtr scriptableCullingParameters;
    ScriptingClassPtr shadowSplitData;
    ScriptingClassPtr visibleLight;
    ScriptingClassPtr visibleReflectionProbe;
    ScriptingClassPtr exposedReference;
    ScriptingClassPtr failedToLoadScriptObject;
    ScriptingClassPtr gradient;
    ScriptingClassPtr gradientAlphaKey;
    ScriptingClassPtr gradientColorKey;
    ScriptingClassPtr hash128;
    ScriptingClassPtr helpURLAttribute;
    ScriptingClassPtr hideInInspector;
    ScriptingClassPtr hostData;
    ScriptingClassPtr imageEffectAfterScale;
    ScriptingClassPtr imageEffectOpaque;
    ScriptingClassPtr imageEffectTransformsToLDR;
    ScriptingClassPtr localNotification;
    ScriptingClassPtr onDemandResourcesRequest;
    ScriptingClassPtr remoteNotification;
    ScriptingClassPtr iSerializationCallbackReceiver;
    ScriptingMethodPtr iSerializationCallbackReceiver_OnAfterDeserialize;
    ScriptingMethodPtr iSerializationCallbackReceiver_OnBeforeSerialize;
    ScriptingClassPtr keyframe;
    ScriptingClassPtr layerMask;
    ScriptingClassPtr lightmapData;
    ScriptingClassPtr lod;
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamLength;
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamRead;
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamSeek;
    ScriptingClassPtr matrix4x4;
    ScriptingClassPtr monoBehaviour;
    ScriptingMethodPtr playerConnection_ConnectedCallbackInternal;
    ScriptingMethodPtr playerConnection_DisconnectedCallback;
    ScriptingMethodPtr playerConnection_MessageCallbackInternal;
    ScriptingClassPtr networkMessageInfo;
    ScriptingClassPtr networkPlayer;
    ScriptingClassPtr networkViewID;
    ScriptingClassPtr object;
    ScriptingClassPtr plane;
    ScriptingClassPtr playable;
    ScriptingClassPtr playableAsset;
    ScriptingMethodPtr playableAsset_Internal_CreatePlayable;
    ScriptingMethodPtr playableAsset_Internal_GetPlayableAssetDuration;
    ScriptingClassPtr playableBehaviour;
    ScriptingClassPtr playableGraph;
    ScriptingClassPtr playableHandle;
    ScriptingClassPtr playableOutput;
    ScriptingClassPtr playableOutputHandle;
    ScriptingClassPtr scriptPlayableOutput;
    ScriptingClassPtr preferBinarySerialization;
    ScriptingClassPtr proceduralPropertyDescription;
    ScriptingClassPtr customSampler;
    ScriptingClassPtr profiler;
    ScriptingClassPtr recorder;
    ScriptingClassPtr sampler;
    ScriptingClassPtr propertyName;
    ScriptingClassPtr quaternion;
    ScriptingClassPtr rect;
    ScriptingClassPtr rectInt;
    ScriptingClassPtr rectOffset;
    ScriptingMethodPtr rectTransform_SendReapplyDrivenProperties;
    ScriptingClassPtr commandBuffer;
    ScriptingClassPtr gpuFence;
    ScriptingClassPtr graphicsDeviceType;
    ScriptingClassPtr reflectionProbeBlendInfo;
    ScriptingClassPtr sphericalHarmonicsL2;
    ScriptingClassPtr renderTexture;
    ScriptingClassPtr resolution;
    ScriptingClassPtr resourceRequest;
    ScriptingClassPtr rpc;
    ScriptingClassPtr sceneManager;
    ScriptingMethodPtr sceneManager_Internal_ActiveSceneChanged;
    ScriptingMethodPtr sceneManager_Internal_SceneLoaded;
    ScriptingMethodPtr sceneManager_Internal_SceneUnloaded;
    ScriptingClassPtr scriptableObject;
    ScriptingMethodPtr sendMouseEvents_DoSendMouseEvents;
    ScriptingMethodPtr sendMouseEvents_SetMouseMoved;
    ScriptingClassPtr formerlySerializedAsAttribute;
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingClassPtr setupCoroutine;
    ScriptingMethodPtr setupCoroutine_InvokeMember;
    ScriptingMethodPtr setupCoroutine_InvokeMoveNext;
    ScriptingMethodPtr stackTraceUtility_ExtractStackTrace;
    ScriptingMethodPtr stackTraceUtility_PostprocessStacktrace;
    ScriptingMethodPtr stackTraceUtility_ExtractStringFromExceptionInternal;
    ScriptingMethodPtr stackTraceUtility_SetProjectFolder;
    ScriptingClassPtr texture;
    ScriptingClassPtr trackedReference;
    ScriptingMethodPtr spriteAtlasManager_RequestAtlas;
    ScriptingMethodPtr unhandledExceptionHandler_RegisterUECatcher;
    ScriptingClassPtr velmoException;
    ScriptingMethodPtr velmoSynchronizationContext_ExecuteTasks;
    ScriptingMethodPtr velmoSynchronizationContext_InitializeSynchronizationContext;
    ScriptingClassPtr vector2;
    ScriptingClassPtr vector2Int;
    ScriptingClassPtr vector3;
    ScriptingClassPtr vector3Int;
    ScriptingClassPtr vector4;
    ScriptingClassPtr waitForEndOfFrame;
    ScriptingClassPtr waitForFixedUpdate;
    ScriptingClassPtr waitForSeconds;
    ScriptingClassPtr yieldInstruction;
};
CoreModuleScriptingClasses* GetCoreModuleScriptingClasses();
// The record when something has built it already, else null (nothing is
// looked up).
CoreModuleScriptingClasses* FindCoreModuleScriptingClasses();

// "VelmoEngine.ParticleSystemModule.dll"
struct ParticleSystemModuleScriptingClasses
{
    ScriptingClassPtr particleCollisionEvent;
    ScriptingClassPtr particleSystemParticle;
    ScriptingClassPtr particleSystemVertexStream;
};
ParticleSystemModuleScriptingClasses* GetParticleSystemModuleScriptingClasses();

// "VelmoEngine.PhysicsModule.dll"
struct PhysicsModuleScriptingClasses
{
    ScriptingClassPtr boxCollider;
    ScriptingClassPtr capsuleCollider;
    ScriptingClassPtr collider;
    ScriptingClassPtr collision;
    ScriptingClassPtr contactPoint;
    ScriptingClassPtr controllerColliderHit;
    ScriptingClassPtr meshCollider;
    ScriptingMethodPtr physics_Raycast;
    ScriptingMethodPtr physics_RaycastAll;
    ScriptingClassPtr raycastHit;
    ScriptingClassPtr sphereCollider;
};
PhysicsModuleScriptingClasses* GetPhysicsModuleScriptingClasses();

// "VelmoEngine.AnimationModule.dll"
struct AnimationModuleScriptingClasses
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animationClipPlayable;
    ScriptingClassPtr animationLayerMixerPlayable;
    ScriptingClassPtr animationMixerPlayable;
    ScriptingClassPtr animationMotionXToDeltaPlayable;
    ScriptingClassPtr animationOffsetPlayable;
    ScriptingClassPtr animationPlayableOutput;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorControllerParameter;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;
    ScriptingClassPtr skeletonBone;
    ScriptingClassPtr stateMachineBehaviour;
};
AnimationModuleScriptingClasses* GetAnimationModuleScriptingClasses();

// "VelmoEngine.TextRenderingModule.dll"
struct TextRenderingModuleScriptingClasses
{
    ScriptingClassPtr characterInfo;
    ScriptingMethodPtr font_InvokeTextureRebuilt_Internal;
    ScriptingClassPtr textGenerator;
    ScriptingClassPtr uiCharInfo;
    ScriptingClassPtr uiLineInfo;
    ScriptingClassPtr uiVertex;
};
TextRenderingModuleScriptingClasses* GetTextRenderingModuleScriptingClasses();

// "VelmoEngine.UIModule.dll"
struct UIModuleScriptingClasses
{
    ScriptingMethodPtr canvas_SendWillRenderCanvases;
};
UIModuleScriptingClasses* GetUIModuleScriptingClasses();

// "VelmoEngine.IMGUIModule.dll"
struct IMGUIModuleScriptingClasses
{
    ScriptingMethodPtr event_Internal_MakeMasterEventCurrent;
    ScriptingMethodPtr gui_CallWindowDelegate;
    ScriptingClassPtr guiSkin;
    ScriptingClassPtr guiStyle;
    ScriptingMethodPtr guiTargetAttribute_GetGUITargetAttrValue;
    ScriptingMethodPtr guiUtility_EndContainerGUIFromException;
    ScriptingMethodPtr guiUtility_EndGUIFromException;
    ScriptingMethodPtr guiUtility_ProcessEvent;
    ScriptingMethodPtr guiUtility_BeginGUI;
    ScriptingMethodPtr guiUtility_EndGUI;
    ScriptingMethodPtr guiUtility_RemoveCapture;
    ScriptingMethodPtr guiUtility_TakeCapture;
    ScriptingClassPtr stylePainter;
};
IMGUIModuleScriptingClasses* GetIMGUIModuleScriptingClasses();

// "VelmoEngine.AudioModule.dll"
struct AudioModuleScriptingClasses
{
    ScriptingClassPtr audioClipPlayable;
    ScriptingClassPtr audioMixerPlayable;
    ScriptingClassPtr audioPlayableOutput;
    ScriptingMethodPtr audioClip_InvokePCMReaderCallback_Internal;
    ScriptingMethodPtr audioClip_InvokePCMSetPositionCallback_Internal;
    ScriptingMethodPtr audioSettings_InvokeOnAudioConfigurationChanged;
    ScriptingMethodPtr audioSettings_InvokeOnAudioManagerUpdate;
    ScriptingMethodPtr audioSettings_InvokeOnAudioSourcePlay;
    ScriptingClassPtr webCamDevice;
};
AudioModuleScriptingClasses* GetAudioModuleScriptingClasses();

// "VelmoEngine.GameCenterModule.dll"
struct GameCenterModuleScriptingClasses
{
    ScriptingClassPtr gameCenterPlatform;
    ScriptingMethodPtr gameCenterPlatform_AchievementCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_AuthenticateCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_ClearAchievementDescriptions;
    ScriptingMethodPtr gameCenterPlatform_ClearFriends;
    ScriptingMethodPtr gameCenterPlatform_ClearUsers;
    ScriptingMethodPtr gameCenterPlatform_LeaderboardCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_PopulateLocalUser;
    ScriptingMethodPtr gameCenterPlatform_ProgressCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_SafeSetUserImage;
    ScriptingMethodPtr gameCenterPlatform_ScoreCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_ScoreLoaderCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_SetAchievementDescription;
    ScriptingMethodPtr gameCenterPlatform_SetAchievementDescriptionImage;
    ScriptingMethodPtr gameCenterPlatform_SetFriendImage;
    ScriptingMethodPtr gameCenterPlatform_SetFriends;
    ScriptingMethodPtr gameCenterPlatform_SetUser;
    ScriptingMethodPtr gameCenterPlatform_SetUserImage;
    ScriptingMethodPtr gameCenterPlatform_TriggerAchievementDescriptionCallback;
    ScriptingMethodPtr gameCenterPlatform_TriggerFriendsCallbackWrapper;
    ScriptingMethodPtr gameCenterPlatform_TriggerResetAchievementCallback;
    ScriptingMethodPtr gameCenterPlatform_TriggerUsersCallbackWrapper;
    ScriptingClassPtr gcAchievementData;
    ScriptingClassPtr gcAchievementDescriptionData;
    ScriptingClassPtr gcScoreData;
    ScriptingClassPtr gcUserProfileData;
};
GameCenterModuleScriptingClasses* GetGameCenterModuleScriptingClasses();

// "VelmoEngine.Physics2DModule.dll"
struct Physics2DModuleScriptingClasses
{
    ScriptingClassPtr collision2D;
    ScriptingClassPtr contactPoint2D;
    ScriptingMethodPtr physics2D_Raycast;
    ScriptingMethodPtr physics2D_GetRayIntersectionAll;
    ScriptingClassPtr raycastHit2D;
};
Physics2DModuleScriptingClasses* GetPhysics2DModuleScriptingClasses();

// "VelmoEngine.VelmoWebRequestModule.dll"
struct WebRequestModuleScriptingClasses
{
    ScriptingMethodPtr downloadHandler_ReceiveData;
    ScriptingMethodPtr downloadHandler_GetProgress;
    ScriptingMethodPtr downloadHandler_CompleteContent;
    ScriptingMethodPtr downloadHandler_ReceiveContentLength;
    ScriptingClassPtr velmoWebRequestAsyncOperation;
    ScriptingMethodPtr webRequestUtils_RedirectTo;
};
WebRequestModuleScriptingClasses* GetWebRequestModuleScriptingClasses();
