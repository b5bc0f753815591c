/*
 * Fetches an image and hands its result to a completion through the main thread. WebImageLoad()
 * reads a file at once or starts an HTTP transfer whose callbacks gather bytes in an ImageFetch;
 * both paths end in Deliver(), which makes the image or passes on the error. A running transfer is
 * owned by the Running() list, and its wrapped completion takes it off again after the caller's
 * completion has run.
 */
#include "Platform/WebView/WebImageLoader.h"

#include <fstream>
#include <iterator>

#include "Platform/HTTP/HttpConnection.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayControls.h"
#include "Platform/WebView/WebView.h"

namespace
{
Http::TransferQueue& Queue()
{
    // Made once and not deleted, so no destructor runs at exit while a transfer may still use the
    // queue.
    static Http::TransferQueue* queue = new Http::TransferQueue("WebImages", 4);
    return *queue;
}

void Deliver(const std::vector<uint8_t>& bytes, const std::string& error, const WebImageCompletion& completion)
{
    // The task holds copies, so it does not depend on the fetch, which the completion may release
    // while it runs.
    OverlayApplication::Shared().performOnMainThread([bytes, error, completion] {
        if (!error.empty())
        {
            completion(nullptr, error);
            return;
        }
        std::shared_ptr<OverlayImage> image = OverlayImage::FromPNGData(bytes, OverlayApplication::Shared().screenScale());
        if (!image)
            completion(nullptr, "the data are not a PNG image");
        else
            completion(image, "");
    });
}

// One transfer, kept in the running list until its result reaches the main
// thread (its connection is then destroyed there, after its callbacks).
struct ImageFetch : Http::Delegate
{
    std::vector<uint8_t> bytes;
    int32_t status = 0;
    WebImageCompletion completion;
    std::unique_ptr<Http::Connection> connection;

    // Each ending (failure, redirect, finish) comes through here; an empty error means the bytes
    // should be an image.
    void Done(const std::string& error) { Deliver(bytes, error, completion); }
    void OnResponse(const Http::Response& response) override { status = response.status; }
    void OnData(const uint8_t* data, size_t length) override { bytes.insert(bytes.end(), data, data + length); }
    void OnBodySent(uint64_t, uint64_t, uint64_t) override {}
    ChallengeAnswer OnChallenge(int) override { return kCancelChallenge; }
    // A redirect is not followed: it ends the fetch with an error naming the new location.
    void OnRedirect(const Http::Response&, const std::string& location) override { Done("redirected to " + location); }
    size_t ReadBody(uint8_t*, size_t, bool& finished) override
    {
        finished = true;
        return 0;
    }
    void OnFailed(int32_t code) override { Done(WebViewErrorDescription(code) + " (" + std::to_string(code) + ")"); }
    // An error page also arrives as bytes, so the status is checked first: 404 gives an error
    // text, while 200 goes on to the PNG decoder.
    void OnFinished() override { Done(status >= 400 ? "the server answered with status " + std::to_string(status) : ""); }
};

std::vector<std::shared_ptr<ImageFetch>>& Running()
{
    static std::vector<std::shared_ptr<ImageFetch>> running;
    return running;
}
} // namespace

void WebImageLoad(const std::string& url, WebImageCompletion completion)
{
    if (url.compare(0, 7, "file://") == 0)
    {
        std::ifstream in(url.substr(7), std::ios::binary);
        if (!in)
        {
            Deliver({}, "the file " + url.substr(7) + " cannot be read", completion);
            return;
        }
        Deliver(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "", completion);
        return;
    }
    Http::URLParts parts;
    if ((url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) || !Http::SplitURL(url, parts))
    {
        Deliver({}, "the URL " + url + " is not supported", completion);
        return;
    }
    auto fetch = std::make_shared<ImageFetch>();
    fetch->completion = std::move(completion);
    Http::Request request;
    request.url = url;
    fetch->connection.reset(new Http::Connection(Queue(), request, *fetch));
    // Kept until its result is delivered; the connection is stopped on the
    // main thread, after its callbacks.
    Running().push_back(fetch);
    // The completion is stored in the fetch itself, so a strong pointer in it would form a cycle
    // and the fetch would not be freed.
    std::weak_ptr<ImageFetch> weak = fetch;
    fetch->completion = [weak, inner = fetch->completion](std::shared_ptr<OverlayImage> image, const std::string& error) {
        inner(image, error);
        auto& running = Running();
        for (auto it = running.begin(); it != running.end(); ++it)
            if (*it == weak.lock())
            {
                running.erase(it);
                break;
            }
    };
    fetch->connection->Start();
}

void WebImageLoadIntoButton(const std::shared_ptr<OverlayButton>& button, const std::string& url, WebImageCompletion completion)
{
    std::weak_ptr<OverlayView> weak = button;
    WebImageLoad(url, [weak, completion](std::shared_ptr<OverlayImage> image, const std::string& error) {
        // A failed load leaves the button's present image, and a button already gone is skipped;
        // the completion, which may be empty here, still runs.
        if (auto target = std::static_pointer_cast<OverlayButton>(weak.lock()))
            if (image)
                target->setImage(image);
        if (completion)
            completion(image, error);
    });
}
