/*
 * Turns the "controller" JSON into an AnimatorControllerDescription and has
 * BuildAnimatorController fill the object from it. The readers follow the nesting of the JSON: the
 * top function reads parameters, layers and state machines, a machine reads its states and
 * transitions, a state its motion and transitions, a transition its conditions. Each reader first
 * refuses unknown keys, then overwrites just the fields that are present, so the description's own
 * defaults stand for the rest. `where` grows on the way down, and a false result travels back up
 * unchanged. The controller is not touched until the whole description has been read.
 */
#include "Tools/velmo-data/AnimatorControllerWriter.h"

#include <initializer_list>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"

using json = nlohmann::ordered_json;

namespace
{
// Each reader answers false with the reason in `error`.
namespace animator_controller_writer_local
{
// Readers call this before anything else: it also makes sure that j is an object, which the key
// lookups after it depend on. Refusing unknown keys turns a misspelt optional key into an error,
// where it would otherwise silently leave the default in place.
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

// A missing key counts as success and leaves `out` as it was, so callers set the default
// beforehand. A value that cannot be converted, null included, makes the library throw, and that
// becomes the error text. Numbers convert between numeric types: 1.9 read into an int gives 1.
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
} // namespace animator_controller_writer_local

// Null has two meanings, told apart by `ok`: a missing key leaves `ok` alone, a value that is no
// array sets it to false with the error. Callers therefore have to look at `ok` after their loop.
// The pointer refers into j and is valid only while j lives unchanged.
const json* List(const json& j, const char* key, const std::string& where, std::string& error, bool& ok)
{
    auto it = j.find(key);
    if (it == j.end())
        return nullptr;
    if (!it->is_array())
    {
        error = where + ": \"" + key + "\" must be a list";
        ok = false;
        return nullptr;
    }
    return &*it;
}

bool ReadParameter(const json& j, AnimatorParameterDescription& p, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"name", "type", "default"}, where, error) || !animator_controller_writer_local::Get(j, "name", p.name, where, error))
        return false;
    // A parameter without "type" is a float.
    std::string type = "float";
    if (!animator_controller_writer_local::Get(j, "type", type, where, error))
        return false;
    if (type == "float") p.type = 1;
    else if (type == "int") p.type = 3;
    else if (type == "bool") p.type = 4;
    else if (type == "trigger") p.type = 9;
    else
    {
        error = where + ": the type \"" + type + "\" is not float, int, bool or trigger";
        return false;
    }
    // The kind of JSON value picks the field, and the parameter's type matters only for whole
    // numbers. A default of 3 goes to defaultInt for an "int" parameter and to defaultFloat as 3.0
    // for a "float" one. The integer test has to come before is_number, which is true for integers
    // as well.
    if (j.contains("default"))
    {
        const json& d = j["default"];
        if (d.is_boolean()) p.defaultBool = d.get<bool>();
        else if (d.is_number_integer() && p.type == 3) p.defaultInt = d.get<int>();
        else if (d.is_number()) p.defaultFloat = d.get<float>();
        else
        {
            error = where + ": \"default\" must be a number or a boolean";
            return false;
        }
    }
    return true;
}

bool ReadCondition(const json& j, AnimatorConditionDescription& c, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"mode", "parameter", "threshold"}, where, error) || !animator_controller_writer_local::Get(j, "parameter", c.parameter, where, error) ||
        !animator_controller_writer_local::Get(j, "threshold", c.threshold, where, error))
        return false;
    // A condition without "mode" is an "if", stored as 1.
    std::string mode = "if";
    if (!animator_controller_writer_local::Get(j, "mode", mode, where, error))
        return false;
    // The order of this list is the encoding: the stored mode is the index plus one, so "if" gives
    // 1, "less" 4 and "notEqual" 7. Moving a name would change the written data, and a new name
    // needs the loop's limit raised too.
    const char* names[] = {"if", "ifNot", "greater", "less", "exitTime", "equals", "notEqual"};
    for (int i = 0; i < 7; ++i)
        if (mode == names[i])
        {
            c.mode = i + 1;
            return true;
        }
    error = where + ": unknown condition mode \"" + mode + "\"";
    return false;
}

