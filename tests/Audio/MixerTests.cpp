// Mixers heard through the tapped output: group volumes, a low-pass, send
// and receive, snapshot transitions, exposed overrides, mute and solo,
// embedded faders, bypassed effects, suspending, and mixer data that breaks
// its rules.
#include "tests/Audio/AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace mixer_tests
{

using namespace audio_test;

namespace
{
// Share of a mono sample that each side gets when its source sits in the centre: the square root
// of one half, so the squares of both sides add up to one. A clip level of 0.25 is therefore
// expected in the tap as about 0.1768.
const float kCentre = 0.70710678f;
// One step of a 16-bit sample. Frame i of a Ramp clip is worth i + 1 of these steps, so an
// expected level also tells which clip frame must be heard there.
const float kStep = 1.0f / 32768.0f;
const char kNotInitialized[] = "Mixer is not initialized";

// A mixer constant put together group by group.
class ConstantBuilder
{
public:
    // The snapshots come first because parameters are stored as columns across them: both
    // Parameter overloads write into snapshots that already exist and read the new index from
    // snapshot 0, so at least one name is needed.
    explicit ConstantBuilder(std::initializer_list<const char*> snapshots)
    {
        for (const char* name : snapshots)
        {
            SnapshotConstant s;
            s.nameHash = MixerNameHash(name);
            c.snapshots.push_back(s);
            // The last word of the id is the count before the push, so snapshots get 0, 1, 2 and
            // so on and their ids differ.
            c.snapshotGUIDs.push_back(MixerGUID{GUID(9, 9, 9, uint32_t(c.snapshotGUIDs.size()))});
        }
    }
    // A parameter with one value per snapshot.
    uint32_t Parameter(std::initializer_list<float> values)
    {
        // The list must hold as many values as there are snapshots. More would index past the last
        // snapshot, and fewer would leave the snapshots with unequal value counts, which
        // ValidateAudioMixerConstant refuses.
        size_t i = 0;
        for (float v : values)
            c.snapshots[i++].values.push_back(v);
        // Snapshot 0 can speak for the others because each call adds one value to every snapshot.
        // The first parameter made gets index 0, the next 1.
        return uint32_t(c.snapshots[0].values.size() - 1);
    }
    // The same value in each snapshot, for parameters that a transition should leave alone.
    uint32_t Parameter(float value)
    {
        for (SnapshotConstant& s : c.snapshots)
            s.values.push_back(value);
        return uint32_t(c.snapshots[0].values.size() - 1);
    }
    // A parent of -1 marks the master, which has to be the first group. The volume is an index
    // from Parameter, and several groups may share one. The pitch gets a parameter of its own,
    // added after the caller's: with a fresh volume the first group has volume 0 and pitch 1, the
    // second volume 2 and pitch 3.
    int Group(const char* name, int parent, uint32_t volume)
    {
        GroupConstant g;
        g.parentConstantIndex = parent;
        g.volumeIndex = volume;
        g.pitchIndex = Parameter(1.0f);
        c.groups.push_back(g);
        c.groupGUIDs.push_back(MixerGUID{GUID(1, 2, 3, uint32_t(c.groups.size()))});
        // The + 1 copies the terminating zero too, since the names lie one after another in a
        // single buffer and the zero is what separates them.
        c.groupNameBuffer.insert(c.groupNameBuffer.end(), name, name + strlen(name) + 1);
        return int(c.groups.size() - 1);
    }
    // Returns the effect's index, which is what a Send stores as its target. A Send's target is
    // not a parameter here: callers write sendTargetEffectIndex into the constant afterwards, once
    // the receiving effect has its index.
    int Effect(int type, int group, uint32_t wet = kMixerNoIndex, std::initializer_list<uint32_t> parameters = {})
    {
        EffectConstant e;
        e.type = type;
        e.groupConstantIndex = uint32_t(group);
        e.wetMixLevelIndex = wet;
        for (uint32_t p : parameters)
            e.parameterIndices.push_back(p);
        c.effects.push_back(e);
        c.effectGUIDs.push_back(MixerGUID{GUID(5, 5, 5, uint32_t(c.effects.size()))});
        return int(c.effects.size() - 1);
    }
    // Names and indices are two parallel arrays matched by position, so both pushes belong
    // together. The name is kept only as its case-sensitive hash.
    void Expose(const char* name, uint32_t parameter)
    {
        c.exposedParameterNames.push_back(MixerNameHash(name));
        c.exposedParameterIndices.push_back(parameter);
    }
    AudioMixerConstant c;
};
} // namespace

// Turns a built constant into a live mixer and routes looping sources into its groups. A test
// usually builds a constant, calls Mixer, then Into with a Group, then Play, Frame and Render, and
// reads the levels from the tap. StartAudio comes first in each of them.
class AudioMixerTest : public AudioTest
{
public:
    // The counter gives each clip a file name of its own, so two clips in one test never share a
    // resource file. The length is in seconds: 4800 samples make 0.1.
    AudioClip* Clip(const std::vector<float>& samples)
    {
        std::vector<uint8_t> bytes = WavBytes(samples, 1, kRate);
        std::string path = WriteResource(("clip" + std::to_string(++m_Clips) + ".resource").c_str(), bytes, 0);
        return MakeClip(path, 0, bytes.size(), 1, kRate, float(samples.size()) / kRate);
    }
    // The snapshot names make the snapshot objects and may differ from those in the constant,
    // which is how a missing start snapshot is tested. At least one name is needed, because the
    // first becomes the start snapshot.
    AudioMixer* Mixer(const char* name, const AudioMixerConstant& constant, std::initializer_list<const char*> snapshots = {"Snapshot"})
    {
        AudioMixer* mixer = Produce<AudioMixer>();
        mixer->SetName(name);
        dynamic_array<PPtr<AudioMixerSnapshot>> list(kMemTempAlloc);
        for (const char* s : snapshots)
        {
            AudioMixerSnapshot* snapshot = Produce<AudioMixerSnapshot>();
            snapshot->SetName(s);
            snapshot->SetAudioMixer(mixer);
            list.push_back(PPtr<AudioMixerSnapshot>(snapshot->GetInstanceID()));
            m_Snapshots.push_back(snapshot);
        }
        mixer->SetSnapshots(list);
        // m_Snapshots also holds the snapshots of mixers made earlier in the test, so this mixer's
        // first one is found by counting back from the end. For a second mixer with one snapshot
        // that is index 2 - 1 = 1.
        mixer->SetStartSnapshot(m_Snapshots[m_Snapshots.size() - snapshots.size()]);
        // The mixer owns a copy, so a test can go on changing its builder and make another mixer
        // from it without touching this one.
        mixer->SetConstant(std::make_unique<AudioMixerConstant>(constant));
        // Called last, when the name, the snapshots and the constant are in place.
        mixer->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return mixer;
    }
    // Makes a group object that stands for one group of the constant by carrying the same id. The
    // index is the one ConstantBuilder::Group returned and is not checked. Calling it twice for
    // one index gives two objects with the same id.
    AudioMixerGroup* Group(AudioMixer* mixer, int index)
    {
        AudioMixerGroup* group = Produce<AudioMixerGroup>();
        group->SetAudioMixer(mixer);
        group->SetGroupID(mixer->GetConstant()->groupGUIDs[size_t(index)].value);
        return group;
    }
    // The loop keeps a clip sounding for as long as a test renders; a test that needs the clip to
    // end switches it off again. With a spatial blend of 0 the expected levels need only kCentre
    // and the mixer's gains.
    AudioSource* Into(AudioMixerGroup* group, AudioClip* clip)
    {
        AudioSource* source = MakeSource("Source", clip);
        source->SetSpatialBlend(0.0f);
        source->SetLoop(true);
        source->SetOutputAudioMixerGroup(group ? group->GetInstanceID() : 0);
        return source;
    }
    template<class T>
    T* Produce()
    {
        // The cast holds because the object asked for is of type T itself.
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Root mean square of the left side over the half-open range. The range must not be empty, or
    // the sum is divided by zero, and must end within the tapped frames, as Left does not check. A
    // sine of amplitude A gives A / sqrt(2).
    double Rms(size_t from, size_t to) const
    {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(Left(i)) * Left(i);
        return std::sqrt(sum / double(to - from));
    }

    // Snapshots of all mixers made in the test, in the order they were made, so index 1 is the
    // second snapshot of the first mixer when that one has two.
    std::vector<AudioMixerSnapshot*> m_Snapshots;
    int m_Clips = 0;
};

TEST(MixerRules, DecibelsTransitionsAndNames)
{
    // The expected gains are those of the mixer's own conversion, which is close to the exact
    // power of ten but not equal to it: at -20 dB an exact 0.1 would miss 0.10047 by more than the
    // tolerance. From -80 dB down the gain is 0, while -79.9 dB still gives a small one.
    const struct
    {
        float dB, gain;
    } gains[] = {{0, 1}, {-6, 0.50106f}, {-20, 0.10047f}, {-80, 0}, {-100, 0}, {-79.9f, 1.0139e-4f}};
    // The tolerance is a thousandth of the gain, plus a tiny fixed part so that an expected gain
    // of 0 has some room too.
    for (const auto& g : gains)
        EXPECT_NEAR(MixerDecibelsToGain(g.dB), g.gain, g.gain * 1e-3f + 1e-9f) << g.dB;
    // The power conversion has no cut-off at -80 dB: where the gain is already 0, it still returns
    // about 1e-8.
    EXPECT_NEAR(MixerDecibelsToPower(-80), 9.975e-9f, 1e-11f);
    FaderState fader;
    InitFaderState(fader, 48000);
    EXPECT_NEAR(fader.detectorCoefficient, 3.1975e-4f, 1e-7f);
    // The hashes are pinned as numbers because stored constants hold them in place of names:
    // another hash function would no longer find the snapshots and exposed parameters of existing
    // data. A capital letter makes a different name.
    EXPECT_EQ(MixerNameHash("Snapshot"), 0xd53b7763u);
    EXPECT_EQ(MixerNameHash("snapshot"), 0x2c4d1535u);

    // Halfway from 0 to 8 by each transition type.
    const float halfway[] = {4.0f, 4.0f, 2.0f, 8.0f * std::sqrt(0.5f), 8.0f, 0.0f, 0.0f};
    // The table is indexed by type. From 0 to 8 at one half, type 2 squares the fraction, 8 * 0.25
    // = 2, and type 3 takes its root, about 5.66. Type 4 is already at the target and type 5 still
    // at the start.
    for (int type = 0; type < 7; ++type)
        EXPECT_NEAR(EvaluateMixerTransition(type, 0.5f, 0.0f, 8.0f), halfway[type], 1e-5f) << type;
    // Types 0 to 5 land exactly on the target at the end, including type 5, which had not moved at
    // one half.
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(EvaluateMixerTransition(type, 1.0f, 0.0f, 8.0f), 8.0f) << type;
    // A type outside the table does not reach the target even at the end, but between two equal
    // values it still gives that value.
    EXPECT_EQ(EvaluateMixerTransition(9, 1.0f, 0.0f, 8.0f), 0.0f);
    EXPECT_EQ(EvaluateMixerTransition(9, 0.3f, 5.0f, 5.0f), 5.0f);

    ConstantBuilder b({"A"});
    // Plug-in effect types count from 1000 and pick a name by its place in the zero-separated
    // buffer: 1000 is "one" and 1002 "six". A type past the last name, or below 1000, has none and
    // gives null.
    b.c.pluginEffectNameBuffer = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 's', 'i', 'x', 0};
    EXPECT_STREQ(GetPluginEffectName(b.c, 1000), "one");
    EXPECT_STREQ(GetPluginEffectName(b.c, 1002), "six");
    EXPECT_EQ(GetPluginEffectName(b.c, 1003), nullptr);
    EXPECT_EQ(GetPluginEffectName(b.c, 0), nullptr);
}

namespace
{
// The bytes of a little-endian plain stream, put together by hand.
struct PlainBytes
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        // Low byte first, whatever the machine's own byte order: 0x01020304 is written as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float v)
    {
        uint32_t u;
        // Copies the bit pattern, so the stream holds the float itself and not a value converted
        // to an integer.
        memcpy(&u, &v, 4);
        U32(u);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void Guid(const GUID& g)
    {
        for (uint32_t w : g.data)
            U32(w);
    }
    // The stored length leaves out the padding. Padding is measured on the whole stream, which
    // works because whatever is written before a text ends on a multiple of 4. "Master" with its
    // zero takes 4 + 7 bytes and one of padding; an empty text takes its length alone.
    void Text(const char* s, size_t length)
    {
        U32(uint32_t(length));
        bytes.insert(bytes.end(), s, s + length);
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
};
} // namespace

// The stored constant: the plain stream byte for byte (a name buffer padded
// to 4, an empty one with no padding at all), the type tree's fields in
// order, and the same values read back through that tree.
TEST(MixerRules, TheConstantIsStoredInItsPlainLayoutAndReadBackThroughItsTree)
{
    AudioMixerConstant c;
    GroupConstant g;
    g.volumeIndex = 0;
    g.pitchIndex = 1;
    g.mute = true;
    g.bypassEffects = true;
    c.groups.push_back(g);
    c.groupGUIDs.push_back(MixerGUID{GUID(1, 2, 3, 4)});
    EffectConstant e;
    e.type = kMixerEffectSend;
    e.groupConstantIndex = 0;
    // Effect 0 is the only effect, so the send points at itself. Validation below accepts that.
    e.sendTargetEffectIndex = 0;
    e.wetMixLevelIndex = 1;
    e.bypass = true;
    e.parameterIndices = {0, 1};
    c.effects.push_back(e);
    c.effectGUIDs.push_back(MixerGUID{GUID(5, 6, 7, 8)});
    c.numSideChainBuffers = 1;
    SnapshotConstant s;
    s.nameHash = MixerNameHash("Snapshot");
    s.values = {-6.0f, 1.5f};
    s.transitionTypes = {2};
    s.transitionIndices = {0};
    c.snapshots.push_back(s);
    c.snapshotGUIDs.push_back(MixerGUID{GUID(9, 9, 9, 9)});
    // The snapshot name buffer is deliberately left out, so the stream has to show an empty buffer
    // between two filled ones.
    c.groupNameBuffer = {'M', 'a', 's', 't', 'e', 'r', 0};
    c.pluginEffectNameBuffer = {'a', 'b', 'c', 0};
    c.exposedParameterNames = {MixerNameHash("Cutoff")};
    c.exposedParameterIndices = {1};

    PlainBytes x;
    // Group count, parent (left at its default of -1), volume and pitch indices, then one byte
    // each for mute, solo and bypass, and a zero byte that brings the flags to four.
    x.U32(1), x.U32(uint32_t(-1)), x.U32(0), x.U32(1), x.U8(1), x.U8(0), x.U8(1), x.U8(0);
    x.U32(1), x.Guid(GUID(1, 2, 3, 4));
    // The kMixerNoIndex word belongs to a field the test leaves at its default. The single bypass
    // byte is followed by three zero bytes, so the parameter list starts on a multiple of 4 again.
    x.U32(1), x.U32(uint32_t(kMixerEffectSend)), x.U32(0), x.U32(0), x.U32(1), x.U32(kMixerNoIndex), x.U8(1), x.U8(0), x.U8(0), x.U8(0);
    x.U32(2), x.U32(0), x.U32(1);
    x.U32(1), x.Guid(GUID(5, 6, 7, 8));
    x.U32(1);
    // One snapshot: its name hash, then three lists, each with its count in front: two values, one
    // transition type, one transition index.
    x.U32(1), x.U32(MixerNameHash("Snapshot")), x.U32(2), x.F32(-6.0f), x.F32(1.5f), x.U32(1), x.U32(2), x.U32(1), x.U32(0);
    x.U32(1), x.Guid(GUID(9, 9, 9, 9));
    x.Text("Master", 7), x.Text("", 0), x.Text("abc", 4);
    x.U32(1), x.U32(MixerNameHash("Cutoff"));
    x.U32(1), x.U32(1);

    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(c, "AudioMixerConstant", tree, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), x.bytes);

    std::string fields;
    // Only the direct children of the root are walked. Their order must be the order of the bytes
    // above, with the empty snapshot name buffer keeping its place.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields += std::string(it.Name()) + ":" + it.Type() + " ";
    EXPECT_EQ(fields, "groups:vector groupGUIDs:vector effects:vector effectGUIDs:vector numSideChainBuffers:unsigned int "
                      "snapshots:vector snapshotGUIDs:vector groupNameBuffer:vector snapshotNameBuffer:vector "
                      "pluginEffectNameBuffer:vector exposedParameterNames:vector exposedParameterIndices:vector ");

    AudioMixerConstant read;
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, read, "AudioMixerConstant"));
    core::string reason;
    // A constant that comes back from storage must still pass validation; on failure the reason it
    // filled in is printed.
    EXPECT_TRUE(ValidateAudioMixerConstant(read, &reason)) << reason.c_str();
    ASSERT_EQ(read.effects.size(), 1u);
    EXPECT_EQ(read.effects[0].wetMixLevelIndex, 1u);
    EXPECT_EQ(std::vector<uint32_t>(read.effects[0].parameterIndices.begin(), read.effects[0].parameterIndices.end()), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(read.groups[0].mute && read.groups[0].bypassEffects && !read.groups[0].solo);
    EXPECT_EQ(read.snapshots[0].values[1], 1.5f);
    EXPECT_EQ(FindGroupByGUID(read, GUID(1, 2, 3, 4)), 0);
    EXPECT_EQ(FindGroupByGUID(read, GUID(1, 2, 3, 5)), -1) << "a regenerated group id";
    EXPECT_EQ(FindSnapshotByNameHash(read, "Snapshot"), 0);
    EXPECT_EQ(FindSnapshotByNameHash(read, "snapshot"), -1);
    EXPECT_EQ(FindExposedParameter(read, "Cutoff"), 0);
    EXPECT_STREQ(GetPluginEffectName(read, 1000), "abc");
    EXPECT_TRUE(read.snapshotNameBuffer.empty());
}

