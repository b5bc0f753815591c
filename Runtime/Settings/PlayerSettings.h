/*
 * Declares the settings manager as one object that holds its smaller groups (splash screen, aspect
 * ratios, headset settings) by value, so they live and die with it. The nested structs mostly take
 * their starting values from the initialisers written beside their fields, while the manager's own
 * plain numbers and flags have none here and hold nothing defined until code of the class assigns
 * them. Other code reaches the record through the two accessors at the end, the pointer form first
 * when the settings may still be absent, and then reads the public fields directly.
 */
#pragma once
// The project-wide record of how the application presents itself and starts:
// identity, default screen size and orientation, allowed auto-rotations,
// splash-screen content, colour space and gamuts, the per-log-type stack
// trace policy, audio choices and a long tail of settings carried for other
// targets. Loaded once with the global managers into table slot 0.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Settings/SettingsTypes.h"

// Being declared without its definition is enough here, since this header only names extern
// objects of the type.
class MessageIdentifier;
// Named ahead of its definition because SplashScreenSettings keeps a pointer to it.
class PlayerSettings;

struct SplashScreenLogo
{
    // This reference is why the struct uses DECLARE_SERIALIZE and not the NO_PPTR form. A struct
    // marked NO_PPTR has to change macro when it gains a PPtr field.
    PPtr<Object> logo; // a sprite
    float duration = 2.0f;
    DECLARE_SERIALIZE(SplashScreenLogo)
};

// Held in memory as others, 4:3, 5:4, 16:10, 16:9; stored 4:3 first.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
};

// Has no fields, but still gives the first entry of VRSettings a type name of its own.
struct VRDeviceNone
{
    DECLARE_SERIALIZE_NO_PPTR(DeviceNone)
};

struct VRCardboardSettings
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
    // VRDaydreamSettings answers the same string, so the type name alone does not tell the two
    // layouts apart.
    static const char* GetTypeString() { return "Google"; }
    // False holds as long as the fields are plain numbers and flags; adding an object reference
    // here means changing the answer too.
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct VRDaydreamSettings
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    bool enableVideoLayer = false;
    bool useProtectedVideoMemory = false;
    int32_t minimumSupportedHeadTracking = 0;
    int32_t maximumSupportedHeadTracking = 1;
    static const char* GetTypeString() { return "Google"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct VRHoloLensSettings
{
    // Starts at 1, where the cardboard and daydream structs start at 0, so a shared default for
    // the three would change one of them.
    int32_t depthFormat = 1;
    bool depthBufferSharingEnabled = false;
    DECLARE_SERIALIZE_NO_PPTR(HoloLens)
};

struct VROculusSettings
{
    bool sharedDepthBuffer = false;
    bool dashSupport = false;
    DECLARE_SERIALIZE_NO_PPTR(Oculus)
};

// Holds the settings of the five choices side by side, not as a union, so editing one leaves the
// values of the others in place.
struct VRSettings
{
    VRDeviceNone none;
    VRCardboardSettings cardboard;
    VRDaydreamSettings daydream;
    VRHoloLensSettings hololens;
    VROculusSettings oculus;
    DECLARE_SERIALIZE_NO_PPTR(VRSettings)
};

// The splash-screen fields; stored inline at the top level of the record.
struct SplashScreenSettings
{
    // A plain, non-owning back pointer, null until it is set. Since the struct sits by value
    // inside PlayerSettings, a pointer to the enclosing object stays good for the struct's whole
    // life, but a memberwise copy of the struct would carry along the pointer to the first owner.
    PlayerSettings* owner = nullptr;
    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowVelmoSplashScreen = true;
    bool m_ShowVelmoSplashLogo = true;
    float m_SplashScreenOverlayOpacity = 1.0f;
    int32_t m_SplashScreenAnimation = 1;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    // The landscape and portrait backgrounds are each described by three separate fields: an
    // aspect, a UV rectangle and an image reference further down. Replacing an image leaves the
    // other two describing the old one until they are set as well.
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    StoredRectf m_SplashScreenBackgroundLandscapeUvs;
    StoredRectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Object> m_SplashScreenBackgroundLandscape;
    PPtr<Object> m_SplashScreenBackgroundPortrait;
    PPtr<Object> m_VirtualRealitySplashScreen;

    SplashScreenSettings();
    void Reset();
};

// The numbers are spelled out, so reordering the names does not change the value any of them
// stands for.
enum MetroInputSource
{
    kMetroInputSourceCoreWindow = 0,
    kMetroInputSourceIndependentInputSource = 1,
    kMetroInputSourceSwapChainPanel = 2
};

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Registers the old field names of the record.
    static void InitializeClass();

    // Index 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape
    // left; any other logs "orientation out of range" and answers false.
    bool GetAutoRotationAllowed(int index) const;
    // Hides the free function of the same name inside the class: an unqualified call there reads
    // this field and never gives the -1 for absent settings.
    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    // Answers from the baked flag alone; changing m_MTRendering does not alter it.
    bool GetMobileMTRenderingBaked() const { return mobileMTRenderingBaked; }

    // The splash colour of records written before version 13 and its current value.
    static const ColorRGBAf kOldSplashBackgroundColor;
    static const ColorRGBAf kSplashBackgroundColor;

    // Held as StoredGUID for its Transfer; the converting constructor still lets a plain GUID be
    // assigned to it.
    StoredGUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    core::string companyName;
    core::string productName;
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    // A group in memory but not a level of its own in the stored record, so its stored names share
    // one space with the fields around it and must not clash with them.
    SplashScreenSettings m_SplashScreen;
    PPtr<Object> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    // Must stay 0 or 1, because the free GetActiveColorSpace uses -1 to say that there are no
    // settings.
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool mobileMTRenderingBaked;
    // The position in the list stands for the log type, so inserting in the middle would shift the
    // policy of the later types. The length is not fixed by the type: check it before indexing.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    // These four flags stand in the index order of GetAutoRotationAllowed, so index 2 is the
    // landscape-right flag. Nothing in their type prevents all four from being false together.
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    int32_t androidBlitType;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool forceIOSSpeakersWhenRecording;
    int32_t deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    core::string macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t macFullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    int32_t xboxOneResolution;
    int32_t xboxOneSResolution;
    int32_t xboxOneXResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    // Entries are references, not the objects themselves, so one may fail to resolve and the
    // result of a dereference needs a null test.
    dynamic_array<PPtr<Object> > preloadedAssets;
    MetroInputSource metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    // A list kept apart from the single m_ActiveColorSpace; setting one does not change the other.
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    core::string cloudProjectId;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
};

// The manager in slot 0, null before the global managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
// A reference cannot report a missing manager, so code that may run before loading calls
// GetPlayerSettingsPtr and tests for null.
PlayerSettings& GetPlayerSettings();
// -1 when no settings are loaded, else 0 gamma or 1 linear.
int GetActiveColorSpace();

// The application lifecycle messages sent to every active game object.
extern MessageIdentifier kApplicationPause;
extern MessageIdentifier kApplicationFocus;
extern MessageIdentifier kApplicationQuit;