// Used for a state's transitions and for a machine's any-state transitions, so both take the same
// keys and defaults.
bool ReadTransition(const json& j, AnimatorTransitionDescription& t, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"name", "destination", "destinationSelector", "duration", "offset", "exitTime", "hasExitTime", "fixedDuration",
                      "interruptionSource", "orderedInterruption", "canTransitionToSelf", "conditions"},
                  where, error))
        return false;
    // The && chain stops at the first failure, so the error keeps the text of the first bad key.
    bool ok = animator_controller_writer_local::Get(j, "name", t.name, where, error) && animator_controller_writer_local::Get(j, "destination", t.destination, where, error) &&
              animator_controller_writer_local::Get(j, "destinationSelector", t.destinationSelector, where, error) && animator_controller_writer_local::Get(j, "duration", t.duration, where, error) &&
              animator_controller_writer_local::Get(j, "offset", t.offset, where, error) && animator_controller_writer_local::Get(j, "exitTime", t.exitTime, where, error) &&
              animator_controller_writer_local::Get(j, "hasExitTime", t.hasExitTime, where, error) && animator_controller_writer_local::Get(j, "fixedDuration", t.hasFixedDuration, where, error) &&
              animator_controller_writer_local::Get(j, "interruptionSource", t.interruptionSource, where, error) &&
              animator_controller_writer_local::Get(j, "orderedInterruption", t.orderedInterruption, where, error) &&
              animator_controller_writer_local::Get(j, "canTransitionToSelf", t.canTransitionToSelf, where, error);
    if (!ok)
        return false;
    if (const json* list = List(j, "conditions", where, error, ok))
        for (size_t i = 0; i < list->size(); ++i)
        {
            // The element is added first and filled in place. The reference from back() stays good
            // because ReadCondition does not add to this list.
            t.conditions.emplace_back();
            // The path names the exact spot in an error, for example
            // "stateMachines[0].states[2].transitions[1].conditions[0]".
            if (!ReadCondition((*list)[i], t.conditions.back(), where + ".conditions[" + std::to_string(i) + "]", error))
                return false;
        }
    // Not simply true: when "conditions" is present but no list, the loop is skipped and only `ok`
    // tells of the failure.
    return ok;
}

// A motion and its children, flattened with the root first.
bool ReadMotion(const json& j, AnimatorMotionDescription& motion, const std::string& where, std::string& error, int depth = 0)
{
    // The root has depth 0, so 33 levels are accepted and a child at depth 33 is refused. This
    // bounds the recursion for any input.
    if (depth > 32)
    {
        error = where + ": blend trees nest too deep";
        return false;
    }
    if (!animator_controller_writer_local::OnlyKeys(j, {"clip", "duration", "cycleOffset", "mirror", "blend", "parameter", "parameterY", "children", "thresholds", "positions",
                      "directParameters", "normalized"},
                  where, error))
        return false;
    // The slot is taken before the children are read, which puts the root at index 0 and each
    // parent ahead of its children.
    const size_t self = motion.nodes.size();
    motion.nodes.emplace_back();
    // Filled as a local and copied into its slot at the end. A reference into motion.nodes would
    // dangle, since reading the children appends to that vector and may move its storage.
    AnimatorBlendNodeDescription node;
    bool ok = animator_controller_writer_local::Get(j, "clip", node.clip, where, error) && animator_controller_writer_local::Get(j, "duration", node.duration, where, error) &&
              animator_controller_writer_local::Get(j, "cycleOffset", node.cycleOffset, where, error) && animator_controller_writer_local::Get(j, "mirror", node.mirror, where, error) &&
              animator_controller_writer_local::Get(j, "parameter", node.parameter, where, error) && animator_controller_writer_local::Get(j, "parameterY", node.parameterY, where, error) &&
              animator_controller_writer_local::Get(j, "thresholds", node.thresholds, where, error) && animator_controller_writer_local::Get(j, "directParameters", node.directParameters, where, error) &&
              animator_controller_writer_local::Get(j, "normalized", node.normalizedBlendValues, where, error);
    if (!ok)
        return false;
    // Without "blend" the node keeps the description's default blendType. Otherwise the index in
    // the list is stored, from "1d" as 0 to "direct" as 4, with -1 marking a name that was not
    // found.
    if (j.contains("blend"))
    {
        std::string blend;
        if (!animator_controller_writer_local::Get(j, "blend", blend, where, error))
            return false;
        const char* names[] = {"1d", "simple", "freeform", "cartesian", "direct"};
        node.blendType = -1;
        for (int i = 0; i < 5; ++i)
            if (blend == names[i])
                node.blendType = i;
        if (node.blendType < 0)
        {
            error = where + ": unknown blend \"" + blend + "\"";
            return false;
        }
    }
    if (const json* positions = List(j, "positions", where, error, ok))
        for (const json& p : *positions)
        {
            // The size is tested before the elements, so p[0] and p[1] exist when they are looked
            // at.
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            {
                error = where + ": a position is a list of two numbers";
                return false;
            }
            node.positions.emplace_back(p[0].get<float>(), p[1].get<float>());
        }
    // Stops here when "positions" was no list, before the children can replace the error with one
    // of their own.
    if (!ok)
        return false;
    if (const json* children = List(j, "children", where, error, ok))
        for (size_t i = 0; i < children->size(); ++i)
        {
            // The current size is the slot the child is about to take, so it must be noted before
            // the recursive call. Take a root with two children, a tree of two clips and then a
            // single clip: the root is node 0, the tree 1, its clips 2 and 3, the last clip 4. The
            // root's children become {1, 4} and the tree's {2, 3}.
            node.children.push_back(static_cast<int>(motion.nodes.size()));
            if (!ReadMotion((*children)[i], motion, where + ".children[" + std::to_string(i) + "]", error, depth + 1))
                return false;
        }
    // Only now is the child list complete. Until this copy the slot holds a default node.
    motion.nodes[self] = node;
    return ok;
}