// Duck Volume with an instant attack and release, on a steady side-chain:
// the gain its curve gives once the 8-frame slides have settled. Without a
// knee it switches from no reduction to v^slope at the threshold; a knee
// bends the curve below that; with no side-chain mix the input is detected.
TEST(MixerRules, DuckVolumeFollowsItsCurveAtOnceWithoutAttack)
{
    const struct
    {
        // Worked for the second case: the side-chain's power is 0.2 * 0.2 = 0.04, four times the
        // -20 dB threshold of 0.01, and at ratio 2 the gain is 4^-0.25 = 0.70711. With 0.09 the
        // power is 0.0081, under the threshold, so the gain stays 1. With no side-chain mix the
        // input's own 0.25 counts, 25 times the threshold: 25^-0.25 = 0.44721.
        float knee, side, mix, gain;
    } cases[] = {{0, 0.09f, 1, 1.0f}, {0, 0.2f, 1, 0.70711f}, {10, 0.2f, 1, 0.69117f}, {0, 0.0f, 0, 0.44721f}};
    const unsigned frames = 64;
    for (const auto& k : cases)
    {
        DuckVolumeState duck;
        // The threshold in decibels and the ratio come first, the knee and the side-chain mix
        // last. The order must match the effect's parameter numbering, as the array is copied in
        // as it is.
        const float parameters[kDuckParameterCount] = {-20.0f, 2.0f, 0.0f, 0.0f, 0.0f, k.knee, k.mix};
        std::copy(parameters, parameters + kDuckParameterCount, duck.parameters);
        std::vector<float> in(2 * frames, 0.5f), out(in.size()), side(in.size(), k.side);
        EffectInstanceState state;
        state.sampleRate = 48000;
        state.ownerData = &duck;
        state.sideChainBuffer = side.data();
        // Counted in samples, not frames: 64 stereo frames make 128.
        state.sideChainLength = side.size();
        DuckVolumeProcess(&state, in.data(), out.data(), frames, 2, 2);
        EXPECT_NEAR(out[2 * (frames - 1)], 0.5f * k.gain, 1e-4f) << k.knee << " " << k.side;
        // Index 2 * 3 + 1 is the right side of frame 3, so this also checks that both sides slide
        // together.
        EXPECT_NEAR(out[2 * 3 + 1], 0.5f * k.gain * 4.0f / 8.0f, 1e-4f) << "the first slide from silence, halfway at frame 3";
    }
}

