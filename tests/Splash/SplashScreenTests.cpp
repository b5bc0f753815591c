// The splash's choices: the orientation flags and the start orientation from
// the Info.plist, the storyboard and nib rules, and the launch image's name
// by idiom, screen size, scale and orientation.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Classes/DeviceSettings.h"
#include "Classes/InfoPlist.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VelmoViewController.h"
#include "Platform/GameCenter/GameCenterService.h"
#include "Platform/Image/PNGFile.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/TempFolder.h"

#include <iterator>

#include <filesystem>
#include <fstream>

namespace
{
// Builds the environment the tests start from, with w and h in points as the given orientation
// sees them. Fields not set here keep the struct's defaults, and the tests count on them: the nib
// test gets a storyboard match with osAtLeast80 untouched and loses it only on setting that to
// false.
SplashEnvironment Phone(double w, double h, double scale, bool os110)
{
    SplashEnvironment env;
    env.screenWidth = w;
    env.screenHeight = h;
    env.screenScale = scale;
    env.osAtLeast110 = os110;
    // Portrait alone is only a starting list. Tests about landscape or an empty list must replace
    // it before they call CreateSplashState.
    env.supportedOrientations = {"UIInterfaceOrientationPortrait"};
    return env;
}

// Stands in for the bundle's lookup of files. An entry is the whole "name.type", so
// "LaunchScreen-iPad.nib" answers the query ("LaunchScreen-iPad", "nib") and nothing else.
std::function<bool(const std::string&, const std::string&)> Resources(std::set<std::string> present)
{
    // The set is captured by value because the returned function is stored in the environment and
    // called after this parameter is gone.
    return [present](const std::string& name, const std::string& type) { return present.count(name + "." + type) != 0; };
}
} // namespace