bool ReadState(const json& j, AnimatorStateDescription& s, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"name", "tag", "speed", "cycleOffset", "loop", "mirror", "writeDefaultValues", "speedParameter", "mirrorParameter",
                      "cycleOffsetParameter", "timeParameter", "motion", "transitions"},
                  where, error))
        return false;
    bool ok = animator_controller_writer_local::Get(j, "name", s.name, where, error) && animator_controller_writer_local::Get(j, "tag", s.tag, where, error) && animator_controller_writer_local::Get(j, "speed", s.speed, where, error) &&
              animator_controller_writer_local::Get(j, "cycleOffset", s.cycleOffset, where, error) && animator_controller_writer_local::Get(j, "loop", s.loop, where, error) &&
              animator_controller_writer_local::Get(j, "mirror", s.mirror, where, error) && animator_controller_writer_local::Get(j, "writeDefaultValues", s.writeDefaultValues, where, error) &&
              animator_controller_writer_local::Get(j, "speedParameter", s.speedParameter, where, error) && animator_controller_writer_local::Get(j, "mirrorParameter", s.mirrorParameter, where, error) &&
              animator_controller_writer_local::Get(j, "cycleOffsetParameter", s.cycleOffsetParameter, where, error) &&
              animator_controller_writer_local::Get(j, "timeParameter", s.timeParameter, where, error);
    if (!ok)
        return false;
    // A state has at most one motion here. motionSets gets a single entry either way: 0, the index
    // of the motion just added to s.motions, or -1 for a state without one.
    if (j.contains("motion"))
    {
        s.motions.emplace_back();
        if (!ReadMotion(j["motion"], s.motions.back(), where + ".motion", error))
            return false;
        s.motionSets = {0};
    }
    else
        s.motionSets = {-1};
    if (const json* list = List(j, "transitions", where, error, ok))
        for (size_t i = 0; i < list->size(); ++i)
        {
            s.transitions.emplace_back();
            if (!ReadTransition((*list)[i], s.transitions.back(), where + ".transitions[" + std::to_string(i) + "]", error))
                return false;
        }
    return ok;
}

// State names are only stored, not looked up, so "defaultState" or a transition may name a state
// that comes later in the list.
bool ReadStateMachine(const json& j, AnimatorStateMachineDescription& m, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"name", "defaultState", "states", "anyStateTransitions"}, where, error))
        return false;
    bool ok = animator_controller_writer_local::Get(j, "name", m.name, where, error) && animator_controller_writer_local::Get(j, "defaultState", m.defaultState, where, error);
    if (!ok)
        return false;
    if (const json* list = List(j, "states", where, error, ok))
        for (size_t i = 0; i < list->size(); ++i)
        {
            m.states.emplace_back();
            if (!ReadState((*list)[i], m.states.back(), where + ".states[" + std::to_string(i) + "]", error))
                return false;
        }
    if (const json* list = List(j, "anyStateTransitions", where, error, ok))
        for (size_t i = 0; i < list->size(); ++i)
        {
            m.anyStateTransitions.emplace_back();
            if (!ReadTransition((*list)[i], m.anyStateTransitions.back(), where + ".anyStateTransitions[" + std::to_string(i) + "]", error))
                return false;
        }
    return ok;
}