// The main thread asks for a suspend hold; the fader takes it at its next
// block and counts it down to 0, never below, and leaves -1 as it is.
TEST(MixerRules, TheFaderTakesTheHoldItIsAskedForAndCountsItDown)
{
    FaderState fader;
    InitFaderState(fader, 48000);
    fader.flags |= kFaderSuspendDetector;
    EffectInstanceState state;
    state.ownerData = &fader;
    std::vector<float> in(2 * 256, 0.0f), out(in.size());
    auto block = [&](unsigned frames) { FaderProcess(&state, in.data(), out.data(), frames, 2, 2); };

    RequestFaderHold(fader, 600);
    // FaderHold reports a waiting request ahead of the counter, so the caller sees its own value
    // at once although the counter itself is still 0.
    EXPECT_EQ(FaderHold(fader), 600); // seen before the fader has run
    EXPECT_EQ(fader.holdCounter.load(), 0);
    block(256);
    // The hold is counted in frames: 600 - 256 = 344. Taking the request also empties its slot,
    // otherwise the next block would start the hold over again.
    EXPECT_EQ(fader.holdCounter.load(), 344);
    EXPECT_EQ(fader.holdRequest.load(), kNoFaderHoldRequest);
    // After these two blocks 344 has gone to 88 and then stops at 0, where a plain subtraction
    // would end at -168.
    block(256);
    block(256);
    EXPECT_EQ(FaderHold(fader), 0);
    RequestFaderHold(fader, -1);
    block(256);
    EXPECT_EQ(FaderHold(fader), -1);
    // Replaces the -1, which no block would have counted down, and after 100 frames leaves 48000 -
    // 100 = 47900.
    RequestFaderHold(fader, 48000); // a later request replaces the one the fader has
    block(100);
    EXPECT_EQ(FaderHold(fader), 47900);
}

