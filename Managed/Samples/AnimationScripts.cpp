/*
 * Two behaviours play animations on a schedule of frames and log what happens, so that a run can
 * be followed from its log. In each, Start records the current frame and looks up the animation
 * component on the same object, and Update compares the frames passed since then with the
 * serialized frame numbers. Start therefore has to run before Update. Missing components are
 * tolerated: the scheduled steps are skipped and the log says so at the start. The registration at
 * the end ties the C++ members to the names the runtime looks up.
 */
#include "Managed/Samples/AnimationScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
// A null managed string gives an empty one, so log lines can be built without checking first. The
// text is copied before the temporary UTF-8 string goes away.
std::string Text(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : ""; }

template<class T>
T* Sibling(VelmoEngine::Component* self)
{
    // The binding's class is null until T has been registered with the runtime; the lookup then
    // gives null, just as for a missing component.
    XentraClass* klass = XentraClassBinding<T>::klass;
    return klass ? static_cast<T*>(self->GetComponent(xentra_class_get_type_object(klass))) : nullptr;
}

void Log(VelmoEngine::Object* context, const std::string& text) { VelmoEngine::Debug::Log(text.c_str(), context); }

const char* const kStateNames[] = {"Idle", "Walk", "Rest", "Wave"};

// A hash can't be turned back into a name, so each known name is hashed and compared. A state
// missing from kStateNames is logged as "none", so a new state in the controller needs an entry
// there.
std::string StateName(int32_t hash)
{
    for (const char* name : kStateNames)
        if (VelmoEngine::Animator::StringToHash(xentra_string_new(name)) == hash)
            return name;
    return "none";
}

int32_t Hash(const char* name) { return VelmoEngine::Animator::StringToHash(xentra_string_new(name)); }
} // namespace

void ClipCycler::Start()
{
    m_StartFrame = VelmoEngine::Time::get_frameCount();
    m_Animation = Sibling<VelmoEngine::Animation>(this);
    // Started here, so that the clip's time counts from this frame too.
    if (m_Animation)
        m_Animation->PlayDefault();
    Log(this, std::string("ClipCycler: ") + (m_Animation && m_Animation->get_isPlaying() ? "playing" : "no animation playing"));
}

void ClipCycler::Update()
{
    // Frame 0 is the frame Start ran in. The test is for equality, so the fade is started in one
    // frame only, and a negative crossFadeFrame turns it off.
    const int32_t frame = VelmoEngine::Time::get_frameCount() - m_StartFrame;
    if (frame != crossFadeFrame || !m_Animation)
        return;
    // The cross-fade has to come first: the third clip is queued behind whatever is playing, which
    // should by then include the second.
    m_Animation->CrossFadeLength(secondClip, fadeLength);
    VelmoEngine::AnimationState* queued = m_Animation->PlayQueuedName(thirdClip);
    Log(this, "ClipCycler: cross-fading to " + Text(secondClip) + " at frame " + std::to_string(frame) + ", queued " +
                  (queued ? Text(queued->get_name()) : std::string("nothing")));
}

// Reached by name from an animation event, so the registered name and the single string parameter
// must match the event in the clip. The count runs on across clips and starts at 1.
void ClipCycler::OnCycle(XentraString* clip)
{
    ++m_Cycles;
    Log(this, "ClipCycler: " + Text(clip) + " event " + std::to_string(m_Cycles) + " at frame " +
                  std::to_string(VelmoEngine::Time::get_frameCount() - m_StartFrame));
}

void CharacterDriver::Start()
{
    m_StartFrame = VelmoEngine::Time::get_frameCount();
    m_Animator = Sibling<VelmoEngine::Animator>(this);
    Log(this, std::string("CharacterDriver: ") + (m_Animator && m_Animator->get_hasBoundPlayables() ? "animator ready" : "no animator"));
}