bool ReadLayer(const json& j, AnimatorLayerDescription& l, const std::string& where, std::string& error)
{
    if (!animator_controller_writer_local::OnlyKeys(j, {"name", "stateMachine", "defaultWeight", "blendingMode", "ikPass", "syncedLayerAffectsTiming", "skeletonMask", "bodyMask"}, where,
                  error))
        return false;
    // The mask is optional as a whole but not in part: a list of two or four words is refused.
    if (auto body = j.find("bodyMask"); body != j.end())
    {
        if (!body->is_array() || body->size() != 3)
        {
            error = where + ": \"bodyMask\" is a list of three 32-bit words";
            return false;
        }
        for (size_t w = 0; w < 3; ++w)
        {
            // is_number_unsigned refuses negative numbers and fractions. The limit is checked in
            // 64 bits before narrowing: 4294967295 passes, while 4294967296 is refused and would
            // otherwise be cut to 0.
            if (!(*body)[w].is_number_unsigned() || (*body)[w].get<uint64_t>() > 0xFFFFFFFFull)
            {
                error = where + ": \"bodyMask\" is a list of three 32-bit words";
                return false;
            }
            l.bodyMask[w] = (*body)[w].get<unsigned>();
        }
    }
    bool ok = animator_controller_writer_local::Get(j, "name", l.name, where, error) && animator_controller_writer_local::Get(j, "stateMachine", l.stateMachine, where, error) &&
              animator_controller_writer_local::Get(j, "defaultWeight", l.defaultWeight, where, error) && animator_controller_writer_local::Get(j, "blendingMode", l.blendingMode, where, error) &&
              animator_controller_writer_local::Get(j, "ikPass", l.ikPass, where, error) && animator_controller_writer_local::Get(j, "syncedLayerAffectsTiming", l.syncedLayerAffectsTiming, where, error);
    if (!ok)
        return false;
    if (const json* mask = List(j, "skeletonMask", where, error, ok))
        for (const json& e : *mask)
        {
            // Each entry is a pair such as ["Hips", 1.0]. The tests run from the outside in, so an
            // entry of the wrong shape gives an error, not an exception from get.
            if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_number())
            {
                error = where + ": a skeleton mask entry is [\"path\", weight]";
                return false;
            }
            l.skeletonMask.emplace_back(e[0].get<std::string>(), e[1].get<float>());
        }
    return ok;
}
} // namespace

bool IsAnimatorControllerObject(const Object& object)
{
    return dynamic_cast<const AnimatorController*>(&object) != nullptr;
}

bool WriteAnimatorControllerFromDescription(Object& object, const json& source, std::string& error)
{
    // Null for an object of another type, which is reported as an error of the description.
    AnimatorController* controller = dynamic_pptr_cast<AnimatorController>(&object);
    if (!controller)
    {
        error = "\"controller\" describes an AnimatorController object";
        return false;
    }
    if (!animator_controller_writer_local::OnlyKeys(source, {"parameters", "layers", "stateMachines", "multiThreaded"}, "\"controller\"", error))
        return false;
    // Starts from defaults, so nothing is taken over from the controller's present content.
    AnimatorControllerDescription d;
    bool ok = animator_controller_writer_local::Get(source, "multiThreaded", d.multiThreadedStateMachine, "\"controller\"", error);
    // `ok` carries a failure onward: the loops test it before each element, so reading ends at the
    // first bad one.
    if (const json* list = List(source, "parameters", "\"controller\"", error, ok))
        for (size_t i = 0; i < list->size() && ok; ++i)
        {
            d.parameters.emplace_back();
            ok = ReadParameter((*list)[i], d.parameters.back(), "parameters[" + std::to_string(i) + "]", error);
        }
    // List is not called once something has failed, because it could overwrite the earlier error
    // with its own.
    if (const json* list = ok ? List(source, "layers", "\"controller\"", error, ok) : nullptr)
        for (size_t i = 0; i < list->size() && ok; ++i)
        {
            d.layers.emplace_back();
            ok = ReadLayer((*list)[i], d.layers.back(), "layers[" + std::to_string(i) + "]", error);
        }
    if (const json* list = ok ? List(source, "stateMachines", "\"controller\"", error, ok) : nullptr)
        for (size_t i = 0; i < list->size() && ok; ++i)
        {
            d.stateMachines.emplace_back();
            ok = ReadStateMachine((*list)[i], d.stateMachines.back(), "stateMachines[" + std::to_string(i) + "]", error);
        }
    if (!ok)
        return false;
    // The first step that changes the controller. Errors found by the builder itself are passed on
    // as they are.
    if (!BuildAnimatorController(d, *controller, error))
        return false;
    controller->SetMultiThreadedStateMachine(d.multiThreadedStateMachine);
    return true;
}
