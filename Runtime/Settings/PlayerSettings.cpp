#include "Runtime/Settings/PlayerSettings.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"

TypeRecord PlayerSettings::s_TypeRecord;

// Both carry a bool (paused, focused) that scripts take as their parameter.
MessageIdentifier kApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, GetPseudoType(kPseudoTypeBool));
MessageIdentifier kApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, GetPseudoType(kPseudoTypeBool));
MessageIdentifier kApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts);

const ColorRGBAf PlayerSettings::kOldSplashBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
const ColorRGBAf PlayerSettings::kSplashBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);

namespace
{
const int kStackTraceTypeCount = 6;
const int kPlayerSettingsVersion = 14;

// PPtr fields whose stored type names a class this record does not link.
template<class TransferFunction>
void TransferTypedPPtr(TransferFunction& transfer, PPtr<Object>& pptr, const char* name, const char* typeName)
{
    transfer.TransferWithTypeString(pptr, name, typeName);
}
}

// ---------------------------------------------------------------------------
// Nested records

template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    TransferTypedPPtr(transfer, logo, "logo", "PPtr<Sprite>");
    TRANSFER(duration);
    transfer.Align();
}

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
}

template<class TransferFunction>
void VRDeviceNone::Transfer(TransferFunction&)
{
}

template<class TransferFunction>
void VRCardboardSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    transfer.Align();
    TRANSFER(enableTransitionView);
}

template<class TransferFunction>
void VRDaydreamSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(useSustainedPerformanceMode);
    TRANSFER(enableVideoLayer);
    TRANSFER(useProtectedVideoMemory);
    transfer.Align();
    TRANSFER(minimumSupportedHeadTracking);
    TRANSFER(maximumSupportedHeadTracking);
}

template<class TransferFunction>
void VRHoloLensSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(depthBufferSharingEnabled);
}

template<class TransferFunction>
void VROculusSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(sharedDepthBuffer);
    TRANSFER(dashSupport);
    transfer.Align();
}

template<class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(none);
    transfer.Align();
    TRANSFER(cardboard);
    transfer.Align();
    TRANSFER(daydream);
    transfer.Align();
    TRANSFER(hololens);
    transfer.Align();
    TRANSFER(oculus);
    transfer.Align();
}

SplashScreenSettings::SplashScreenSettings() : m_SplashScreenLogos(kMemDefault)
{
    Reset();
}

void SplashScreenSettings::Reset()
{
    m_SplashScreenBackgroundColor = PlayerSettings::kSplashBackgroundColor;
    m_ShowVelmoSplashScreen = true;
    m_ShowVelmoSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = StoredRectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = StoredRectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = PPtr<Object>();
    m_SplashScreenBackgroundPortrait = PPtr<Object>();
    m_VirtualRealitySplashScreen = PPtr<Object>();
}

// ---------------------------------------------------------------------------
// Life cycle

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      mobileMTRenderingBaked(false),
      m_StackTraceTypes(label),
      preloadedAssets(label),
      m_ColorGamuts(label)
{
    m_SplashScreen.owner = this;
    Reset();
}

PlayerSettings::~PlayerSettings()
{
}

void PlayerSettings::Reset()
{
    Super::Reset();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Object>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = kMetroInputSourceCoreWindow;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    if (targetPixelDensity < 30)
        targetPixelDensity = 30;
    else if (targetPixelDensity > 1000)
        targetPixelDensity = 1000;
    if (m_StackTraceTypes.size() != kStackTraceTypeCount)
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    if (xboxOnePresentImmediateThreshold > 100u)
        xboxOnePresentImmediateThreshold = 100u;
}

void PlayerSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Reads no further than the entries held, in case the object is woken
    // before its consistency check; the last stored entry belongs to no log
    // type and is kept only in the data.
    const int held = static_cast<int>(m_StackTraceTypes.size());
    const int count = held < LogType_NumLevels ? held : LogType_NumLevels;
    for (int i = 0; i < count; ++i)
        SetStackTraceLogType(static_cast<LogType>(i), m_StackTraceTypes[static_cast<size_t>(i)]);
}

