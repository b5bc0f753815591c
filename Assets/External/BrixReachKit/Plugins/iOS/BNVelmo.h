#pragma once
// The library's only door into the engine: messages to game objects, and the
// engine's pause and audio output.
#include <string>

class BNVelmo
{
public:
    // Queued on the engine's message queue (copied); delivered on the main
    // thread in a later frame.
    static void sendMessageToGameObject(const std::string& objectName, const std::string& method, const std::string& message);
    static void pause();
    static void resume();
    static bool isPaused();
    static void activateAudio();
    static void deactivateAudio();
};

// The game object every message of the library is sent to.
extern const char* const kBrixReachKitGameObject;
