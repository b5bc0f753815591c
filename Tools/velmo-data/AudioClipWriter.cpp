/*
 * Gives an AudioClip its sound, either from an audio file or from a generated sine wave. Both
 * sources end as bytes of an audio file, which ProbeFormat opens to learn channels, sample rate
 * and length. The bytes are then appended unchanged to the resource buffer, and the clip gets the
 * window they occupy there along with the format. Each check comes before the first append, so a
 * refused description leaves clip and buffer as they were.
 */
#include "Tools/velmo-data/AudioClipWriter.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "Modules/Audio/Public/AudioClip.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Tools/velmo-data/ToneWav.h"

using json = nlohmann::ordered_json;

namespace
{
// The zeros matter: ProbeFormat takes a channel count or frequency that is still 0 as a failure.
struct Format
{
    int channels = 0, bits = 0, frequency = 0, type = 0;
    unsigned frames = 0;
};

// Opens the bytes with the kit's decoders (no output, nothing played).
bool ProbeFormat(const std::vector<uint8_t>& bytes, Format& format, std::string& error)
{
    AudioKit::System* system = nullptr;
    if (AudioKit::SystemCreate(&system) != AudioKit::kOK)
    {
        error = "the audio kit could not be started";
        return false;
    }
    system->SetOutput(AudioKit::kOutputNoSoundNRT);
    AudioKit::Result r = system->Init(1, 0, nullptr);
    AudioKit::Sound* sound = nullptr;
    if (r == AudioKit::kOK)
    {
        // Zeroed first, so fields not set here are 0. Raw memory has no end of its own, so the
        // length must be given.
        AudioKit::SoundOpenInfo info{};
        info.recordSize = sizeof(info);
        info.length = static_cast<unsigned>(bytes.size());
        r = system->CreateSound(reinterpret_cast<const char*>(bytes.data()),
                                AudioKit::kModeOpenMemory | AudioKit::kModeCreateCompressedSample, &info, &sound);
    }
    if (r == AudioKit::kOK)
    {
        float frequency = 0;
        int soundFormat = 0;
        sound->GetFormat(&format.type, &soundFormat, &format.channels, &format.bits);
        sound->GetDefaults(&frequency, nullptr, nullptr, nullptr);
        sound->GetLength(&format.frames, AudioKit::kTimeUnitPCM);
        // Rounded because the rate arrives as a float, and a plain cast would turn 44099.9 into
        // 44099.
        format.frequency = static_cast<int>(std::lround(frequency));
        sound->Release();
    }
    else
        error = std::string("the audio bytes cannot be opened: ") + AudioKit::ErrorText(r);
    system->Release();
    // A positive frequency is required because the caller divides the frame count by it.
    return r == AudioKit::kOK && format.channels > 0 && format.frequency > 0;
}

// An empty file counts as read, so the caller tests for empty bytes separately.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A missing key keeps the caller's default. Both limits are allowed values, and the negated
// comparison would refuse a NaN too.
bool Number(const json& object, const char* key, double& value, double low, double high, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_number() || !(it->get<double>() >= low && it->get<double>() <= high))
    {
        error = std::string("\"") + key + "\" must be a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = it->get<double>();
    return true;
}
} // namespace

bool IsAudioClipObject(const Object& object)
{
    return dynamic_cast<const AudioClip*>(&object) != nullptr;
}

