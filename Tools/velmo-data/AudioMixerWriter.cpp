/*
 * Compiles the JSON description of an audio mixer into an AudioMixerConstant and links the mixer's
 * group and snapshot objects to it. One MixerCompiler serves one mixer: it declares the snapshots,
 * adds the groups with their effects, then resolves what refers to them by name, such as sends,
 * snapshot values and exposed names. Entries are joined by index, and maps from name or path to
 * index carry them from the early steps to the later ones. The first step to fail ends the compile
 * with a message in error. The constant reaches the mixer only after validation, but the objects
 * are changed along the way.
 */
#include "Tools/velmo-data/AudioMixerWriter.h"

#include <map>
#include <memory>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Runtime/Containers/DynamicArray.h"

using json = nlohmann::ordered_json;

namespace
{
// One row of the effect table: the name used in descriptions, the type stored in the constant and
// the parameters with their defaults.
struct EffectKind
{
    const char* name;
    int32_t type;
    bool wet;                            // has a wet level (a send: its send level)
    std::vector<std::pair<const char*, float>> parameters; // in the effect's parameter order
};

// The order of a row's parameters is part of the compiled data: AddEffect pushes parameterIndices
// in this order, whatever order the description uses. The table is static, so the pointers
// FindKind returns stay valid.
const std::vector<EffectKind>& EffectKinds()
{
    static const std::vector<EffectKind> kinds = {
        {"lowpass", 1, true, {{"cutoff", 5000.0f}, {"resonance", 1.0f}}},
        {"send", kMixerEffectSend, true, {}},
        {"receive", kMixerEffectReceive, false, {}},
        {"duck", kMixerEffectDuckVolume, false,
         {{"threshold", -10.0f}, {"ratio", 2.0f}, {"attack", 0.1f}, {"release", 0.3f}, {"makeup", 0.0f}, {"knee", 10.0f},
          {"sidechainMix", 1.0f}}},
        {"fader", kMixerEffectEmbeddedFader, false, {}},
    };
    return kinds;
}

const EffectKind* FindKind(const std::string& name)
{
    for (const EffectKind& k : EffectKinds())
        if (name == k.name)
            return &k;
    return nullptr;
}

// The position in this list is the number stored in the snapshot, so "linear" gives 0 and
// "squared" gives 2; reordering the names would change the compiled data. The loop bound has to
// match the length of the list. An unknown name gives -1.
int TransitionType(const std::string& name)
{
    static const char* names[] = {"linear", "smoothstep", "squared", "squareroot", "brickwallstart", "brickwallend"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Refuses a key outside the list, so a misspelt optional key is an error instead of a silently
// used default. It also refuses values that are not objects, which lets callers look up keys
// afterwards.
bool CheckKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where, std::string& error)
{
    if (!object.is_object())
    {
        error = where + " must be an object";
        return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool known = false;
        for (const char* k : keys)
            known = known || it.key() == k;
        if (!known)
        {
            error = "unknown key \"" + it.key() + "\" in " + where;
            return false;
        }
    }
    return true;
}

// An absent optional key succeeds and leaves out as it was, while an empty string is an error even
// for an optional key. Callers that start with an empty string can therefore read "still empty" as
// "not given".
bool Text(const json& object, const char* key, std::string& out, const std::string& where, std::string& error, bool required = true)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        if (required)
            error = where + " needs \"" + key + "\"";
        return !required;
    }
    if (!it->is_string() || it->get<std::string>().empty())
    {
        error = "\"" + std::string(key) + "\" of " + where + " must be a name";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// An absent key succeeds and leaves out alone, so the caller sets the default before the call.
// Flag works the same way.
bool Float(const json& object, const char* key, float& out, const std::string& where, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_number())
    {
        error = "\"" + std::string(key) + "\" of " + where + " must be a number";
        return false;
    }
    out = it->get<float>();
    return true;
}

bool Flag(const json& object, const char* key, bool& out, const std::string& where, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_boolean())
    {
        error = "\"" + std::string(key) + "\" of " + where + " must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

// Builds the constant while it keeps the names of groups, effects and
// parameters for the snapshot and exposed entries.
class MixerCompiler
{
public:
    // The resolver is kept by reference and has to outlive the compiler. The seed comes from the
    // mixer's name, so the name must be final before this runs.
    MixerCompiler(const std::string& mixerName, const MixerObjectResolver& resolve) : m_Resolve(resolve)
    {
        m_Seed = MixerNameHash(mixerName.c_str());
    }

    // Runs the steps in an order they depend on. The compiler's members only grow, so an instance
    // is good for one call. A failure can leave group and snapshot objects already renamed and
    // tied to the mixer, though the mixer has not been given the new constant.
    bool Compile(const json& source, AudioMixer& mixer, std::string& error)
    {
        if (!CheckKeys(source, {"groups", "snapshots", "start", "exposed", "output"}, "\"mixer\"", error))
            return false;
        auto snapshots = source.find("snapshots");
        auto groups = source.find("groups");
        if (snapshots == source.end() || !snapshots->is_array() || snapshots->empty())
        {
            error = "\"mixer\" needs a list of one or more \"snapshots\"";
            return false;
        }
        if (groups == source.end() || !groups->is_array() || groups->empty())
        {
            error = "\"mixer\" needs a list of one or more \"groups\", the master first";
            return false;
        }
        // Snapshots come before groups because Parameter appends each new value to every declared
        // snapshot and takes the index from the first one. The check above for a non-empty list is
        // what makes snapshots[0] exist.
        if (!DeclareSnapshots(*snapshots, mixer, error))
            return false;
        dynamic_array<AudioMixerGroup*> groupObjects(kMemTempAlloc);
        for (size_t i = 0; i < groups->size(); ++i)
            if (!AddGroup((*groups)[i], i, mixer, groupObjects, error))
                return false;
        // These wait until all groups are in, so a send can target an effect of a later group, and
        // snapshot values can name any parameter.
        if (!ResolveSends(error) || !FillSnapshots(*snapshots, error) || !Expose(source, error))
            return false;
        if (!TieGroups(groupObjects, mixer, error) || !Start(source, mixer, error) || !Output(source, mixer, error))
            return false;
        core::string reason;
        if (!ValidateAudioMixerConstant(m_Constant, &reason))
        {
            error = "the mixer breaks a rule of the engine: " + std::string(reason.c_str());
            return false;
        }
        // The mixer gets its own copy, since m_Constant goes away with the compiler.
        mixer.SetConstant(std::make_unique<AudioMixerConstant>(m_Constant));
        return true;
    }

private:
    // Builds a repeatable GUID from the mixer's name, the kind (1 group, 2 effect, 3 snapshot) and
    // the position in the list. The second group gets the parts seed, 1, 2 and the mixed seed.
    // Moving an entry in its list gives it another GUID.
    GUID MakeGUID(uint32_t kind, size_t index) const { return GUID(m_Seed, kind, uint32_t(index + 1), m_Seed ^ 0x9E3779B9u); }

    // Adds one parameter to all snapshots with the same starting value, which keeps their value
    // lists equally long and lets one index serve them all. With a plain "Master" followed by
    // "Music" with a lowpass, Master takes 0 and 1 for volume and pitch, Music takes 2 and 3, and
    // the lowpass takes 4 for wet, 5 for cutoff and 6 for resonance.
    uint32_t Parameter(const std::string& path, float value)
    {
        const uint32_t index = uint32_t(m_Constant.snapshots[0].values.size());
        for (SnapshotConstant& s : m_Constant.snapshots)
            s.values.push_back(value);
        m_Parameters[path] = index;
        return index;
    }

    // Creates the snapshots without values; AddGroup fills in the defaults and FillSnapshots the
    // differences. The position in the description's list is also the index in the constant and in
    // m_SnapshotObjects, which FillSnapshots and Start rely on.
    bool DeclareSnapshots(const json& list, AudioMixer& mixer, std::string& error)
    {
        dynamic_array<PPtr<AudioMixerSnapshot>> objects(kMemTempAlloc);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const json& entry = list[i];
            const std::string where = "snapshots[" + std::to_string(i) + "]";
            std::string name;
            if (!CheckKeys(entry, {"name", "object", "values", "transitions"}, where, error) || !Text(entry, "name", name, where, error))
                return false;
            if (m_Snapshots.count(name))
            {
                error = "two snapshots are named \"" + name + "\"";
                return false;
            }
            m_Snapshots[name] = i;
            SnapshotConstant s;
            s.nameHash = MixerNameHash(name.c_str());
            m_Constant.snapshots.push_back(s);
            m_Constant.snapshotGUIDs.push_back(MixerGUID{MakeGUID(3, i)});
            // The extra one copies the terminating zero, which separates the names in the buffer:
            // "Open" and "Muffled" take 5 + 8 = 13 bytes.
            m_Constant.snapshotNameBuffer.insert(m_Constant.snapshotNameBuffer.end(), name.c_str(), name.c_str() + name.size() + 1);
            auto object = entry.find("object");
            if (object == entry.end())
            {
                error = where + " needs \"object\", its AudioMixerSnapshot";
                return false;
            }
            AudioMixerSnapshot* snapshot = dynamic_pptr_cast<AudioMixerSnapshot>(m_Resolve(*object, error));
            if (!snapshot)
            {
                // A message from the resolver is kept, as it tells more than this one; the text
                // here is for an object that was found but has another type.
                if (error.empty())
                    error = "\"object\" of " + where + " is not an AudioMixerSnapshot";
                return false;
            }
            snapshot->SetName(name.c_str());
            snapshot->SetAudioMixer(&mixer);
            // The same kind and index as in snapshotGUIDs above, so the object and its entry in
            // the constant carry the same ID. Groups are matched in the same way.
            snapshot->SetSnapshotID(MakeGUID(3, i));
            objects.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
            m_SnapshotObjects.push_back(snapshot);
        }
        mixer.SetSnapshots(objects);
        return true;
    }

    // Adds one group to the constant, ties its object to the mixer and then adds its effects. Each
    // success appends one entry to both the constant's groups and objects, so one index fits both,
    // as TieGroups needs.
    bool AddGroup(const json& entry, size_t index, AudioMixer& mixer, dynamic_array<AudioMixerGroup*>& objects, std::string& error)
    {
        const std::string where = "groups[" + std::to_string(index) + "]";
        std::string name, parent;
        if (!CheckKeys(entry, {"name", "parent", "object", "volume", "pitch", "mute", "solo", "bypassEffects", "effects"}, where,
                       error) ||
            !Text(entry, "name", name, where, error) || !Text(entry, "parent", parent, where, error, false))
            return false;
        // The '/' separates the parts of a parameter path such as "Music/volume", so a group name
        // must not hold one. Names are unique because parents and paths are looked up by them.
        if (m_Groups.count(name) || name.find('/') != std::string::npos)
        {
            error = "the group name \"" + name + "\" is used twice or holds a '/'";
            return false;
        }
        GroupConstant g;
        if (index == 0)
        {
            if (!parent.empty())
            {
                error = "the first group is the master and has no parent";
                return false;
            }
        }
        else
        {
            // The group's own name is not in m_Groups yet, so it cannot be its own parent. A
            // parent's index is thus always lower than its child's, and the tree has no cycles.
            // For "Music" under "Master" the parent index is 0 and m_Children[0] gains 1.
            auto p = m_Groups.find(parent);
            if (parent.empty() || p == m_Groups.end())
            {
                error = where + ": \"parent\" must name a group listed before it";
                return false;
            }
            g.parentConstantIndex = int32_t(p->second);
            m_Children[p->second].push_back(index);
        }
        float volume = 0.0f, pitch = 1.0f;
        if (!Float(entry, "volume", volume, where, error) || !Float(entry, "pitch", pitch, where, error) ||
            !Flag(entry, "mute", g.mute, where, error) || !Flag(entry, "solo", g.solo, where, error) ||
            !Flag(entry, "bypassEffects", g.bypassEffects, where, error))
            return false;
        // Volume and pitch of the group entry become the starting values in every snapshot, 0 and
        // 1 when not given. The order of these calls settles the parameter indices.
        g.volumeIndex = Parameter(name + "/volume", volume);
        g.pitchIndex = Parameter(name + "/pitch", pitch);
        m_Groups[name] = index;
        m_Constant.groups.push_back(g);
        m_Constant.groupGUIDs.push_back(MixerGUID{MakeGUID(1, index)});
        m_Constant.groupNameBuffer.insert(m_Constant.groupNameBuffer.end(), name.c_str(), name.c_str() + name.size() + 1);

        auto object = entry.find("object");
        if (object == entry.end())
        {
            error = where + " needs \"object\", its AudioMixerGroup";
            return false;
        }
        AudioMixerGroup* group = dynamic_pptr_cast<AudioMixerGroup>(m_Resolve(*object, error));
        if (!group)
        {
            if (error.empty())
                error = "\"object\" of " + where + " is not an AudioMixerGroup";
            return false;
        }
        group->SetName(name.c_str());
        group->SetAudioMixer(&mixer);
        group->SetGroupID(MakeGUID(1, index));
        objects.push_back(group);

        if (auto effects = entry.find("effects"); effects != entry.end())
        {
            if (!effects->is_array())
            {
                error = "\"effects\" of " + where + " must be a list";
                return false;
            }
            // Each group starts a new chain. AddEffect stores this as the effect's predecessor and
            // then sets it to the new effect's index, so the effects are linked in the order
            // listed.
            uint32_t previous = kMixerNoIndex;
            for (size_t e = 0; e < effects->size(); ++e)
                if (!AddEffect((*effects)[e], name, index, previous, where + ".effects[" + std::to_string(e) + "]", error))
                    return false;
        }
        return true;
    }

    // Adds one effect with its parameters and links it behind previous, which is updated only on
    // success. A send's target is only noted here, since the effect it names may not exist yet.
    bool AddEffect(const json& entry, const std::string& group, size_t groupIndex, uint32_t& previous, const std::string& where,
                   std::string& error)
    {
        std::string type, name, target;
        if (!CheckKeys(entry, {"type", "name", "wet", "parameters", "target", "bypass"}, where, error) ||
            !Text(entry, "type", type, where, error) || !Text(entry, "name", name, where, error, false) ||
            !Text(entry, "target", target, where, error, false))
            return false;
        const EffectKind* kind = FindKind(type);
        if (!kind)
        {
            error = where + ": no effect type \"" + type + "\"";
            return false;
        }
        // An unnamed effect goes by its type, so a second "lowpass" in the same group needs a
        // "name" to pass the duplicate check below.
        if (name.empty())
            name = type;
        const std::string path = group + "/" + name;
        if (m_Effects.count(path))
        {
            error = where + ": the group has two effects named \"" + name + "\"";
            return false;
        }
        // Both sides must agree: a send without a target and another effect with one are refused
        // alike.
        if ((kind->type == kMixerEffectSend) != !target.empty())
        {
            error = where + ": a send, and only a send, names its \"target\"";
            return false;
        }
        EffectConstant e;
        e.type = kind->type;
        e.groupConstantIndex = uint32_t(groupIndex);
        e.prevEffectIndex = previous;
        if (!Flag(entry, "bypass", e.bypass, where, error))
            return false;
        if (kind->wet)
        {
            float wet = 0.0f;
            if (!Float(entry, "wet", wet, where, error))
                return false;
            e.wetMixLevelIndex = Parameter(path + "/wet", wet);
        }
        else if (entry.contains("wet"))
        {
            error = where + ": a " + type + " has no wet level";
            return false;
        }
        // A named object, so that the reference below has something that lives as long as the
        // function when no parameters are given.
        const json empty = json::object();
        const json& given = entry.contains("parameters") ? entry["parameters"] : empty;
        if (!given.is_object())
        {
            error = "\"parameters\" of " + where + " must be an object";
            return false;
        }
        // All given keys are checked first, because the loop that adds the parameters walks the
        // table and would pass over an unknown key.
        for (auto it = given.begin(); it != given.end(); ++it)
        {
            bool known = false;
            for (const auto& p : kind->parameters)
                known = known || it.key() == p.first;
            if (!known || !it->is_number())
            {
                error = where + ": a " + type + " has no number parameter \"" + it.key() + "\"";
                return false;
            }
        }
        // Walks the table's order and fills gaps with its defaults: a duck given only a ratio of 4
        // gets -10 for threshold, 4 for ratio, 0.1 for attack and so on.
        for (const auto& p : kind->parameters)
            e.parameterIndices.push_back(Parameter(path + "/" + p.first, given.contains(p.first) ? given[p.first].get<float>() : p.second));
        // Counts one buffer for each effect that can be the target of a send; ResolveSends accepts
        // the same two kinds.
        if (kind->type == kMixerEffectDuckVolume || kind->type == kMixerEffectReceive)
            ++m_Constant.numSideChainBuffers;
        // Effects are numbered across the whole mixer, not per group. The index is taken before
        // the push and has to match the entry appended below.
        const uint32_t index = uint32_t(m_Constant.effects.size());
        if (!target.empty())
            m_Sends.push_back({index, target, where});
        m_Effects[path] = index;
        m_Constant.effects.push_back(e);
        m_Constant.effectGUIDs.push_back(MixerGUID{MakeGUID(2, index)});
        previous = index;
        return true;
    }

    // Turns target paths into effect indices once all effects are known. A path that is not found
    // is given type 0 and goes through the same test as a target of the wrong kind.
    bool ResolveSends(std::string& error)
    {
        for (const Send& send : m_Sends)
        {
            auto it = m_Effects.find(send.target);
            const int32_t type = it == m_Effects.end() ? 0 : m_Constant.effects[it->second].type;
            if (type != kMixerEffectReceive && type != kMixerEffectDuckVolume)
            {
                error = send.where + ": the target \"" + send.target + "\" is no receive or duck of this mixer";
                return false;
            }
            m_Constant.effects[send.effect].sendTargetEffectIndex = it->second;
        }
        return true;
    }

    bool FindParameter(const std::string& path, uint32_t& index, const std::string& where, std::string& error) const
    {
        auto it = m_Parameters.find(path);
        if (it == m_Parameters.end())
        {
            error = where + ": no parameter \"" + path + "\"";
            return false;
        }
        index = it->second;
        return true;
    }

    // Overwrites single values in the snapshot at the same position in the list. With
    // "Music/volume" at -3 in its group and -9 under "Muffled", the value at index 2 becomes -9 in
    // "Muffled" and stays -3 in "Open".
    bool FillSnapshots(const json& list, std::string& error)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const json& entry = list[i];
            const std::string where = "snapshots[" + std::to_string(i) + "]";
            SnapshotConstant& s = m_Constant.snapshots[i];
            if (auto values = entry.find("values"); values != entry.end())
            {
                if (!values->is_object())
                {
                    error = "\"values\" of " + where + " must be an object";
                    return false;
                }
                for (auto it = values->begin(); it != values->end(); ++it)
                {
                    uint32_t p = 0;
                    if (!FindParameter(it.key(), p, where, error))
                        return false;
                    if (!it->is_number())
                    {
                        error = where + ": the value of \"" + it.key() + "\" must be a number";
                        return false;
                    }
                    s.values[p] = it->get<float>();
                }
            }
            if (auto transitions = entry.find("transitions"); transitions != entry.end())
            {
                if (!transitions->is_object())
                {
                    error = "\"transitions\" of " + where + " must be an object";
                    return false;
                }
                for (auto it = transitions->begin(); it != transitions->end(); ++it)
                {
                    uint32_t p = 0;
                    if (!FindParameter(it.key(), p, where, error))
                        return false;
                    const int type = it->is_string() ? TransitionType(it->get<std::string>()) : -1;
                    if (type < 0)
                    {
                        error = where + ": \"" + it.key() + "\" names no transition type";
                        return false;
                    }
                    // The two lists run in parallel, one entry each per listed parameter.
                    // Parameters without a transition get no entry.
                    s.transitionIndices.push_back(p);
                    s.transitionTypes.push_back(uint32_t(type));
                }
            }
        }
        return true;
    }

    // Stores the hash of each exposed name beside the parameter's index, in two parallel lists.
    // "MusicCutoff" for "Music/lowpass/cutoff" stores the index 5 in the example at Parameter.
    bool Expose(const json& source, std::string& error)
    {
        auto exposed = source.find("exposed");
        if (exposed == source.end())
            return true;
        if (!exposed->is_object())
        {
            error = "\"exposed\" must map names to parameters";
            return false;
        }
        for (auto it = exposed->begin(); it != exposed->end(); ++it)
        {
            uint32_t p = 0;
            if (!it->is_string() || !FindParameter(it->get<std::string>(), p, "\"exposed\"", error))
            {
                // FindParameter has already written a message for an unknown path; this one covers
                // a value that is not a string.
                if (error.empty())
                    error = "\"exposed\": \"" + it.key() + "\" must name a parameter";
                return false;
            }
            m_Constant.exposedParameterNames.push_back(MixerNameHash(it.key().c_str()));
            m_Constant.exposedParameterIndices.push_back(p);
        }
        return true;
    }

    // Gives each group object its direct children in the order they were listed. It needs all
    // objects to be present, as children come after their parents.
    bool TieGroups(const dynamic_array<AudioMixerGroup*>& objects, AudioMixer& mixer, std::string&)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            dynamic_array<PPtr<AudioMixerGroup>> children(kMemTempAlloc);
            // For a group without children the lookup adds an empty list, so the group is given an
            // empty child list.
            for (size_t child : m_Children[i])
                children.push_back(PPtr<AudioMixerGroup>(objects[child]->GetInstanceID()));
            objects[i]->SetChildren(children);
        }
        mixer.SetMasterGroup(objects[0]);
        return true;
    }

    // Without "start" the index stays 0 and the first snapshot is used.
    bool Start(const json& source, AudioMixer& mixer, std::string& error)
    {
        std::string start;
        if (!Text(source, "start", start, "\"mixer\"", error, false))
            return false;
        size_t index = 0;
        if (!start.empty())
        {
            auto it = m_Snapshots.find(start);
            if (it == m_Snapshots.end())
            {
                error = "\"start\" names no snapshot of the mixer";
                return false;
            }
            index = it->second;
        }
        mixer.SetStartSnapshot(m_SnapshotObjects[index]);
        return true;
    }

    // Without "output" the mixer's output group is left as it is.
    bool Output(const json& source, AudioMixer& mixer, std::string& error)
    {
        auto output = source.find("output");
        if (output == source.end())
            return true;
        AudioMixerGroup* group = dynamic_pptr_cast<AudioMixerGroup>(m_Resolve(*output, error));
        if (!group)
        {
            if (error.empty())
                error = "\"output\" is not an AudioMixerGroup";
            return false;
        }
        mixer.SetOutputGroup(group);
        return true;
    }

    // A send waiting for its target. The effect is held by index because the effects vector can
    // move its entries as it grows; where is kept for the error message.
    struct Send
    {
        uint32_t effect;
        std::string target;
        std::string where;
    };

    const MixerObjectResolver& m_Resolve;
    uint32_t m_Seed = 0;
    AudioMixerConstant m_Constant;
    std::map<std::string, size_t> m_Groups;
    // From a group's index to the indices of its direct children.
    std::map<size_t, std::vector<size_t>> m_Children;
    std::map<std::string, uint32_t> m_Effects;
    // From the full path to the index into every snapshot's values.
    std::map<std::string, uint32_t> m_Parameters;
    std::map<std::string, size_t> m_Snapshots;
    std::vector<AudioMixerSnapshot*> m_SnapshotObjects;
    std::vector<Send> m_Sends;
};
} // namespace

bool IsAudioMixerObject(const Object& object)
{
    return dynamic_cast<const AudioMixer*>(&object) != nullptr;
}

// Does nothing for other objects, and keeps a constant that the mixer already has.
void HoldEmptyMixerConstant(Object& object)
{
    if (AudioMixer* mixer = dynamic_cast<AudioMixer*>(&object); mixer && !mixer->GetConstant())
        mixer->SetConstant(std::make_unique<AudioMixerConstant>());
}

bool WriteAudioMixerFromDescription(Object& object, const json& source, const MixerObjectResolver& resolve, std::string& error)
{
    AudioMixer* mixer = dynamic_cast<AudioMixer*>(&object);
    if (!mixer)
    {
        error = "\"mixer\" describes an AudioMixer object";
        return false;
    }
    MixerCompiler compiler(mixer->GetName(), resolve);
    return compiler.Compile(source, *mixer, error);
}