TEST(MixerRules, BrokenConstantsAreRefused)
{
    // Makes a fresh constant for each case, so one case's damage does not carry over into the
    // next. It must pass validation itself, as checked first; otherwise the refusals below would
    // prove nothing.
    auto valid = [] {
        ConstantBuilder b({"A", "B"});
        const uint32_t v = b.Parameter(0.0f);
        b.Group("Master", -1, v);
        b.Group("Music", 0, v);
        b.Effect(kMixerEffectReceive, 1);
        b.c.numSideChainBuffers = 1;
        return b.c;
    };
    core::string reason;
    EXPECT_TRUE(ValidateAudioMixerConstant(valid(), &reason)) << reason.c_str();
    struct Case
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers. Each keeps the
        // related arrays in step where it can: the parent cycle adds an id and a name along with
        // its third group, so that the refusal does not come from unequal counts.
        void (*breakIt)(AudioMixerConstant&);
    } cases[] = {
        {"parent cycle", [](AudioMixerConstant& c) { c.groups.push_back(c.groups[1]), c.groups[1].parentConstantIndex = 2, c.groups[2].parentConstantIndex = 1,
                                                     c.groupGUIDs.push_back(c.groupGUIDs[1]), c.groupNameBuffer.push_back('x'), c.groupNameBuffer.push_back(0); }},
        {"parent out of range", [](AudioMixerConstant& c) { c.groups[1].parentConstantIndex = 7; }},
        {"master with a parent", [](AudioMixerConstant& c) { c.groups[0].parentConstantIndex = 1; }},
        {"volume index", [](AudioMixerConstant& c) { c.groups[1].volumeIndex = 99; }},
        {"value counts", [](AudioMixerConstant& c) { c.snapshots[1].values.push_back(1.0f); }},
        {"no snapshots", [](AudioMixerConstant& c) { c.snapshots.clear(), c.snapshotGUIDs.clear(); }},
        {"effect group", [](AudioMixerConstant& c) { c.effects[0].groupConstantIndex = 5; }},
        {"send target", [](AudioMixerConstant& c) { c.effects[0].sendTargetEffectIndex = 3; }},
        {"shared count", [](AudioMixerConstant& c) { c.groupGUIDs.pop_back(); }},
        {"group names", [](AudioMixerConstant& c) { c.groupNameBuffer.resize(3); }},
        {"side-chain buffers", [](AudioMixerConstant& c) { c.numSideChainBuffers = 1u << 30; }},
        {"transition index", [](AudioMixerConstant& c) { c.snapshots[0].transitionTypes.push_back(1), c.snapshots[0].transitionIndices.push_back(40); }},
    };
    for (const Case& k : cases)
    {
        AudioMixerConstant c = valid();
        k.breakIt(c);
        EXPECT_FALSE(ValidateAudioMixerConstant(c, &reason)) << k.what;
    }
}

TEST_F(AudioMixerTest, AGroupVolumeScalesTheSourcesPlayingIntoIt)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.Group("Music", 0, b.Parameter(-6.0f));
    AudioMixer* mixer = Mixer("Mix", b.c);
    AudioSource* source = Into(Group(mixer, 1), Clip(Ramp(8000)));
    source->Play();
    Frame();
    Render(3);
    // The fader ramps to its gain over the first block, then holds it.
    const float gain = MixerDecibelsToGain(-6.0f);
    // Starts at the second block because the first is the ramp. Clip frame i + 1 must be heard at
    // output frame i, which shows that the mixer's path adds no delay.
    for (size_t i = kBlock; i < 3 * kBlock; ++i)
        ASSERT_NEAR(Left(i), gain * kCentre * float(i + 1) * kStep, 2e-6f) << i;
    // The ramp starts at full gain, not at silence: halfway through the first block, at frame 128,
    // the gain is (1 + 0.50106) / 2, about 0.75, on clip value 129.
    EXPECT_NEAR(Left(kBlock / 2), (1.0f + (gain - 1.0f) * (kBlock / 2) / float(kBlock)) * kCentre * float(kBlock / 2 + 1) * kStep, 2e-6f);
    EXPECT_EQ(LogCapture::Count(kNotInitialized), 0);
}

