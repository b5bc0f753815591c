#include "Tools/velmo-data/MuscleClipWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/MuscleClipBuilder.h"

using json = nlohmann::ordered_json;

namespace
{
template<class T>
bool Get(const json& j, const char* key, T& out, std::string& error)
{
    auto it = j.find(key);
    if (it == j.end())
        return true;
    try
    {
        out = it->get<T>();
        return true;
    }
    catch (const json::exception&)
    {
        error = std::string("muscleClip: \"") + key + "\" has the wrong type";
        return false;
    }
}

bool ReadCurves(const json& list, MuscleClipDescription& d, std::string& error)
{
    if (!list.is_array())
        return error = "muscleClip: \"curves\" must be a list", false;
    for (const json& c : list)
    {
        MuscleClipCurveDescription curve;
        auto channel = c.find("channel");
        auto keys = c.find("keys");
        if (!c.is_object() || c.size() != 2 || channel == c.end() || !channel->is_string() || keys == c.end() || !keys->is_array())
            return error = "muscleClip: each curve has a \"channel\" name and a list of \"keys\"", false;
        curve.channel = channel->get<std::string>();
        for (const json& k : *keys)
        {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
                return error = "muscleClip: the keys of \"" + curve.channel + "\" must be [time, value] pairs", false;
            curve.keys.emplace_back(k[0].get<float>(), k[1].get<float>());
        }
        d.curves.push_back(std::move(curve));
    }
    return true;
}
} // namespace

bool WriteMuscleClipFromDescription(Object& object, const json& source, std::string& error)
{
    AnimationClip* clip = dynamic_pptr_cast<AnimationClip>(&object);
    if (!clip)
        return error = "\"muscleClip\" belongs to an AnimationClip", false;
    if (!source.is_object())
        return error = "muscleClip must be an object", false;
    MuscleClipDescription d;
    struct Flag { const char* key; bool* value; };
    struct Number { const char* key; float* value; };
    const Flag flags[] = {{"loopTime", &d.loopTime}, {"loopBlend", &d.loopBlend}, {"loopBlendOrientation", &d.loopBlendOrientation},
                          {"loopBlendPositionY", &d.loopBlendPositionY}, {"loopBlendPositionXZ", &d.loopBlendPositionXZ},
                          {"keepOriginalOrientation", &d.keepOriginalOrientation}, {"keepOriginalPositionY", &d.keepOriginalPositionY},
                          {"keepOriginalPositionXZ", &d.keepOriginalPositionXZ}, {"heightFromFeet", &d.heightFromFeet}, {"mirror", &d.mirror}};
    const Number numbers[] = {{"start", &d.startTime}, {"stop", &d.stopTime}, {"sampleRate", &d.sampleRate}, {"level", &d.level},
                              {"cycleOffset", &d.cycleOffset}, {"orientationOffsetY", &d.orientationOffsetY}};
    for (auto it = source.begin(); it != source.end(); ++it)
    {
        bool known = it.key() == "curves";
        for (const Flag& f : flags)
            known = known || it.key() == f.key;
        for (const Number& n : numbers)
            known = known || it.key() == n.key;
        if (!known)
            return error = "muscleClip: unknown key \"" + it.key() + "\"", false;
    }
    for (const Flag& f : flags)
        if (!Get(source, f.key, *f.value, error))
            return false;
    for (const Number& n : numbers)
        if (!Get(source, n.key, *n.value, error))
            return false;
    if (auto curves = source.find("curves"); curves != source.end() && !ReadCurves(*curves, d, error))
        return false;
    return BuildMuscleClip(d, *clip, error);
}
