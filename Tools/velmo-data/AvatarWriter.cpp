/*
 * Reads the JSON description of an avatar into an AvatarDescription and has
 * BuildAvatarFromDescription build the Avatar from it. The readers share one pattern: unknown keys
 * are refused, absent optional keys keep the defaults of the description structs, and a failure
 * returns false with a message that tells where it happened. The avatar itself is handed on only
 * after the whole description has been read, so an error in the reading leaves it untouched.
 */
#include "Tools/velmo-data/AvatarWriter.h"

#include <initializer_list>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"

using json = nlohmann::ordered_json;

namespace
{
namespace avatar_writer_local
{
// Called before the fields are read, so that a misspelt key is reported and does not end up as a
// default value.
bool OnlyKeys(const json& j, std::initializer_list<const char*> keys, const std::string& where, std::string& error)
{
    if (!j.is_object())
    {
        error = where + " must be an object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
    {
        bool known = false;
        for (const char* k : keys)
            known = known || it.key() == k;
        if (!known)
        {
            error = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    }
    return true;
}

// An absent key succeeds and leaves out at its default. The type check is left to the JSON
// library: its conversion throws on a type it cannot convert, and the catch turns that into an
// ordinary error.
template<class T>
bool Get(const json& j, const char* key, T& out, const std::string& where, std::string& error)
{
    auto it = j.find(key);
    if (it == j.end())
        return true;
    try
    {
        out = it->get<T>();
    }
    catch (const json::exception&)
    {
        error = where + ": \"" + key + "\" has the wrong type";
        return false;
    }
    return true;
}
} // namespace avatar_writer_local

// The length comes from the field that is passed in, so changing the size of an array in the
// description structs also changes how many numbers the JSON must list. A failure partway can
// leave some elements written, which is harmless only because callers give up on the description.
template<int N>
bool GetFloats(const json& j, const char* key, float (&out)[N], const std::string& where, std::string& error)
{
    auto it = j.find(key);
    if (it == j.end())
        return true;
    if (!it->is_array() || it->size() != N)
    {
        error = where + ": \"" + key + "\" must be a list of " + std::to_string(N) + " numbers";
        return false;
    }
    for (int i = 0; i < N; ++i)
    {
        if (!(*it)[i].is_number())
        {
            error = where + ": \"" + key + "\" must be a list of numbers";
            return false;
        }
        out[i] = (*it)[i].get<float>();
    }
    return true;
}

bool ReadAxes(const json& j, AvatarAxesDescription& a, const std::string& where, std::string& error)
{
    // Either rotation is enough to mark the frame as given; the other one then keeps its default.
    // This can run before the key check because contains gives false for a value that is not an
    // object.
    a.hasFrame = j.contains("preQ") || j.contains("postQ");
    return avatar_writer_local::OnlyKeys(j, {"preQ", "postQ", "sign", "min", "max", "length", "type"}, where, error) && GetFloats(j, "preQ", a.preQ, where, error) &&
           GetFloats(j, "postQ", a.postQ, where, error) && GetFloats(j, "sign", a.sign, where, error) &&
           GetFloats(j, "min", a.minDegrees, where, error) && GetFloats(j, "max", a.maxDegrees, where, error) &&
           avatar_writer_local::Get(j, "length", a.length, where, error) && avatar_writer_local::Get(j, "type", a.type, where, error);
}

// Reads the human part; only "bones" is required. Bone names and node paths are taken as they
// stand and are not compared with the node list here.
bool ReadHuman(const json& j, AvatarDescription& d, std::string& error)
{
    const std::string where = "\"human\"";
    if (!avatar_writer_local::OnlyKeys(j, {"bones", "axes", "scale", "armTwist", "foreArmTwist", "upperLegTwist", "legTwist", "armStretch", "legStretch", "feetSpacing",
                      "hasTDoF"},
                  where, error) ||
        !avatar_writer_local::Get(j, "scale", d.scale, where, error) || !avatar_writer_local::Get(j, "armTwist", d.armTwist, where, error) ||
        !avatar_writer_local::Get(j, "foreArmTwist", d.foreArmTwist, where, error) || !avatar_writer_local::Get(j, "upperLegTwist", d.upperLegTwist, where, error) ||
        !avatar_writer_local::Get(j, "legTwist", d.legTwist, where, error) || !avatar_writer_local::Get(j, "armStretch", d.armStretch, where, error) ||
        !avatar_writer_local::Get(j, "legStretch", d.legStretch, where, error) || !avatar_writer_local::Get(j, "feetSpacing", d.feetSpacing, where, error) ||
        !avatar_writer_local::Get(j, "hasTDoF", d.hasTDoF, where, error))
        return false;
    auto bones = j.find("bones");
    // At least one bone is demanded, so a described human is never passed on without bones.
    if (bones == j.end() || !bones->is_object() || bones->empty())
    {
        error = where + ": \"bones\" must map human bone names to node paths";
        return false;
    }
    for (auto it = bones->begin(); it != bones->end(); ++it)
    {
        if (!it->is_string())
        {
            error = where + ": the bone \"" + it.key() + "\" must name a node path";
            return false;
        }
        d.bones[it.key()] = it->get<std::string>();
    }
    if (auto axes = j.find("axes"); axes != j.end())
    {
        if (!axes->is_object())
        {
            error = where + ": \"axes\" must map bone names to axes";
            return false;
        }
        // Indexing the map creates the bone's entry with defaults, and ReadAxes fills it in place.
        // An empty object therefore still leaves an entry for that bone.
        for (auto it = axes->begin(); it != axes->end(); ++it)
            if (!ReadAxes(*it, d.axes[it.key()], where + ": axes \"" + it.key() + "\"", error))
                return false;
    }
    return true;
}
} // namespace

bool WriteAvatarFromDescription(Object& object, const json& source, std::string& error)
{
    Avatar* avatar = dynamic_pptr_cast<Avatar>(&object);
    if (!avatar)
    {
        error = "\"avatar\" describes an Avatar object";
        return false;
    }
    if (!avatar_writer_local::OnlyKeys(source, {"nodes", "human", "rootMotionBone"}, "\"avatar\"", error))
        return false;
    AvatarDescription d;
    if (!avatar_writer_local::Get(source, "rootMotionBone", d.rootMotionBone, "\"avatar\"", error))
        return false;
    auto nodes = source.find("nodes");
    // The list must be there, but an empty one passes this check and goes on to the builder.
    if (nodes == source.end() || !nodes->is_array())
    {
        error = "\"avatar\": \"nodes\" must list the rig's nodes";
        return false;
    }
    for (size_t i = 0; i < nodes->size(); ++i)
    {
        const json& n = (*nodes)[i];
        const std::string where = "\"avatar\": nodes[" + std::to_string(i) + "]";
        AvatarNodeDescription node;
        if (!avatar_writer_local::OnlyKeys(n, {"path", "t", "q", "s"}, where, error) || !avatar_writer_local::Get(n, "path", node.path, where, error) || !GetFloats(n, "t", node.t, where, error) ||
            !GetFloats(n, "q", node.q, where, error) || !GetFloats(n, "s", node.s, where, error))
            return false;
        // Nodes keep the order of the description.
        d.nodes.push_back(node);
    }
    // Without "human" the human fields of the description stay at their defaults.
    if (auto human = source.find("human"); human != source.end() && !ReadHuman(*human, d, error))
        return false;
    return BuildAvatarFromDescription(d, *avatar, error);
}