TEST_F(AudioMixerTest, ALowPassEffectTakesTheHighsAndAZeroWetLevelBypassesIt)
{
    StartAudio();
    ConstantBuilder b({"Filtered", "Dry"});
    b.Group("Master", -1, b.Parameter(0.0f));
    // The second snapshot is never used here; the test reaches the same -80 dB through an override
    // of the exposed wet level.
    const uint32_t wet = b.Parameter({0.0f, -80.0f});
    const uint32_t cutoff = b.Parameter(500.0f);
    b.Effect(1, 0, wet, {cutoff});
    b.Expose("Wet", wet);
    AudioMixer* mixer = Mixer("Mix", b.c, {"Filtered", "Dry"});
    Into(Group(mixer, 0), Clip(Sine(48000, 8000.0, kRate, 0.5f)))->Play();
    Frame();
    Render(20);
    const double filtered = Rms(10 * kBlock, 20 * kBlock);
    // Unfiltered, the sine would measure 0.5 * 0.7071 / 1.4142 = 0.25 on the left, so less than
    // 0.0125 may remain. The first ten blocks are left out to let the filter settle.
    EXPECT_LT(filtered, 0.5 * kCentre / std::sqrt(2.0) * 0.05) << "8 kHz through a 500 Hz low-pass";

    ASSERT_TRUE(mixer->SetFloat("Wet", -80.0f));
    // SetFloat only records the override; the update passes it to the kit. No time goes by, so
    // nothing else changes and the calls counted below belong to this one effect.
    mixer->Update(0.0f);
    tap.clear();
    Render(10);
    EXPECT_NEAR(Rms(2 * kBlock, 10 * kBlock), 0.5 * kCentre / std::sqrt(2.0), 0.01);
    EXPECT_EQ(mixer->GetRuntime()->kitCallsLastUpdate, 4u) << "wet, dry, bypass read and write";
    mixer->Update(0.0f);
    EXPECT_EQ(mixer->GetRuntime()->kitCallsLastUpdate, 0u) << "a settled mixer calls the kit for nothing";
}

TEST_F(AudioMixerTest, ASnapshotTransitionInterpolatesAndAnOverrideWins)
{
    StartAudio();
    ConstantBuilder b({"Loud", "Quiet"});
    b.Group("Master", -1, b.Parameter(0.0f));
    const uint32_t volume = b.Parameter({0.0f, -40.0f});
    b.Group("Music", 0, volume);
    b.Expose("MusicVolume", volume);
    AudioMixer* mixer = Mixer("Mix", b.c, {"Loud", "Quiet"});
    Into(Group(mixer, 1), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    Render(2);
    EXPECT_NEAR(Left(kBlock), 0.25f * kCentre, 1e-4f);

    mixer->TransitionToSnapshot(m_Snapshots[1], 1.0f);
    // Half of the one-second transition, interpolated in decibels: halfway from 0 to -40 is -20, a
    // gain of about 0.1, where interpolated gains would give about 0.5.
    mixer->Update(0.5f);
    float value = 0;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", value));
    EXPECT_FLOAT_EQ(value, -20.0f);
    tap.clear();
    Render(2);
    // Read at the second block, as the fader uses the first to ramp to its new gain.
    EXPECT_NEAR(Left(kBlock), 0.25f * kCentre * MixerDecibelsToGain(-20.0f), 1e-5f);

    // An override holds through the rest of the transition; clearing it
    // brings back the transition's value.
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", -6.0f));
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", value));
    EXPECT_FLOAT_EQ(value, -6.0f);
    // This finishes the transition, so without the override the volume would now be -40 dB.
    mixer->Update(0.5f);
    tap.clear();
    Render(2);
    EXPECT_NEAR(Left(kBlock), 0.25f * kCentre * MixerDecibelsToGain(-6.0f), 1e-5f);
    // Setting minus infinity is how an override is cleared. It still returns true, and the next
    // update goes back to the snapshot's value.
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -std::numeric_limits<float>::infinity()));
    mixer->Update(0.0f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", value));
    EXPECT_FLOAT_EQ(value, -40.0f);

    // Exposed names are compared by case-sensitive hash, so this one is unknown: the call fails
    // and logs the name it was given.
    EXPECT_FALSE(mixer->SetFloat("musicvolume", 0.0f));
    EXPECT_EQ(LogCapture::Count("Exposed name does not exist: musicvolume"), 1);
}

// A start snapshot whose name the data does not hold is reported, and the
// mixer starts with the first snapshot.
TEST_F(AudioMixerTest, AStartSnapshotMissingFromTheDataStartsWithTheFirst)
{
    StartAudio();
    ConstantBuilder b({"Loud", "Quiet"});
    b.Group("Master", -1, b.Parameter({-6.0f, -40.0f}));
    // The snapshot object is called "Gone" while the constant knows only "Loud" and "Quiet", so
    // the lookup by name hash finds nothing.
    AudioMixer* mixer = Mixer("Mix", b.c, {"Gone"});
    Into(Group(mixer, 0), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    Render(3);
    EXPECT_EQ(LogCapture::CountExactly("Snapshot name does not exist: Gone"), 1);
    EXPECT_EQ(mixer->GetRuntime()->targetSnapshot, 0);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre * MixerDecibelsToGain(-6.0f), 1e-5f);
}

TEST_F(AudioMixerTest, ASendReachesItsReceiveInAnotherGroup)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Source", 0, zero);
    b.Group("Echo", 0, zero);
    const int receive = b.Effect(kMixerEffectReceive, 2);
    const int send = b.Effect(kMixerEffectSend, 1, b.Parameter(0.0f));
    // The target is written here because it is the index of the Receive, which had to be added
    // before it was known.
    b.c.effects[size_t(send)].sendTargetEffectIndex = uint32_t(receive);
    // One side-chain buffer for the one Receive. With none left for it, an effect that needs a
    // buffer is not built.
    b.c.numSideChainBuffers = 1;
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    // The Source group reaches the master directly and once more through Echo, both at 0 dB, so
    // 0.1768 is expected twice, about 0.3536.
    Render(4);
    // The source's own path and the received copy.
    EXPECT_NEAR(Left(3 * kBlock), 2.0f * 0.25f * kCentre, 1e-4f);
}

// A send level far above 0 dB (an infinite gain) sends nothing rather than
// filling the receiving group's low-pass with NaN: once the level is sane
// again the received copy is heard as before.
TEST_F(AudioMixerTest, AnInfiniteSendGainSendsNothingAndTheMixRecovers)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Source", 0, zero);
    b.Group("Echo", 0, zero);
    const int receive = b.Effect(kMixerEffectReceive, 2);
    // The low-pass sits after the Receive in the same group. It keeps state from sample to sample,
    // so a single NaN arriving there would stay in it and silence or spoil the mix for good.
    b.Effect(1, 2, b.Parameter(0.0f), {b.Parameter(20000.0f)});
    const uint32_t level = b.Parameter(0.0f);
    const int send = b.Effect(kMixerEffectSend, 1, level);
    b.c.effects[size_t(send)].sendTargetEffectIndex = uint32_t(receive);
    b.c.numSideChainBuffers = 1;
    b.Expose("Send", level);
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(96000, 0.25f)))->Play();
    Frame();
    Render(4);
    ASSERT_NEAR(Left(3 * kBlock), 2.0f * 0.25f * kCentre, 2e-3f);

    // 2000 dB is a gain of 10 to the power of 100, far beyond the largest float of about 3.4e38,
    // so it becomes infinite.
    ASSERT_TRUE(mixer->SetFloat("Send", 2000.0f));
    mixer->Update(0.0f);
    tap.clear();
    Render(4);
    for (float sample : tap)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_NEAR(Left(3 * kBlock), 0.25f * kCentre, 2e-3f) << "the source's own path only";

    ASSERT_TRUE(mixer->SetFloat("Send", 0.0f));
    mixer->Update(0.0f);
    tap.clear();
    Render(8);
    EXPECT_NEAR(Left(7 * kBlock), 2.0f * 0.25f * kCentre, 2e-3f);
}

