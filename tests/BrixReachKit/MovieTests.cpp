// Movies over the game: where the files are looked up, frames shown on the
// overlay's clock, the intro movie's skip tap after its first second, the
// full-screen controls of other movies, and the app going to the background.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <fstream>

#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/ShellNotifications.h"
#include "tests/Video/support/RecordedOutput.h"
#include "tests/Video/support/VideoTestClip.h"

namespace movie_tests
{

namespace
{
void Tap(OverlayPoint at)
{
    OverlayTouch touch;
    touch.location = at;
    OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
}
} // namespace

class Movies : public ReachKitControllerTest
{
protected:
    void InstallIntro(const std::string& name, const std::string& clip = VideoTestClip::SilentPath())
    {
        WriteBundleFile("Data/Raw/" + name, "");
        std::ifstream in(clip, std::ios::binary);
        std::ofstream out(BundlePath() + "/Data/Raw/" + name, std::ios::binary);
        out << in.rdbuf();
    }
    bool MovieShows() { return BrixReachKit::sharedInstance().moviePlayer != nullptr; }
    // Frames as the player runs them: the overlay (the movie's clock), then the mix.
    void Play(RecordedOutput& output, double seconds)
    {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i)
        {
            OverlayApplication::Shared().advance(OverlayApplication::Shared().now() + 1.0 / 60);
            output.Advance(1.0 / 60);
        }
    }
};

TEST_F(Movies, MoviePathsGetTheirExtensionAndTheIntroComesFromDataRaw)
{
    EXPECT_EQ("intro.mp4", BNMoviePathWithExtension("intro"));
    EXPECT_EQ("intro.mov", BNMoviePathWithExtension("intro.mov"));
    EXPECT_EQ("/a.b/intro.mp4", BNMoviePathWithExtension("/a.b/intro"));
    EXPECT_EQ(BundlePath() + "/Data/Raw/intro.mp4", BNIntroMoviePath("intro"));
    // A missing file is only logged; its playback ends at once.
    BrixReachKitPlayIntroMovie("missing");
    const std::string warning = "WARNING! Couldn't find intro movie at path: " + BundlePath() +
                                "/Data/Raw/missing.mp4. The movie file should be located in the StreamingAssets folder in the Velmo project.";
    EXPECT_TRUE(LogCapture::Contains(warning.c_str()));
    Advance(0.1);
    EXPECT_FALSE(MovieShows());
}

