#pragma once
// The fixture of the library's tests: a bundle folder of its own (with an
// Info.plist and a "BrixReachKit.bundle"), analytics files and user defaults
// in a temporary folder, an overlay screen with one window whose root
// controller stands for the shell's, the log captured, and the engine's
// message queue read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

struct QueuedMessage
{
    std::string object, method, argument;
    bool operator==(const QueuedMessage& o) const { return object == o.object && method == o.method && argument == o.argument; }
};
std::ostream& operator<<(std::ostream& out, const QueuedMessage& message);

class ReachKitTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The messages queued for game objects since the last call (taken off the queue).
    std::vector<QueuedMessage> TakeMessages();
    // Moves the overlay's clock on, in steps of at most 1/60 s.
    void Advance(double seconds);
    // The JSON lines of an analytics file.
    std::vector<nlohmann::json> AnalyticsLines(const char* fileName) const;
    // The events of the product-analytics file by name, in order.
    std::vector<std::string> TrackedEvents() const;
    void WriteBundleFile(const std::string& relativePath, const std::string& text) const;
    void WriteInfoPlist(const std::string& dictionaryBody) const;
    std::string BundlePath() const { return m_Folder.path() + "/bundle"; }
    const TempFolder& folder() const { return m_Folder; }
    OverlayWindow& window() { return *m_Window; }
    OverlayViewController& root() { return *m_Root; }
    // The screen rendered by the overlay (RGBA of one pixel, straight alpha).
    void RenderedPixel(int x, int y, uint8_t rgba[4]);

private:
    TempFolder m_Folder{"reachkit"};
    std::shared_ptr<OverlayWindow> m_Window;
    std::shared_ptr<OverlayViewController> m_Root;
    LogCapture::Scope* m_Capture = nullptr;
    std::string m_SavedConfigHome;
};

// The library's controller and the gate flag are process-wide: the page and
// tile tests take their state down after each test.
class ReachKitControllerTest : public ReachKitTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the overlay's clock until the condition holds (at most 'seconds'
    // of overlay time, and of real time for work of other threads).
    bool AdvanceUntil(const std::function<bool()>& condition, double seconds = 10);
    // A page file in the test's bundle, as a "file://" URL.
    std::string PageURL(const std::string& name);
};

// The first preferred language, as the page URL carries it.
std::string BNDeviceInfoLanguageString();
