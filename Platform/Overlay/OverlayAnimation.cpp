/*
 * Turns changes of view properties into timed animations and reports when they end. Animate keeps
 * a block on a stack while its callback runs; PropertyWillChange reads the innermost block and
 * gives the view an animation that carries the block's group. Transactions use a second stack,
 * whose innermost group CurrentGroup returns. A group counts its members and queues its completion
 * on OverlayApplication once, when the count falls to zero or the block closes with none. The
 * stacks have no locks, so all of this belongs on the main thread.
 */
#include "Platform/Overlay/OverlayAnimation.h"

#include <algorithm>
#include <cmath>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayView.h"

namespace
{
struct BlockContext
{
    double duration;
    double delay;
    OverlayAnimationCurve curve;
    std::shared_ptr<OverlayAnimationGroup> group;
};

// The animation blocks being run, innermost last (main thread only).
std::vector<BlockContext>& Blocks()
{
    static std::vector<BlockContext> blocks;
    return blocks;
}

// Begin pushes to this stack and to TransactionBlocks, and Commit pops both, so the two stay the
// same length.
std::vector<std::shared_ptr<OverlayAnimationGroup>>& Transactions()
{
    static std::vector<std::shared_ptr<OverlayAnimationGroup>> transactions;
    return transactions;
}

// Transaction completions are set after Begin: a holder the group calls.
struct TransactionCompletion
{
    std::function<void(bool)> block;
};
std::vector<std::shared_ptr<TransactionCompletion>>& TransactionBlocks()
{
    static std::vector<std::shared_ptr<TransactionCompletion>> blocks;
    return blocks;
}

bool s_AnimationsEnabled = true;

const char* KeyFor(OverlayAnimatedProperty property)
{
    switch (property)
    {
        case kOverlayAnimateFrame: return "frame";
        case kOverlayAnimateAlpha: return "opacity";
        case kOverlayAnimateTranslationX: return "transform.translation.x";
    }
    return "";
}

// A cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1).
double Bezier(double x1, double y1, double x2, double y2, double t)
{
    // Solve x(s) = t for s by bisection (monotonic for these curves).
    double lo = 0, hi = 1, s = t;
    // Forty halvings of [0, 1] narrow s to about 1e-12. When x is below t, s is too small and lo
    // rises; otherwise hi falls.
    for (int i = 0; i < 40; ++i)
    {
        s = (lo + hi) / 2;
        const double x = 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s;
        (x < t ? lo : hi) = s;
    }
    return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s;
}
} // namespace

void OverlayAnimationGroup::Leave(bool finished)
{
    m_AllFinished = m_AllFinished && finished;
    // With two members, the first Leave takes the count from 2 to 1 and returns; the second
    // reaches 0 and closes the group. m_Done keeps the completion from being queued twice.
    if (--m_Pending > 0 || m_Done)
        return;
    m_Done = true;
    if (m_Completion)
    {
        // Moved out so the group lets go of the callback and its captures. Queuing it means it
        // does not run in the middle of the change that ended the animation.
        auto completion = std::move(m_Completion);
        const bool all = m_AllFinished;
        OverlayApplication::Shared().queueCompletion([completion, all] { completion(all); });
    }
}

void OverlayAnimationGroup::CloseIfEmpty()
{
    if (m_Pending > 0 || m_Done)
        return;
    m_Done = true;
    if (m_Completion)
    {
        auto completion = std::move(m_Completion);
        OverlayApplication::Shared().queueCompletion([completion] { completion(true); });
    }
}

double OverlayAnimation::totalDuration() const
{
    // The delay counts once, outside the repeats: delay 0.5, duration 2, three repeats and
    // reversal give 0.5 + 2 * 3 * 2 = 12.5 seconds.
    return delay + duration * std::max(repeatCount, 1.0) * (autoreverses ? 2.0 : 1.0);
}

bool OverlayAnimation::isFinished(double now) const
{
    return now >= beginTime + totalDuration();
}

