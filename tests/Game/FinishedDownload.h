#pragma once
// A feed download that has finished without an error, answering the text:
// for driving the promotion feed's reply handling in process.
#include <string>

namespace Game
{
class FeedDownload;
}

// Registers its class on first use (needs StartGameRuntime first).
Game::FeedDownload* NewFinishedDownload(const std::string& text);
