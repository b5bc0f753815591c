#pragma once
// Loads an image from a URL ("file://" from the disk; http and https
// through Platform/HTTP) and hands it to a completion on the main thread,
// with an error text when it could not be fetched or is no PNG image. The
// image is made for the screen's scale (a 2x screen shows its pixels at
// half the size in points).
#include <functional>
#include <memory>
#include <string>

#include "Platform/Overlay/OverlayImage.h"

class OverlayButton;

typedef std::function<void(std::shared_ptr<OverlayImage> image, const std::string& error)> WebImageCompletion;

void WebImageLoad(const std::string& url, WebImageCompletion completion);
// The image becomes the button's image once it has arrived (as the
// platform's image-download client does), then the completion runs.
void WebImageLoadIntoButton(const std::shared_ptr<OverlayButton>& button, const std::string& url, WebImageCompletion completion);