bool WriteAudioClipFromDescription(Object& object, const json& source, const AudioClipWriteContext& context, std::string& error)
{
    AudioClip* clip = dynamic_cast<AudioClip*>(&object);
    if (!clip || !source.is_object())
    {
        error = "\"audio\" describes the sound of an AudioClip object";
        return false;
    }
    for (auto it = source.begin(); it != source.end(); ++it)
        if (it.key() != "file" && it.key() != "sine" && it.key() != "loadType" && it.key() != "preload" &&
            it.key() != "background")
        {
            error = "unknown key \"" + it.key() + "\" in \"audio\"";
            return false;
        }
    std::vector<uint8_t> bytes;
    int compression = kAudioCompressionPCM;
    auto file = source.find("file");
    auto sine = source.find("sine");
    // The two "is missing" tests are equal when both keys are there or neither is, so this one
    // comparison refuses both cases.
    if ((file == source.end()) == (sine == source.end()))
    {
        error = "\"audio\" takes either \"file\" or \"sine\"";
        return false;
    }
    if (file != source.end())
    {
        if (!file->is_string())
        {
            error = "\"file\" names an audio file beside the description";
            return false;
        }
        const std::string name = file->get<std::string>();
        const std::string path = context.descriptionFolder.empty() ? name : context.descriptionFolder + "/" + name;
        if (!ReadFile(path, bytes) || bytes.empty())
        {
            error = "the audio file \"" + name + "\" cannot be read";
            return false;
        }
        // Only the name picks the compression value: "song.ogg" gives 1, "song.mp3" gives 3, and
        // other endings stay at PCM. The name must be longer than the four characters cut off.
        const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (extension == ".ogg" || extension == ".OGG")
            compression = 1;
        else if (extension == ".mp3" || extension == ".MP3")
            compression = 3;
    }
    else
    {
        if (!sine->is_object())
        {
            error = "\"sine\" must be an object";
            return false;
        }
        // The order counts: "fade" is limited to half of "seconds", which must have been read by
        // then. With 0.2 seconds the fade may be at most 0.1. Rate and channels are read as
        // doubles and cut to whole numbers below.
        double hz = 440, seconds = 1, amplitude = 0.5, rate = 48000, channels = 1, fade = 0;
        if (!Number(*sine, "hz", hz, 1, 24000, error) || !Number(*sine, "seconds", seconds, 0.001, 600, error) ||
            !Number(*sine, "amplitude", amplitude, 0, 1, error) || !Number(*sine, "rate", rate, 8000, 192000, error) ||
            !Number(*sine, "channels", channels, 1, 8, error) || !Number(*sine, "fade", fade, 0, seconds / 2, error))
            return false;
        bytes = MakeSineWav(hz, seconds, amplitude, int(rate), int(channels), fade);
    }
    Format format;
    if (!ProbeFormat(bytes, format, error))
        return false;
    double loadType = 0;
    if (!Number(source, "loadType", loadType, 0, 2, error))
        return false;
    if (!context.resourceBytes)
    {
        error = "the clip's bytes have no resource file to go to";
        return false;
    }
    std::vector<uint8_t>& resource = *context.resourceBytes;
    // Starts each clip at a multiple of 16: a buffer of 37 bytes gets 11 zeros and the clip begins
    // at 48. A buffer already at a multiple gets none.
    while (resource.size() % 16 != 0)
        resource.push_back(0);
    StreamedResource window;
    window.m_Source = core::string(context.resourceFileName.c_str());
    // Taken after the padding and before the insert, so it is the position of the clip's first
    // byte.
    window.m_Offset = resource.size();
    window.m_Size = bytes.size();
    resource.insert(resource.end(), bytes.begin(), bytes.end());
    clip->SetResource(window);
    // A bit depth of 0 from the probe is stored as 16. The length is in seconds, 96000 frames at
    // 48000 giving 2.0, and the division is done in double so that it keeps the fraction.
    clip->SetFormat(format.channels, format.frequency, format.bits > 0 ? format.bits : 16,
                    float(double(format.frames) / format.frequency));
    clip->SetCompressionFormat(compression);
    clip->SetLoadType(int(loadType));
    // Applied only when present and a boolean. Otherwise the clip keeps the setting it already
    // has, and the same goes for "background".
    if (auto p = source.find("preload"); p != source.end() && p->is_boolean())
        clip->SetPreloadAudioData(p->get<bool>());
    if (auto b = source.find("background"); b != source.end() && b->is_boolean())
        clip->SetLoadInBackground(b->get<bool>());
    return true;
}