// A clip with sound only has no picture to show: its playback fails as a
// clip that cannot be read does, logged, and ends at once.
TEST_F(Movies, AnIntroWithoutAVideoTrackIsLoggedAndEndsAtOnce)
{
    InstallIntro("sound.mp4", VideoTestClip::AudioOnlyPath());
    BrixReachKitPlayIntroMovie("sound");
    Advance(0.1);
    EXPECT_FALSE(MovieShows());
    bool logged = false;
    for (const std::string& message : LogCapture::Messages())
        logged |= message.rfind("Movie player: cannot play ", 0) == 0 && message.find("sound.mp4: no video track") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(Movies, TheIntroPlaysItsFramesAndATapInTheFirstSecondIsIgnored)
{
    InstallIntro("intro.mp4");
    BrixReachKitPlayIntroMovie("intro");
    ASSERT_TRUE(MovieShows());
    std::shared_ptr<OverlayMoviePlayer> movie = BrixReachKit::sharedInstance().moviePlayer;
    EXPECT_EQ(root().view().get(), movie->view()->superview());
    Advance(0.2);
    EXPECT_GT(movie->framesShown(), 1);
    // The frame shows over the game: frame 5's colour at the centre.
    uint8_t rgba[4];
    RenderedPixel(512, 384, rgba);
    const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
    EXPECT_TRUE(VideoTestClip::PixelMatchesFrame(bgra, 5)) << (int)rgba[0] << "," << (int)rgba[1] << "," << (int)rgba[2];
    Tap({512, 384});
    Advance(0.1);
    EXPECT_TRUE(MovieShows()) << "the first second's tap does nothing";
    Advance(0.75);
    Tap({512, 384});
    Advance(0.1);
    EXPECT_FALSE(MovieShows());
    EXPECT_EQ(nullptr, movie->view()->superview());
}

TEST_F(Movies, TheIntroEndsWithItsStream)
{
    InstallIntro("intro.mp4");
    BrixReachKitPlayIntroMovie("intro.mp4");
    ASSERT_TRUE(MovieShows());
    Advance(1.2);
    EXPECT_FALSE(MovieShows());
}

TEST_F(Movies, MoviesPlayTheirSoundAtFullVolumeUntilTheyEndOrAreLeft)
{
    RecordedOutput output;
    InstallIntro("intro.mp4", VideoTestClip::Path());
    BrixReachKitPlayIntroMovie("intro");
    Play(output, 0.5);
    // Both tracks: 440 Hz stereo and 880 Hz mono (44.1 kHz) at their level.
    EXPECT_NEAR(output.Level(440, 0.1), 0.5, 0.03);
    EXPECT_NEAR(output.Level(880, 0.1), 0.5, 0.03);
    Play(output, 0.8);
    EXPECT_FALSE(MovieShows());
    EXPECT_NEAR(output.Level(440, 0.75), 0.5, 0.03);
    EXPECT_EQ(output.PeakFrom(1.1), 0.0) << "silence once the clip has ended";

    // Leaving a movie (its Done button) stops its sound with the picture.
    InstallIntro("clip.mp4", VideoTestClip::Path());
    BrixReachKitPlayMovie((BundlePath() + "/Data/Raw/clip").c_str(), 1, 0, 0, 1, 1, 0.0f);
    Play(output, 0.3);
    EXPECT_NEAR(output.Level(440, 1.35, 0.15), 0.5, 0.03);
    Tap({48, 28});
    Play(output, 0.3);
    EXPECT_FALSE(MovieShows());
    EXPECT_EQ(output.PeakFrom(1.65), 0.0);
}

TEST_F(Movies, OtherMoviesEndWhenTheyLeaveFullScreen)
{
    InstallIntro("clip.mp4");
    BNDebugEnable();
    BrixReachKitPlayMovie((BundlePath() + "/Data/Raw/clip").c_str(), 1, 0, 0, 1, 1, 0.2f);
    const std::string line = "Play movie with path: " + BundlePath() + "/Data/Raw/clip, backgroundColor: rgba(0, 0, 1, 1), startTime: 0.2, aspectFit: 1";
    EXPECT_TRUE(LogCapture::Contains(line.c_str()));
    ASSERT_TRUE(MovieShows());
    Advance(0.1);
    // The Done button of the full-screen controls.
    Tap({48, 28});
    Advance(0.05);
    EXPECT_FALSE(MovieShows());
}

TEST_F(Movies, TheBackgroundPausesTheMovieAndTimesTheForeground)
{
    BNEventAnalyticsInit("token");
    InstallIntro("intro.mp4");
    BrixReachKitPlayIntroMovie("intro");
    std::shared_ptr<OverlayMoviePlayer> movie = BrixReachKit::sharedInstance().moviePlayer;
    ASSERT_TRUE(movie);
    ShellNotificationCenter::Default().Post(kShellApplicationDidBecomeActiveNotification, nullptr);
    Advance(0.3);
    ShellNotificationCenter::Default().Post(kShellApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_EQ(kMoviePlaybackPaused, movie->playbackState());
    const double stopped = movie->currentPlaybackTime();
    Advance(2);
    EXPECT_EQ(stopped, movie->currentPlaybackTime());
    ShellNotificationCenter::Default().Post(kShellApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(kMoviePlaybackPlaying, movie->playbackState());
    std::vector<nlohmann::json> events = AnalyticsLines("analytics-events.jsonl");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("App Closed", events[0]["event"]);
    EXPECT_NEAR(0.3, events[0]["properties"]["$duration"].get<double>(), 1e-6);
}

}  // namespace movie_tests