// A send switched off (its level at -80 dB) and on again rises from silence:
// picking up from the loud level it last had made the first block a thump.
TEST_F(AudioMixerTest, ASendSwitchedBackOnRisesFromSilence)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Source", 0, zero);
    b.Group("Echo", 0, zero);
    const int receive = b.Effect(kMixerEffectReceive, 2);
    const uint32_t level = b.Parameter(0.0f);
    const int send = b.Effect(kMixerEffectSend, 1, level);
    b.c.effects[size_t(send)].sendTargetEffectIndex = uint32_t(receive);
    b.c.numSideChainBuffers = 1;
    b.Expose("Send", level);
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(96000, 0.25f)))->Play();
    Frame();
    Render(4);
    ASSERT_NEAR(Left(3 * kBlock), 2.0f * 0.25f * kCentre, 1e-4f) << "sent at 0 dB";

    ASSERT_TRUE(mixer->SetFloat("Send", -80.0f));
    mixer->Update(0.0f);
    // Gives the send two blocks to fall silent before it is switched on again, so what follows is
    // a start from silence.
    Render(2);
    ASSERT_TRUE(mixer->SetFloat("Send", -20.0f));
    mixer->Update(0.0f);
    tap.clear();
    Render(2);
    const float own = 0.25f * kCentre;
    EXPECT_NEAR(Left(0), own, 2e-3f) << "the received copy starts from silence";
    float largest = 0.0f;
    for (size_t i = 1; i < 2 * kBlock; ++i)
        largest = std::max(largest, std::fabs(Left(i) - Left(i - 1)));
    // Rising to a tenth of the level over a block takes steps of about 0.00007, while starting
    // from the old full level would show as a jump of about 0.18.
    EXPECT_LT(largest, 1e-3f);
    // -20 dB adds about a tenth of the source's level to its own path, hence the factor of 1.1.
    EXPECT_NEAR(Left(2 * kBlock - 1), own * 1.1f, 2e-3f) << "then at -20 dB";
}

namespace
{
// Largest difference between neighbouring left samples in the half-open range. The step into the
// first frame is not measured, so a range must begin before the change it is meant to catch.
float LargestLeftStep(const AudioMixerTest& t, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::fabs(t.Left(i) - t.Left(i - 1)));
    return largest;
}
} // namespace

TEST_F(AudioMixerTest, ASendSwitchedOffFallsToSilenceAcrossABlock)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Source", 0, zero);
    b.Group("Echo", 0, zero);
    const int receive = b.Effect(kMixerEffectReceive, 2);
    const uint32_t level = b.Parameter(0.0f);
    const int send = b.Effect(kMixerEffectSend, 1, level);
    b.c.effects[size_t(send)].sendTargetEffectIndex = uint32_t(receive);
    b.c.numSideChainBuffers = 1;
    b.Expose("Send", level);
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(96000, 0.25f)))->Play();
    Frame();
    Render(4);
    const float own = 0.25f * kCentre;
    ASSERT_NEAR(Left(3 * kBlock), 2.0f * own, 1e-4f) << "sent at 0 dB";

    ASSERT_TRUE(mixer->SetFloat("Send", -80.0f));
    mixer->Update(0.0f);
    Render(2);
    // The range begins one block before the switch, so the step at the block edge is included. The
    // copy falls by 0.1768 over 256 frames, about 0.0007 a frame; a fall within half a block would
    // already break the limit of 0.001.
    EXPECT_LT(LargestLeftStep(*this, 3 * kBlock, 6 * kBlock), 1e-3f) << "the received copy falls across a block";
    EXPECT_NEAR(Left(5 * kBlock + 1), own, 1e-4f);
    // Bypassed at a later update, once silent: the mix stays as it was.
    mixer->Update(0.0f);
    tap.clear();
    Render(1);
    for (size_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(Left(i), own, 1e-6f) << i;
}

TEST_F(AudioMixerTest, AGroupFadedBackToFullGainRampsThereWithoutAStep)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    const uint32_t volume = b.Parameter(-6.0f);
    b.Group("Music", 0, volume);
    b.Expose("Music", volume);
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(96000, 0.25f)))->Play();
    Frame();
    Render(3);
    const float own = 0.25f * kCentre;
    ASSERT_NEAR(Left(3 * kBlock - 1), own * MixerDecibelsToGain(-6.0f), 1e-4f);
    ASSERT_TRUE(mixer->SetFloat("Music", 0.0f));
    mixer->Update(0.0f);
    Render(2);
    // From about half gain to full gain over 256 frames each step is about 0.00034. The tap is not
    // cleared, so frames from before the change are in the range as well.
    EXPECT_LT(LargestLeftStep(*this, 2 * kBlock, 5 * kBlock), 1e-3f);
    // Once the ramp has ended, the level must be the source's own almost exactly.
    for (size_t i = 4 * kBlock; i < 5 * kBlock; ++i)
        ASSERT_NEAR(Left(i), own, 1e-6f) << i;
}

TEST_F(AudioMixerTest, SideChainSlicesStopWhenTheAreaIsUsedUp)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.Effect(kMixerEffectReceive, 0);
    b.Effect(kMixerEffectReceive, 0);
    b.c.numSideChainBuffers = 1;
    AudioMixer* mixer = Mixer("Mix", b.c);
    // Initialization succeeds although one effect cannot be built: a failed effect leaves a null
    // DSP in its own entry and the rest of the mixer goes on.
    ASSERT_TRUE(mixer->EnsureInitialized());
    EXPECT_NE(mixer->GetRuntime()->effects[0].dsp, nullptr);
    EXPECT_EQ(mixer->GetRuntime()->effects[1].dsp, nullptr);
    EXPECT_EQ(LogCapture::Count("AudioMixer: Instantiation of DSP effect of type -4 failed. The target platform does not seem to support it.\n"), 1);
}