// Runs each row through CreateSplashState and ChooseSplashContent with no resource lookup set, so
// the result is an image file and only its name varies.
TEST(SplashScreen, LaunchImageNamesByIdiomSizeScaleAndOrientation)
{
    struct Case
    {
        const char* what;
        int idiom;
        // The size in points as it is on screen, so the landscape iPad row gives 1024 × 768 and
        // the portrait one 768 × 1024.
        double w, h, scale;
        bool os110;
        // The listed orientations can overrule the one asked for. With only portrait listed,
        // asking for 3 still names the Portrait image; with nothing listed, asking for 1 names the
        // Landscape one.
        std::vector<std::string> orientations;
        // Numbered as UIKit's interface orientations: 1 is portrait, 3 landscape right and 4
        // landscape left.
        int orientation;
        const char* expected;
    } cases[] = {
        {"667 at scale 3 below 11.0: no orientation part, @2x", 0, 375, 667, 3, false, {"UIInterfaceOrientationPortrait"}, 1,
         "LaunchImage-800-667h@2x"},
        {"iPad at scale 2 in landscape", 1, 1024, 768, 2, false,
         {"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, 3,
         "LaunchImage-700-Landscape@2x~ipad"},
        {"iPad scale capped at 2", 1, 768, 1024, 3, true, {"UIInterfaceOrientationPortrait"}, 1,
         "LaunchImage-700-Portrait@2x~ipad"},
        {"568 phone", 0, 320, 568, 2, false, {"UIInterfaceOrientationPortrait"}, 1, "LaunchImage-700-568h@2x"},
        {"736 phone rotates itself", 0, 414, 736, 3, false, {"UIInterfaceOrientationPortrait"}, 1,
         "LaunchImage-800-Portrait-736h@3x"},
        {"other size at scale 1", 0, 1024, 768, 1, false, {"UIInterfaceOrientationPortrait"}, 1, "LaunchImage-700"},
        {"landscape asked, only portrait allowed", 0, 320, 480, 2, true, {"UIInterfaceOrientationPortrait"}, 3,
         "LaunchImage-700-Portrait@2x"},
        {"nothing listed", 0, 320, 480, 2, true, {}, 1, "LaunchImage-700-Landscape@2x"},
    };
    for (const Case& c : cases)
    {
        SplashEnvironment env = Phone(c.w, c.h, c.scale, c.os110);
        env.idiom = c.idiom;
        // Replaces the portrait list from Phone, and must happen before the state is made from the
        // environment on the next line.
        env.supportedOrientations = c.orientations;
        const SplashState state = CreateSplashState(env);
        const SplashContent content = ChooseSplashContent(env, state, c.orientation);
        EXPECT_EQ(content.kind, kSplashImageFile) << c.what;
        EXPECT_EQ(content.name, c.expected) << c.what;
    }
}

// Walks the order of preference by changing the resources present and the storyboard name. The
// state is made anew after a change to the name or the OS flag, since it carries the verdict on
// whether the name matches.
TEST(SplashScreen, CatalogStoryboardAndNibComeFirst)
{
    SplashEnvironment env = Phone(375, 667, 2, true);
    // The catalog entry is found by the screen's height, 667, and the chosen name comes back
    // without the ".catalog" type.
    env.hasResource = Resources({"LaunchImage~667h.catalog"});
    SplashState state = CreateSplashState(env);
    EXPECT_EQ(ChooseSplashContent(env, state, 1).name, "LaunchImage~667h");
    EXPECT_EQ(ChooseSplashContent(env, state, 1).kind, kSplashCatalogImage);

    // A nib named for the pad is not used on a phone: that storyboard name
    // does not match the phone.
    env.launchStoryboardName = "LaunchScreen-iPad";
    // Both nibs are present, so the refusal below comes from the name and not from a missing file.
    // The catalog entry is no longer in the set, which is why the fallback is an image file.
    env.hasResource = Resources({"LaunchScreen-iPad.nib", "LaunchScreen-iPhone.nib"});
    state = CreateSplashState(env);
    EXPECT_FALSE(state.launchStoryboardMatches);
    EXPECT_EQ(ChooseSplashContent(env, state, 1).kind, kSplashImageFile);
    env.launchStoryboardName = "LaunchScreen-iPhone";
    state = CreateSplashState(env);
    EXPECT_EQ(ChooseSplashContent(env, state, 1).kind, kSplashNib);
    EXPECT_EQ(ChooseSplashContent(env, state, 1).name, "LaunchScreen-iPhone");
    // The name is the one that just matched; with this flag off the match fails whatever the name.
    env.osAtLeast80 = false;
    EXPECT_FALSE(CreateSplashState(env).launchStoryboardMatches);

    // The storyboard is stored without the idiom suffix although the launch name is
    // "LaunchScreen-iPhone". The matching nib is present too, so this also shows that a storyboard
    // goes before a nib.
    env.hasResource = Resources({"LaunchScreen.storyboardc", "LaunchScreen-iPhone.nib"});
    env.osAtLeast80 = true;
    state = CreateSplashState(env);
    EXPECT_EQ(ChooseSplashContent(env, state, 1).kind, kSplashStoryboard);
}

// Checks the orientation mask, in which each orientation is the bit 1 << its number: portrait is
// 2, landscape right 8 and landscape left 16.
TEST(SplashScreen, FlagsAndStartOrientationOfANonRotatingSplash)
{
    // Below 11.0 on a phone with a matching storyboard name.
    SplashEnvironment env = Phone(375, 667, 2, false);
    env.launchStoryboardName = "LaunchScreen-iPhone";
    env.supportedOrientations = {"UIInterfaceOrientationLandscapeLeft"};
    SplashState state = CreateSplashState(env);
    EXPECT_FALSE(state.autorotates);
    EXPECT_EQ(state.defaultOrientation, 4);
    // A splash that does not rotate ignores the orientation passed in: 1 is asked, but the only
    // one listed is landscape left, so 4 comes back.
    EXPECT_EQ(SplashInitialTransformOrientation(state, 1), 4);
    EXPECT_EQ(SplashSupportedInterfaceOrientations(state), 16u);

    env.supportedOrientations = {"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"};
    state = CreateSplashState(env);
    // With both landscapes listed, right wins and the left flag is cleared, so the mask is 1 << 3
    // = 8 and not 8 + 16 = 24.
    EXPECT_EQ(state.defaultOrientation, 3);
    EXPECT_FALSE(state.allowsLandscapeLeft);
    EXPECT_EQ(SplashSupportedInterfaceOrientations(state), 8u);

    // Portrait listed: the landscape flags go.
    env.supportedOrientations = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"};
    state = CreateSplashState(env);
    EXPECT_EQ(state.defaultOrientation, 1);
    EXPECT_EQ(SplashSupportedInterfaceOrientations(state), 2u);

    // A rotating splash keeps every flag and follows the controller.
    env.osAtLeast110 = true;
    state = CreateSplashState(env);
    EXPECT_TRUE(state.autorotates);
    // The list is the same as just above, but now both flags stay: portrait 2 + landscape right 8
    // = 10.
    EXPECT_EQ(SplashSupportedInterfaceOrientations(state), 10u);
    EXPECT_EQ(SplashInitialTransformOrientation(state, 3), 3);
    // 7 is not an interface orientation, so the result falls back to portrait.
    EXPECT_EQ(SplashInitialTransformOrientation(state, 7), 1);
}

TEST(SplashScreen, TheBundlesInfoPlistAndFilesDecideTheSplash)
{
    TempFolder bundle("splash-bundle");
    Shell::SetBundlePath(bundle.path().c_str());
    Shell::ReloadInfoPlist();
    // No Info.plist: the defaults.
    EXPECT_EQ(Shell::GetLaunchStoryboardName(), nullptr);
    EXPECT_EQ(Shell::GetLoadingActivityIndicatorStyle(), -1);
    EXPECT_TRUE(Shell::GetStatusBarHidden());
    EXPECT_EQ(Shell::GetStatusBarStyle(), 0);
    // Made before the plist exists and asked again after the reload, so an answer stored at
    // construction would fail the later checks.
    VelmoViewControllerBase controller;
    EXPECT_TRUE(controller.prefersStatusBarHidden());
    EXPECT_EQ(controller.preferredStatusBarStyle(), 0);

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the reload reads it.
    std::ofstream(bundle / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>UILaunchStoryboardName</key><string>LaunchScreen-iPhone</string>
  <key>UISupportedInterfaceOrientations</key><array><string>UIInterfaceOrientationLandscapeLeft</string></array>
  <key>Velmo_LoadingActivityIndicatorStyle</key><integer>2</integer>
  <key>UIStatusBarHidden</key><false/>
  <key>UIStatusBarStyle</key><string>UIStatusBarStyleLightContent</string>
</dict></plist>)";
    // The content is not a real PNG. This test only chooses the splash and never composes it, so
    // the file's presence is enough.
    std::ofstream(bundle / "LaunchImage.png") << "png";
    Shell::ReloadInfoPlist();
    EXPECT_STREQ(Shell::GetLaunchStoryboardName(), "LaunchScreen-iPhone");
    EXPECT_EQ(Shell::GetLoadingActivityIndicatorStyle(), 2);
    EXPECT_FALSE(Shell::GetStatusBarHidden());
    EXPECT_EQ(Shell::GetStatusBarStyle(), 1);
    EXPECT_FALSE(controller.prefersStatusBarHidden()) << "the controllers answer from the bundle";
    EXPECT_EQ(controller.preferredStatusBarStyle(), 1);

    ShowSplashScreen(1024, 768, 1, 3);
    EXPECT_TRUE(IsSplashScreenShown());
    EXPECT_EQ(GetSplashContent().kind, kSplashCatalogImage);
    EXPECT_EQ(GetSplashContent().name, "LaunchImage");
    EXPECT_EQ(GetSplashState().defaultOrientation, 3);
    ShowActivityIndicator(Shell::GetLoadingActivityIndicatorStyle());
    EXPECT_EQ(GetActivityIndicatorStyle(), 2);
    ShowActivityIndicator(0); // one indicator at a time
    EXPECT_EQ(GetActivityIndicatorStyle(), 2);
    HideActivityIndicator();
    HideSplashScreen();
    EXPECT_FALSE(IsSplashScreenShown());
    ShowActivityIndicator(-1);
    EXPECT_EQ(GetActivityIndicatorStyle(), -1) << "a style of -1 shows nothing";

    // A nib of the storyboard's name wins over the images.
    std::ofstream(bundle / "LaunchScreen-iPhone.nib") << "nib";
    // The plist already holds the nib's name and needs no reload, but the content is chosen when
    // the splash is shown, so it has to be shown again.
    ShowSplashScreen(1024, 768, 1, 3);
    EXPECT_EQ(GetSplashContent().kind, kSplashNib);
    HideSplashScreen();
    // The bundle path and the plist's values are shared by the whole process; both are reset so
    // that later tests do not see this bundle's.
    Shell::SetBundlePath(nullptr);
    Shell::ReloadInfoPlist();
}

// The indicator's style is the key's whole-number value whatever kind of
// value the bundle gives it; only an absent key shows none.
TEST(SplashScreen, TheIndicatorStyleIsTheKeysWholeNumberOfAnyKind)
{
    TempFolder bundle("splash-style");
    Shell::SetBundlePath(bundle.path().c_str());
    const struct
    {
        const char* value;
        // Strings count by their leading number, so " 1 spinner" gives 1 and "large" gives 0; 2.7
        // is cut to 2 and not rounded to 3; true is 1. An array has no number and gives -1, the
        // same as no key.
        int style;
    } cases[] = {{"<integer>1</integer>", 1}, {"<string>2</string>", 2}, {"<string> 1 spinner</string>", 1},
                 {"<string>large</string>", 0}, {"<real>2.7</real>", 2},  {"<true/>", 1},
                 {"<integer>-1</integer>", -1}, {"<array/>", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Opening the stream truncates the file, so each round leaves a plist with just its own
        // value.
        std::ofstream(bundle / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                              << "<key>Velmo_LoadingActivityIndicatorStyle</key>" << c.value
                                              << "</dict></plist>";
        Shell::ReloadInfoPlist();
        EXPECT_EQ(Shell::GetLoadingActivityIndicatorStyle(), c.style);
    }
    Shell::SetBundlePath(nullptr);
    Shell::ReloadInfoPlist();
}

TEST(SplashScreen, TheSampleBundleCarriesItsInfoPlistLaunchImageAndGameCenterFile)
{
    const std::string bundle = VELMO_SAMPLE_BUNDLE;
    Shell::SetBundlePath(bundle.c_str());
    Shell::ReloadInfoPlist();
    // The vectors are compared in order, so the plist must list landscape left first.
    EXPECT_EQ(Shell::GetSupportedInterfaceOrientations(),
              (std::vector<std::string>{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));
    // The player's window: 1024 × 768 points at scale 1, landscape.
    ShowSplashScreen(1024, 768, 1, 4);
    EXPECT_EQ(GetSplashContent().kind, kSplashImageFile);
    EXPECT_EQ(GetSplashContent().name, "LaunchImage-700-Landscape");
    // An image file can be chosen without being there, as the nib test shows, so the file itself
    // has to be looked for.
    EXPECT_TRUE(std::ifstream(bundle + "/" + GetSplashContent().name + ".png").good()) << "the tool wrote the image chosen";
    HideSplashScreen();

    std::ifstream in(bundle + "/GameCenter.json");
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function named text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<GameCenterAchievementDescription> achievements;
    std::vector<std::pair<std::string, std::string>> boards;
    std::string error;
    ASSERT_TRUE(ParseGameCenterDescriptions(text, achievements, boards, error)) << error;
    EXPECT_EQ(achievements.size(), 2u);
    EXPECT_TRUE(achievements[1].hidden);
    // Stops the test on a wrong count, because the next check reads the first element.
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].second, "Time in the room");
    Shell::SetBundlePath(nullptr);
    Shell::ReloadInfoPlist();
}

// Composes the splash into a buffer and samples single pixels: opposite corners for the stretched
// image, and one on a spoke for the indicator's size, colour and turn.
TEST(SplashScreen, ThePictureIsTheStretchedLaunchImageUnderTheIndicator)
{
    TempFolder bundle("splash-picture");
    Shell::SetBundlePath(bundle.path().c_str());
    Shell::ReloadInfoPlist();
    // No orientations listed: the landscape image. 2 × 1 pixels: its left
    // half red, its right half blue.
    const uint8_t image[] = {255, 0, 0, 255, 0, 0, 255, 255};
    ASSERT_TRUE(WritePNGFile((bundle / "LaunchImage-700-Landscape.png").c_str(), image, 2, 1, 8, false));
    const int w = 81, h = 61; // odd, so the centre falls on a pixel's centre
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    // Reads a pixel of the BGRA buffer as red, green, blue so it compares with the colours below;
    // alpha is left out.
    auto at = [&](int x, int y) {
        const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
        return std::vector<int>{p[2], p[1], p[0]};
    };
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, grey{128, 128, 128};

    struct Case
    {
        const char* what;
        int style;
        double scale, seconds;
        // With w / 2 = 40 and h / 2 = 30, the upward spoke is sampled at (40, 16) for the large
        // style and (40, 23) for the grey one. After a quarter turn the head is at (53, 30), in
        // the blue half, so white there can only be the indicator.
        int x, y; // a pixel on a spoke, or in the centre when there is no indicator
        std::vector<int> expected;
    } cases[] = {
        {"no indicator", -1, 1, 0, w / 2, h / 2 - 14, red},
        {"large white, head spoke up", 0, 1, 0, w / 2, h / 2 - 14, white},
        {"grey, 20 points", 2, 1, 0, w / 2, h / 2 - 7, grey},
        {"at scale 2 it is twice as far", 1, 2, 0, w / 2, h / 2 - 14, white},
        // A quarter second later the head is three spokes on: right of the centre.
        {"the head turns clockwise", 0, 1, 0.25, w / 2 + 13, h / 2, white},
    };
    for (const Case& c : cases)
    {
        ShowSplashScreen(w, h, 1, 1);
        ShowActivityIndicator(c.style);
        // The case's scale goes only to the composition; the splash itself is always shown at
        // scale 1.
        ComposeSplashScreen(w, h, c.scale, c.seconds, bgra.data());
        EXPECT_EQ(at(0, 0), red) << c.what;
        EXPECT_EQ(at(w - 1, h - 1), blue) << c.what;
        EXPECT_EQ(at(c.x, c.y), c.expected) << c.what;
        // An indicator that is still up keeps its style when another is shown, so without this the
        // next case would be drawn with the previous style.
        HideActivityIndicator();
        HideSplashScreen();
    }
    // The screen was reported before graphics: bounds times scale, portrait.
    EXPECT_EQ(GetScreenManager().GetWidth(), w);
    EXPECT_EQ(GetScreenManager().GetHeight(), h);

    // Without an image the splash is black; a launch storyboard hides the
    // indicator on a view that is not on screen.
    std::filesystem::remove(bundle / "LaunchImage-700-Landscape.png");
    std::ofstream(bundle / "LaunchScreen.storyboardc") << "storyboard";
    ShowSplashScreen(w, h, 1, 1);
    ShowActivityIndicator(0);
    // The buffer still holds the last case's picture, so the black found below must have been
    // written by this call.
    ComposeSplashScreen(w, h, 1, 0, bgra.data());
    // This is the pixel where the same style drew its white head spoke above; black here shows
    // both that there is no image and that the indicator is hidden.
    EXPECT_EQ(at(w / 2, h / 2 - 14), (std::vector<int>{0, 0, 0}));
    HideActivityIndicator();
    HideSplashScreen();
    Shell::SetBundlePath(nullptr);
    Shell::ReloadInfoPlist();
}