void CharacterDriver::Update()
{
    if (!m_Animator)
        return;
    const int32_t frame = VelmoEngine::Time::get_frameCount() - m_StartFrame;
    if (frame == walkFrame)
    {
        m_Animator->SetFloatID(Hash("Speed"), walkSpeed);
        m_Animator->SetBoolString(xentra_string_new("Walking"), true);
        Log(this, "CharacterDriver: walking at frame " + std::to_string(frame));
    }
    // The loop doesn't stop at a match: a frame listed twice sets the trigger and logs twice. The
    // list needs no order.
    for (int32_t i = 0; i < waveFrames.Count(); ++i)
        if (waveFrames.At(i) == frame)
        {
            m_Animator->SetTriggerID(Hash("Wave"));
            Log(this, "CharacterDriver: wave at frame " + std::to_string(frame));
        }
    if (frame == stopFrame)
    {
        // Only the bool is cleared; "Speed" keeps the value given at walkFrame.
        m_Animator->SetBoolID(Hash("Walking"), false);
        // Root motion carried the figure this far from where it stood.
        char where[96] = "";
        if (VelmoEngine::Transform* t = VelmoEngine::Transform::Of(this))
        {
            const VelmoEngine::Vector3 p = t->get_position();
            std::snprintf(where, sizeof(where), ", at (%.2f, %.2f, %.2f)", p.x, p.y, p.z);
        }
        Log(this, "CharacterDriver: stopping at frame " + std::to_string(frame) + where);
    }
    const int32_t layers = m_Animator->get_layerCount();
    // m_States has room for two layers, so further layers of the controller are not followed.
    // Raise the array size and this limit together.
    for (int32_t layer = 0; layer < layers && layer < 2; ++layer)
    {
        const int32_t state = m_Animator->GetCurrentAnimatorStateInfo(layer).get_nameID();
        // Logging only on a change keeps a state that lasts many frames to one line. The entries
        // start at 0, so the first state seen is logged as coming from "none".
        if (state == m_States[layer])
            continue;
        Log(this, "CharacterDriver: layer " + std::to_string(layer) + " " + StateName(m_States[layer]) + " -> " + StateName(state) +
                      " at frame " + std::to_string(frame));
        // Stored after the log line, which still needs the previous state.
        m_States[layer] = state;
    }
}

void RegisterAnimationScripts(XentraImage* image)
{
    // The strings are the names by which the runtime finds the members, so renaming a C++ member
    // must leave them alone. OnCycle is listed along with Start and Update because the animation
    // event looks it up.
    XentraClassBuilder<ClipCycler, VelmoEngine::MonoBehaviour>(image, "", "ClipCycler")
        .Field("crossFadeFrame", &ClipCycler::crossFadeFrame)
        .Field("secondClip", &ClipCycler::secondClip)
        .Field("thirdClip", &ClipCycler::thirdClip)
        .Field("fadeLength", &ClipCycler::fadeLength)
        .Field("m_Animation", &ClipCycler::m_Animation, kXentraFieldPrivate)
        .Field("m_StartFrame", &ClipCycler::m_StartFrame, kXentraFieldPrivate)
        .Field("m_Cycles", &ClipCycler::m_Cycles, kXentraFieldPrivate)
        .Method("Start", &ClipCycler::Start)
        .Method("Update", &ClipCycler::Update)
        .Method("OnCycle", &ClipCycler::OnCycle);
    XentraClassBuilder<CharacterDriver, VelmoEngine::MonoBehaviour>(image, "", "CharacterDriver")
        .Field("walkFrame", &CharacterDriver::walkFrame)
        .Field("walkSpeed", &CharacterDriver::walkSpeed)
        .Field("waveFrames", &CharacterDriver::waveFrames)
        .Field("stopFrame", &CharacterDriver::stopFrame)
        .Field("m_Animator", &CharacterDriver::m_Animator, kXentraFieldPrivate)
        .Field("m_StartFrame", &CharacterDriver::m_StartFrame, kXentraFieldPrivate)
        .Method("Start", &CharacterDriver::Start)
        .Method("Update", &CharacterDriver::Update);
}
} // namespace Samples