// Effects that cannot be built are skipped: a missing plug-in is named in
// the log, a Send without a target that takes a side-chain is left out
// without a message; an effect parameter set to NaN prints nothing.
TEST_F(AudioMixerTest, EffectsThatCannotBeBuiltAreSkippedAndANaNParameterPrintsNothing)
{
    StartAudio();
    LogCapture::KeepOffConsole();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.c.pluginEffectNameBuffer = {'N', 'o', 'w', 'h', 'e', 'r', 'e', 0};
    b.Effect(kMixerEffectFirstPlugin, 0);
    b.Effect(kMixerEffectSend, 0);
    b.c.effects[1].sendTargetEffectIndex = kMixerNoIndex;
    b.Effect(kMixerEffectSend, 0);
    // Effect 3 is the low-pass added below. It exists but takes no side-chain, so this send has a
    // valid index and still no usable target.
    b.c.effects[2].sendTargetEffectIndex = 3;
    const uint32_t cutoff = b.Parameter(500.0f);
    b.Effect(1, 0, kMixerNoIndex, {cutoff});
    b.Expose("Cutoff", cutoff);
    AudioMixer* mixer = Mixer("Mix", b.c);
    ASSERT_TRUE(mixer->EnsureInitialized());
    const AudioMixerRuntime& r = *mixer->GetRuntime();
    EXPECT_EQ(r.effects[0].dsp, nullptr);
    EXPECT_EQ(r.effects[1].dsp, nullptr);
    EXPECT_EQ(r.effects[2].dsp, nullptr);
    EXPECT_NE(r.effects[3].dsp, nullptr);
    EXPECT_EQ(LogCapture::CountExactly("Audio effect Nowhere could not be found. Check that the project contains the correct native audio plugin "
                                       "libraries and that the importer settings are set up correctly."),
              1);
    // Neither of the two sends may be reported as an effect that failed to build.
    EXPECT_EQ(LogCapture::Count("Instantiation of DSP effect"), 0);

    LogCapture::ClearConsole();
    ASSERT_TRUE(mixer->SetFloat("Cutoff", std::numeric_limits<float>::quiet_NaN()));
    mixer->Update(0.02f);
    // The NaN does arrive as the current value; what is tested is that handling it prints nothing
    // at the console's print level.
    EXPECT_TRUE(std::isnan(r.currentValues[cutoff]));
    EXPECT_TRUE(LogCapture::ConsoleAtLevel(kConsolePrintLevel).empty()) << LogCapture::ConsoleAtLevel(kConsolePrintLevel)[0];
}

// A NaN given to an exposed group pitch is pushed, and refused by the kit,
// once: the mixer then settles and asks the kit nothing more.
TEST_F(AudioMixerTest, ANaNOverrideReachesTheKitOnceAndTheMixerSettles)
{
    StartAudio();
    LogCapture::KeepOffConsole();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.Expose("Pitch", b.c.groups[0].pitchIndex);
    AudioMixer* mixer = Mixer("Mix", b.c);
    ASSERT_TRUE(mixer->EnsureInitialized());
    const AudioMixerRuntime& r = *mixer->GetRuntime();
    mixer->Update(0.02f);
    EXPECT_EQ(r.kitCallsLastUpdate, 0u) << "settled";

    LogCapture::ClearConsole();
    ASSERT_TRUE(mixer->SetFloat("Pitch", std::numeric_limits<float>::quiet_NaN()));
    // NaN is unequal to itself, so a plain comparison with the last pushed value would push it
    // again at each update. One refusal in the console and no kit calls at the fifth update show
    // that it went out once.
    for (int frame = 0; frame < 5; ++frame)
        mixer->Update(0.02f);
    EXPECT_EQ(r.kitCallsLastUpdate, 0u) << "settled again";
    EXPECT_EQ(LogCapture::ConsoleAtLevel(kConsolePrintLevel).size(), 1u);
    ASSERT_TRUE(mixer->SetFloat("Pitch", 1.5f));
    mixer->Update(0.02f);
    EXPECT_EQ(r.kitCallsLastUpdate, 1u) << "a number again is pushed";
}

TEST_F(AudioMixerTest, AnIdleMixerSuspendsAndASourceWakesIt)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    AudioMixer* mixer = Mixer("Mix", b.c);
    ASSERT_TRUE(mixer->EnsureInitialized());
    // A mixer with nothing playing into it is suspended from the start.
    EXPECT_TRUE(IsSuspended(*mixer->GetRuntime()));
    AudioSource* source = Into(Group(mixer, 0), Clip(std::vector<float>(4800, 0.25f)));
    // Into switched looping on; the clip has to end here, or the mixer would never become idle.
    source->SetLoop(false);
    source->Play();
    // Play wakes the mixer at once, before any frame update or rendered block.
    EXPECT_FALSE(IsSuspended(*mixer->GetRuntime()));
    Frame();
    Render(2);
    EXPECT_NEAR(Left(kBlock), 0.25f * kCentre, 1e-4f);
    // Once the clip has ended and the level has decayed for over a second, it suspends again.
    for (int i = 0; i < 12; ++i)
    {
        // 48000 / 256 / 4 is 46 in whole numbers, about a quarter of a second, so the twelve
        // rounds render nearly three seconds. A frame update in each round gives the manager the
        // chance to notice that the mixer is idle.
        Render(48000 / kBlock / 4);
        Frame();
    }
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(IsSuspended(*mixer->GetRuntime()));
}

TEST_F(AudioMixerTest, BrokenDataCountsAsNoMixer)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t v = b.Parameter(0.0f);
    b.Group("Master", -1, v);
    // Groups 1 and 2 name each other as parents, a cycle that validation refuses.
    b.Group("A", 2, v);
    b.Group("B", 1, v);
    AudioMixer* mixer = Mixer("Broken", b.c);
    EXPECT_FALSE(mixer->EnsureInitialized());
    mixer->Update(0.02f);
    mixer->Update(0.02f);
    // Each update of the unusable mixer logs the message again, once per call.
    EXPECT_EQ(LogCapture::Count(kNotInitialized), 2);
    // A source routed into it plays to the default output.
    AudioSource* source = Into(Group(mixer, 1), Clip(std::vector<float>(4800, 0.25f)));
    source->Play();
    Frame();
    Render(1);
    EXPECT_NEAR(Left(10), 0.25f * kCentre, 1e-4f);
}

TEST_F(AudioMixerTest, DestroyingAMixerLeavesTheMixersRoutedIntoItPlayingToTheDevice)
{
    StartAudio();
    ConstantBuilder top({"Snapshot"});
    top.Group("Master", -1, top.Parameter(-20.0f));
    AudioMixer* a = Mixer("Top", top.c);
    ConstantBuilder sub({"Snapshot"});
    sub.Group("Master", -1, sub.Parameter(0.0f));
    AudioMixer* bMixer = Mixer("Sub", sub.c);
    bMixer->SetOutputGroup(Group(a, 0));
    Into(Group(bMixer, 0), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    Render(3);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre * MixerDecibelsToGain(-20.0f), 1e-5f);

    // The -20 dB of the destroyed mixer no longer applies, so the same source rises from a tenth
    // to its full level below.
    DestroyObjectImmediate(a);
    EXPECT_NE(bMixer->GetConstant(), nullptr) << "a dependent keeps its data";
    Frame();
    tap.clear();
    Render(3);
    EXPECT_EQ(LogCapture::Count("Invalid AudioMixerGroup output for mixer: Sub, routing directly to device output."), 1);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre, 1e-4f);
}