double OverlayAnimation::CurveProgress(OverlayAnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve)
    {
        case kOverlayCurveLinear: return t;
        case kOverlayCurveEaseIn: return Bezier(0.42, 0, 1, 1, t);
        case kOverlayCurveEaseOut: return Bezier(0, 0, 0.58, 1, t);
        case kOverlayCurveEaseInOut: return Bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

OverlayAnimatedValue OverlayAnimation::valueAt(double now) const
{
    if (values.empty())
        return {};
    if (values.size() == 1 || duration <= 0)
        return values.back();
    const double local = now - beginTime - delay;
    if (local <= 0)
        return values.front();
    // The end needs its own case because fmod gives 0 after a whole cycle, which would throw an
    // animation without reversal back to its first value.
    if (local >= totalDuration() - delay)
        return autoreverses ? values.front() : values.back();
    const double cycle = autoreverses ? 2 * duration : duration;
    // With duration 1 and reversal, local 1.25 gives phase 1.25, which folds to 0.75 on the way
    // back.
    double phase = std::fmod(local, cycle) / duration; // 0..2 with reversal
    if (phase > 1)
        phase = 2 - phase;
    // The curve spans the whole pass, not each gap between values. With three values and a linear
    // phase of 0.75, p is 1.5, so i is 1 and f is 0.5: halfway from the second value to the third.
    const double p = CurveProgress(curve, phase) * (double)(values.size() - 1);
    // At progress 1, p is the last index; the cap keeps i + 1 inside the list and f becomes 1.
    const size_t i = std::min((size_t)p, values.size() - 2);
    const double f = p - (double)i;
    OverlayAnimatedValue v;
    for (int k = 0; k < 4; ++k)
        v[k] = values[i][k] + (values[i + 1][k] - values[i][k]) * f;
    return v;
}

std::shared_ptr<OverlayAnimation> OverlayAnimation::KeyFrames(OverlayAnimatedProperty property, const std::vector<double>& list,
                                                              double duration, double repeatCount, bool autoreverses)
{
    auto animation = std::make_shared<OverlayAnimation>();
    animation->property = property;
    for (double v : list)
        animation->values.push_back({v, 0, 0, 0});
    animation->duration = duration;
    animation->repeatCount = repeatCount;
    animation->autoreverses = autoreverses;
    // Key frames are paced: evenly in time.
    animation->curve = kOverlayCurveLinear;
    return animation;
}

void OverlayAnimator::Animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                              const std::function<void(bool)>& completion)
{
    auto group = std::make_shared<OverlayAnimationGroup>(completion);
    // Four bits above the shift are read: 2 << 16 selects ease-out, and 4 to 15 fall back to
    // ease-in-out.
    const unsigned curve = (options >> kOverlayAnimationCurveShift) & 0xF;
    Blocks().push_back({duration, delay, curve <= 3 ? (OverlayAnimationCurve)curve : kOverlayCurveEaseInOut, group});
    if (animations)
        animations();
    // Later changes must not land in this block, so it is popped here. Closing the group before
    // the callback had run would find it empty and complete it too early.
    Blocks().pop_back();
    group->CloseIfEmpty();
}

void OverlayAnimator::SetAnimationsEnabled(bool enabled)
{
    // The flag is read when a property changes; setting it does not itself end animations in
    // flight.
    s_AnimationsEnabled = enabled;
}

bool OverlayAnimator::AreAnimationsEnabled()
{
    return s_AnimationsEnabled;
}

void OverlayAnimator::PropertyWillChange(OverlayView& view, OverlayAnimatedProperty property, const OverlayAnimatedValue& from,
                                         const OverlayAnimatedValue& to)
{
    // A change outside an animation block takes effect at once: an animation
    // of the property in flight ends there (its completion hears false).
    if (Blocks().empty() || !s_AnimationsEnabled)
    {
        view.removeAnimation(KeyFor(property));
        return;
    }
    const BlockContext& block = Blocks().back();
    if (block.duration <= 0 && block.delay <= 0)
    {
        view.removeAnimation(KeyFor(property));
        return;
    }
    auto animation = std::make_shared<OverlayAnimation>();
    animation->property = property;
    animation->values = {from, to};
    animation->duration = block.duration;
    animation->delay = block.delay;
    animation->curve = block.curve;
    animation->group = block.group;
    view.addAnimation(animation, KeyFor(property));
}

void OverlayTransaction::Begin()
{
    auto holder = std::make_shared<TransactionCompletion>();
    TransactionBlocks().push_back(holder);
    // The lambda shares the holder, so the completion block survives the pop in Commit until the
    // group has finished.
    Transactions().push_back(std::make_shared<OverlayAnimationGroup>([holder](bool finished) {
        if (holder->block)
            holder->block(finished);
    }));
}

void OverlayTransaction::SetAnimationDuration(double)
{
    // Animations added in a transaction carry their own durations here; the
    // transaction's duration would only apply to implicit ones, which the
    // overlay does not make.
}

void OverlayTransaction::SetCompletionBlock(std::function<void(bool)> completion)
{
    if (!TransactionBlocks().empty())
        TransactionBlocks().back()->block = std::move(completion);
}

void OverlayTransaction::Commit()
{
    if (Transactions().empty())
        return;
    // Keeps the group alive, since the pop drops the stack's reference before CloseIfEmpty is
    // called.
    std::shared_ptr<OverlayAnimationGroup> group = Transactions().back();
    Transactions().pop_back();
    TransactionBlocks().pop_back();
    group->CloseIfEmpty();
}

std::shared_ptr<OverlayAnimationGroup> OverlayTransaction::CurrentGroup()
{
    return Transactions().empty() ? nullptr : Transactions().back();
}
