#include "Tools/velmo-data/MuscleClipWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/MuscleClipBuilder.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

using json = nlohmann::ordered_json;

namespace
{
namespace muscle_clip_writer_local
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
} // namespace muscle_clip_writer_local

bool ReadCurves(const json& list, MuscleClipDescription& d, std::string& error)
{
    if (!list.is_array())
        return error = "muscleClip: \"curves\" must be a list", false;
    for (const json& c : list)
    {
        MuscleClipCurveDescription curve;
        if (!c.is_object())
            return error = "muscleClip: each curve is an object", false;
        auto channel = c.find("channel");
        auto keys = c.find("keys");
        auto type = c.find("type");
        auto attribute = c.find("attribute");
        auto path = c.find("path");
        const bool isChannel = channel != c.end() && channel->is_string() && c.size() == 2;
        const bool isComponent = channel == c.end() && type != c.end() && type->is_string() && attribute != c.end() && attribute->is_string() &&
                                 (path == c.end() || path->is_string()) && c.size() == (path == c.end() ? 3u : 4u);
        if ((!isChannel && !isComponent) || keys == c.end() || !keys->is_array())
            return error = "muscleClip: each curve has a \"channel\" name, or a \"type\", an \"attribute\" and an optional \"path\", and a list "
                           "of \"keys\"",
                   false;
        if (isChannel)
            curve.channel = channel->get<std::string>();
        else
        {
            curve.attribute = attribute->get<std::string>();
            curve.path = path == c.end() ? std::string() : path->get<std::string>();
            curve.type = FindTypeByName(type->get<std::string>().c_str());
            if (!curve.type)
                return error = "muscleClip: unknown class \"" + type->get<std::string>() + "\"", false;
        }
        const std::string name = isChannel ? curve.channel : curve.attribute;
        for (const json& k : *keys)
        {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
                return error = "muscleClip: the keys of \"" + name + "\" must be [time, value] pairs", false;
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
        if (!muscle_clip_writer_local::Get(source, f.key, *f.value, error))
            return false;
    for (const Number& n : numbers)
        if (!muscle_clip_writer_local::Get(source, n.key, *n.value, error))
            return false;
    if (auto curves = source.find("curves"); curves != source.end() && !ReadCurves(*curves, d, error))
        return false;
    return BuildMuscleClip(d, *clip, error);
}