// A mixer that starts before the mixer it is routed into builds that one
// on the way: no "Mixer is not initialized" for a mixer whose data is sound.
TEST_F(AudioMixerTest, AMixerStartingBeforeItsTargetBuildsTheTarget)
{
    StartAudio();
    ConstantBuilder sub({"Snapshot"});
    sub.Group("Master", -1, sub.Parameter(0.0f));
    AudioMixer* first = Mixer("Sub", sub.c);
    ConstantBuilder top({"Snapshot"});
    top.Group("Master", -1, top.Parameter(-20.0f));
    AudioMixer* target = Mixer("Top", top.c);
    // The sub-mixer was made first but leads into one made after it, so building in order of
    // creation would find its target not ready.
    first->SetOutputGroup(Group(target, 0));
    Into(Group(first, 0), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    Render(3);
    EXPECT_EQ(LogCapture::Count(kNotInitialized), 0);
    EXPECT_NE(target->GetRuntime(), nullptr);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre * MixerDecibelsToGain(-20.0f), 1e-5f);
}

TEST_F(AudioMixerTest, MixersRoutedIntoEachOtherPlayToTheDevice)
{
    StartAudio();
    ConstantBuilder one({"Snapshot"});
    one.Group("Master", -1, one.Parameter(0.0f));
    AudioMixer* a = Mixer("A", one.c);
    // Both mixers can be made from one builder, as each keeps its own copy.
    AudioMixer* bMixer = Mixer("B", one.c);
    a->SetOutputGroup(Group(bMixer, 0));
    bMixer->SetOutputGroup(Group(a, 0));
    Into(Group(a, 0), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    // Two updates, so that each mixer has been updated while the other already exists and the loop
    // is seen.
    Frame();
    Render(3);
    EXPECT_GE(LogCapture::Count("Invalid AudioMixerGroup output for mixer: A, routing directly to device output."), 1);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre, 1e-4f);
}

TEST_F(AudioMixerTest, DuckVolumeLowersAGroupWhileItsSideChainIsLoud)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Music", 0, zero);
    b.Group("Voice", 0, zero);
    const int duck = b.Effect(kMixerEffectDuckVolume, 1, kMixerNoIndex, {b.Parameter(-40.0f)});
    const int send = b.Effect(kMixerEffectSend, 2, b.Parameter(0.0f));
    // The send leads straight to the Duck Volume effect, with no Receive: an effect that takes a
    // side-chain can be a target itself, and it uses the one buffer.
    b.c.effects[size_t(send)].sendTargetEffectIndex = uint32_t(duck);
    b.c.numSideChainBuffers = 1;
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(96000, 0.25f)))->Play();
    AudioSource* voice = Into(Group(mixer, 2), Clip(std::vector<float>(96000, 0.5f)));
    voice->Play();
    Frame();
    // 187 blocks, just under a second, for the attack to settle.
    Render(48000 / kBlock);
    // Side-chain power (0.5 c)^2 is 40 dB over the threshold: at ratio 2
    // the music keeps 1250^-0.25 of its level.
    const float ducked = std::pow(1e4f * 0.125f, -0.25f);
    // The voice itself is heard too, as the send is a copy beside its own path. 1250^-0.25 is
    // about 0.168, so the expected level is 0.7071 * (0.5 + 0.042), about 0.383.
    EXPECT_NEAR(Left(Frames() - 1), kCentre * (0.5f + 0.25f * ducked), 0.01f);
    // Two seconds after the voice stops the release has let the music back.
    voice->Stop(true);
    Frame();
    tap.clear();
    Render(2 * 48000 / kBlock);
    EXPECT_NEAR(Left(Frames() - 1), kCentre * 0.25f, 0.01f);
}

// Mute and solo follow the group tree: a soloed group and what is under it
// play, every other group is silent; without solo a muted group silences
// itself and its children.
TEST_F(AudioMixerTest, MuteAndSoloFollowTheGroupTree)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    const uint32_t zero = b.Parameter(0.0f);
    b.Group("Master", -1, zero);
    b.Group("Music", 0, zero);
    b.Group("Drums", 1, zero);
    b.Group("Voice", 0, zero);
    b.c.groups[1].solo = true;
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 2), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Into(Group(mixer, 3), Clip(std::vector<float>(48000, 0.125f)))->Play();
    Frame();
    Render(3);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre, 1e-4f) << "the soloed group's child alone";

    // Changes only the builder; the first mixer keeps its copy with the solo and plays on.
    b.c.groups[1].solo = false;
    b.c.groups[1].mute = true;
    AudioMixer* muted = Mixer("Muted", b.c);
    Into(Group(muted, 2), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Into(Group(muted, 3), Clip(std::vector<float>(48000, 0.125f)))->Play();
    Frame();
    tap.clear();
    Render(3);
    // The first mixer still gives 0.25 from its drums. In the second the drums are silent through
    // their muted parent and the voice adds 0.125.
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre + 0.125f * kCentre, 1e-4f) << "first mixer's drums, second's voice";
}

TEST_F(AudioMixerTest, AnEmbeddedFaderAppliesTheGroupVolumeInItsChain)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.Group("Music", 0, b.Parameter(-6.0f));
    b.Effect(kMixerEffectEmbeddedFader, 1);
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 1), Clip(std::vector<float>(48000, 0.25f)))->Play();
    Frame();
    Render(3);
    EXPECT_NEAR(Left(2 * kBlock), 0.25f * kCentre * MixerDecibelsToGain(-6.0f), 1e-5f);
    // A group with an embedded fader gets no fader at the end of its chain. With both, -6 dB would
    // apply twice and leave about a quarter of the level. The master, having none embedded, keeps
    // its tail fader.
    EXPECT_EQ(mixer->GetRuntime()->tailFaders[1], nullptr);
    EXPECT_NE(mixer->GetRuntime()->tailFaders[0], nullptr);
}

TEST_F(AudioMixerTest, AGroupThatBypassesEffectsPassesItsSoundUnfiltered)
{
    StartAudio();
    ConstantBuilder b({"Snapshot"});
    b.Group("Master", -1, b.Parameter(0.0f));
    b.Effect(1, 0, kMixerNoIndex, {b.Parameter(500.0f)});
    b.c.groups[0].bypassEffects = true;
    AudioMixer* mixer = Mixer("Mix", b.c);
    Into(Group(mixer, 0), Clip(Sine(48000, 8000.0, kRate, 0.5f)))->Play();
    Frame();
    Render(10);
    // The same sine and cutoff as in the low-pass test, but the full 0.25 must come through where
    // the filter would leave less than 0.0125.
    EXPECT_NEAR(Rms(2 * kBlock, 10 * kBlock), 0.5 * kCentre / std::sqrt(2.0), 0.01);
}

}  // namespace mixer_tests