bool PlayerSettings::GetAutoRotationAllowed(int index) const
{
    switch (index)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            ErrorString("orientation out of range");
            return false;
    }
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kPlayerSettingsVersion);
    TRANSFER(productGUID);
    TRANSFER(AndroidProfiler);
    TRANSFER(AndroidFilterTouchesWhenObscured);
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    TransferTypedPPtr(transfer, defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    TRANSFER(cursorHotspot);

    SplashScreenSettings& s = m_SplashScreen;
    transfer.Transfer(s.m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    // Records before version 13 stored the old default colour.
    if (transfer.IsVersionSmallerOrEqual(12) && s.m_SplashScreenBackgroundColor == kOldSplashBackgroundColor)
        s.m_SplashScreenBackgroundColor = kSplashBackgroundColor;
    transfer.Transfer(s.m_ShowVelmoSplashScreen, "m_ShowVelmoSplashScreen");
    transfer.Transfer(s.m_ShowVelmoSplashLogo, "m_ShowVelmoSplashLogo");
    transfer.Align();
    transfer.Transfer(s.m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(s.m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(s.m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(s.m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(s.m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(s.m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(s.m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(s.m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(s.m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(s.m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(s.m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Align();
    TransferTypedPPtr(transfer, s.m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>");
    TransferTypedPPtr(transfer, s.m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>");
    TransferTypedPPtr(transfer, s.m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>");
    TransferTypedPPtr(transfer, m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen", "PPtr<Texture2D>");

    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    // Read by both readers, never written: a record written here holds a
    // padding byte in its place.
    if (transfer.IsReading())
        TRANSFER(mobileMTRenderingBaked);
    transfer.Align();
    TRANSFER(m_StackTraceTypes);
    transfer.Align();
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(tizenShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(preserveFramebufferAlpha);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Align();
    TRANSFER(androidBlitType);
    transfer.Align();
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(macRetinaSupport);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    TRANSFER(deferSystemGesturesMode);
    TRANSFER(hideHomeButton);
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    transfer.Align();
    TRANSFER(macAppStoreCategory);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(graphicsJobMode);
    TRANSFER(macFullscreenMode);
    TRANSFER(d3d11FullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    TRANSFER(metalFramebufferOnly);
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneSResolution);
    TRANSFER(xboxOneXResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    TRANSFER(xboxOneDisableEsram);
    transfer.Align();
    TRANSFER(xboxOnePresentImmediateThreshold);
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TRANSFER(psp2AcquireBGM);
    transfer.Align();
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    TRANSFER(wiiUSupportsNunchuk);
    TRANSFER(wiiUSupportsClassicController);
    TRANSFER(wiiUSupportsBalanceBoard);
    TRANSFER(wiiUSupportsMotionPlus);
    TRANSFER(wiiUSupportsProController);
    TRANSFER(wiiUAllowScreenCapture);
    transfer.Align();
    TRANSFER(wiiUControllerCount);
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    transfer.Align();
    TRANSFER_ENUM(metroInputSource);
    TRANSFER(wsaTransparentSwapchain);
    transfer.Align();
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    TRANSFER(xboxOneEnable7thCore);
    transfer.Align();
    TRANSFER(vrSettings);
    transfer.Align();
    TRANSFER(protectGraphicsMemory);
    transfer.Align();
    TRANSFER(useHDRDisplay);
    transfer.Align();
    TRANSFER(m_ColorGamuts);
    transfer.Align();
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    TRANSFER(androidSupportedAspectRatio);
    TRANSFER(androidMaxAspectRatio);
    transfer.Align();
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);

    // A stored 0 is not a valid mode; it reads (and stays after a write) as 1.
    if (!transfer.IsTypeTreeBuilder() && macFullscreenMode == 0)
        macFullscreenMode = 1;
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings);

// ---------------------------------------------------------------------------
// Registration and access

void PlayerSettings::InitializeClass()
{
    static const char* const kRenamed[][2] = {
        { "defaultWebScreenWidth", "defaultScreenWidthWeb" },
        { "defaultWebScreenHeight", "defaultScreenHeightWeb" },
        { "iPhoneBundleVersion", "bundleVersion" },
        { "enableHWStatistics", "submitAnalytics" },
        { "preloadShaders", "keepLoadedShadersAlive" },
        { "Override IPod Music", "muteOtherAudioSources" },
        { "singlePassStereoRendering", "m_StereoRenderingPath" },
    };
    for (const auto& pair : kRenamed)
        TypeTreeReader::RegisterRenamedField("PlayerSettings", pair[0], pair[1]);
}

void PlayerSettings::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<PlayerSettings>("PlayerSettings", "", 129, kTypeIsSealed);
    desc.initCallback = &PlayerSettings::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return dynamic_pptr_cast<PlayerSettings>(GetGameManager(kPlayerSettings));
}

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->GetActiveColorSpace() : -1;
}
