#pragma once
// The data tool's audio clip writer: puts a clip's encoded bytes into the
// output file's resource file and sets the clip's resource window, format,
// length and load settings through the class's own setters:
//
//   "audio": {"file": "tone.wav"}               a WAV, Ogg Vorbis or MP3 file
//            {"sine": {"hz": 440, "seconds": 1, a tone made here as 16-bit
//                      "amplitude": 0.5,         PCM WAV (rate 48000 and one
//                      "rate": 48000,            channel unless given)
//                      "channels": 1,        "fade" seconds fade the
//                      "fade": 0}}           tone in and out (one-shots)
//            "loadType": 0 | 1 | 2               decompress on load, compressed
//                                                in memory, streaming
//            "preload": true  "background": false
//
// The format is read from the bytes by the audio kit's decoders; bytes the
// kit cannot open are refused.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tools/velmo-data/ToneWav.h"

class Object;

struct AudioClipWriteContext
{
    std::string descriptionFolder;
    std::string resourceFileName;
    std::vector<uint8_t>* resourceBytes = nullptr;
};

bool IsAudioClipObject(const Object& object);
bool WriteAudioClipFromDescription(Object& object, const nlohmann::ordered_json& source, const AudioClipWriteContext& context,
                                   std::string& error);
