#pragma once
// Timed property animations of overlay views on the overlay's clock.
//
// OverlayAnimator::Animate runs a block of property changes: each change of
// frame, alpha or translation inside it becomes an animation from the
// value shown now to the new model value, over the duration after the
// delay, on the option's curve. Key-frame animations (values at equal
// spacing, with repeats and autoreversal) are added to a view directly.
// Completion blocks run once every animation of their block or transaction
// has ended: with true when all ran to their end, false when one was
// removed or replaced first.
#include <array>
#include <functional>
#include <memory>
#include <vector>

class OverlayView;

enum OverlayAnimatedProperty
{
    kOverlayAnimateFrame,
    kOverlayAnimateAlpha,
    kOverlayAnimateTranslationX
};

// Curves as option values: curve << 16.
enum OverlayAnimationCurve
{
    kOverlayCurveEaseInOut = 0,
    kOverlayCurveEaseIn = 1,
    kOverlayCurveEaseOut = 2,
    kOverlayCurveLinear = 3
};
const unsigned kOverlayAnimationCurveShift = 16;

typedef std::array<double, 4> OverlayAnimatedValue; // a frame's x, y, w, h; or one value in [0]

// The completion shared by the animations of one block or transaction.
class OverlayAnimationGroup
{
public:
    explicit OverlayAnimationGroup(std::function<void(bool)> completion) : m_Completion(std::move(completion)) {}
    void Join() { ++m_Pending; }
    // One member ended; the completion is queued when it was the last.
    void Leave(bool finished);
    // Queues the completion at once when the group got no member.
    void CloseIfEmpty();

private:
    std::function<void(bool)> m_Completion;
    int m_Pending = 0;
    bool m_AllFinished = true;
    bool m_Done = false;
};

class OverlayAnimation
{
public:
    OverlayAnimatedProperty property = kOverlayAnimateAlpha;
    // Two values for a basic animation (from, to); more for key frames.
    std::vector<OverlayAnimatedValue> values;
    double beginTime = 0; // on the overlay clock; set when added when 0
    double delay = 0;
    double duration = 0;
    double repeatCount = 1;
    bool autoreverses = false;
    OverlayAnimationCurve curve = kOverlayCurveEaseInOut;
    std::shared_ptr<OverlayAnimationGroup> group;

    // Seconds from the start to the end, with repeats and reversal.
    double totalDuration() const;
    bool isFinished(double now) const;
    // The value at the clock time (the first value before the start).
    OverlayAnimatedValue valueAt(double now) const;
    // The curve's progress for a linear fraction in [0, 1].
    static double CurveProgress(OverlayAnimationCurve curve, double t);

    static std::shared_ptr<OverlayAnimation> KeyFrames(OverlayAnimatedProperty property, const std::vector<double>& values,
                                                       double duration, double repeatCount, bool autoreverses);
};

class OverlayAnimator
{
public:
    // options: a curve << 16 (other bits are accepted and have no effect).
    static void Animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        const std::function<void(bool)>& completion = nullptr);
    static void Animate(double duration, const std::function<void()>& animations,
                        const std::function<void(bool)>& completion = nullptr)
    {
        Animate(duration, 0, 0, animations, completion);
    }
    // With animations off, blocks change their properties at once (and their
    // completions still run).
    static void SetAnimationsEnabled(bool enabled);
    static bool AreAnimationsEnabled();

    // Called by the view's setters before a model value changes.
    static void PropertyWillChange(OverlayView& view, OverlayAnimatedProperty property, const OverlayAnimatedValue& from,
                                   const OverlayAnimatedValue& to);
};

// Groups the key-frame animations added between Begin and Commit under one
// completion block.
class OverlayTransaction
{
public:
    static void Begin();
    static void SetAnimationDuration(double seconds);
    static void SetCompletionBlock(std::function<void(bool)> completion);
    static void Commit();
    // The group animations added now join (null outside a transaction).
    static std::shared_ptr<OverlayAnimationGroup> CurrentGroup();
};
