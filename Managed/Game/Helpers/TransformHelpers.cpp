/*
 * Resets and copies transform poses and searches the scene graph by name. The exact-name search
 * and the first-match pattern search share one recursive walk that takes the test as a parameter;
 * collecting has its own walk, which does not stop at a match. Pattern searches fetch their
 * expression once from a small per-thread store and carry it, with one match buffer, through the
 * whole walk.
 */
#include "Managed/Game/Helpers/TransformHelpers.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;

namespace
{
namespace transform_helpers_local
{
Transform* Required(Transform* t)
{
    if (!Object::op_Implicit(t))
        RaiseNullReference();
    return t;
}
} // namespace transform_helpers_local

// Compiled patterns kept per thread, the most recently used first: helpers
// search with the same few patterns over and over, and building an
// expression costs more than testing a few dozen names with it. A pattern
// that does not compile is never kept, so it raises on every call.
struct CompiledPattern
{
    std::string text;
    // Shared ownership lets a running search keep its expression even if the entry is pushed out
    // of the store meanwhile.
    std::shared_ptr<const std::regex> expression;
};
constexpr size_t kKeptPatterns = 16;

// Looks the pattern up in the store, moves a hit to the front, and otherwise compiles it and puts
// it there. The null check comes first because the text conversion needs a string.
std::shared_ptr<const std::regex> Compile(XentraString* pattern)
{
    if (!pattern)
        xentra_raise_exception(xentra_get_exception_argument_null("pattern"));
    // One store per thread, so no lock is needed.
    thread_local std::vector<CompiledPattern> kept;
    const Utf8Text text(pattern);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        // The sizes must be compared first: std::equal reads text.size() characters from the kept
        // text and would run past the end of a shorter one.
        if (kept[i].text.size() != text.size() || !std::equal(text.begin(), text.end(), kept[i].text.begin()))
            continue;
        // Moves entry i to the front and shifts the ones before it back by one: with A, B, C and i
        // = 2 the order becomes C, A, B.
        std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return kept.front().expression;
    }
    std::string source(text.begin(), text.size());
    std::shared_ptr<const std::regex> expression;
    try
    {
        expression = std::make_shared<const std::regex>(source, std::regex::ECMAScript);
    }
    catch (const std::regex_error& e)
    {
        RaiseArgument(("parsing \"" + source + "\" - " + e.what()).c_str());
    }
    // The last entry is the one unused for longest. Dropping it before the insert keeps the store
    // at 16 at most.
    if (kept.size() == kKeptPatterns)
        kept.pop_back();
    kept.insert(kept.begin(), CompiledPattern{std::move(source), expression});
    return expression;
}

// A search of one name. The caller's match results are reused from name to
// name: a search without them makes and frees their storage each time,
// a third of what testing a short name costs.
bool Matches(Transform* t, const std::regex& pattern, std::cmatch& match)
{
    // The match results point into this local text, which ends with the call, so callers may use
    // only the returned bool and never read the match.
    const Utf8Text name(t->get_name());
    return std::regex_search(name.begin(), name.end(), match, pattern);
}

// Returns at the first hit, so later siblings are not visited. For R with children A and B, and X
// under A, the order is R, A, X, B.
template<class Test>
Transform* FindPreOrder(Transform* t, bool includeSelf, const Test& test)
{
    if (includeSelf && test(t))
        return t;
    const int32_t count = t->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // includeSelf concerns the starting transform alone; everything below it is tested, hence
        // the fixed true.
        Transform* found = FindPreOrder(transform_helpers_local::Required(t->GetChild(i)), true, test);
        if (Object::op_Inequality(found, nullptr))
            return found;
    }
    return nullptr;
}

// Appends to the caller's list in walk order and goes on below a match, so a matching parent and
// its matching child are both listed.
void CollectPreOrder(Transform* t, const std::regex& pattern, std::cmatch& match, XentraListRef<Transform*> list, bool includeSelf)
{
    if (includeSelf && Matches(t, pattern, match))
        ListAdd(list, t);
    const int32_t count = t->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        CollectPreOrder(transform_helpers_local::Required(t->GetChild(i)), pattern, match, list, true);
}
} // namespace

void ResetLocalTransform(Transform* transform)
{
    // This check covers the two calls after it as well.
    transform_helpers_local::Required(transform)->set_localPosition(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
    transform->set_localScale(VelmoEngine::Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localRotation(VelmoEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
}

// The reset has to follow the parenting, because local values are relative to the parent held at
// that time; afterwards the transform sits exactly on its new parent.
void AttachAndReset(Transform* transform, Transform* parent)
{
    transform_helpers_local::Required(transform)->set_parent(parent);
    ResetLocalTransform(transform);
}

// Copies world position and rotation only; the scale stays as it was.
void CopyWorldPose(Transform* transform, Transform* source)
{
    transform_helpers_local::Required(transform)->set_position(transform_helpers_local::Required(source)->get_position());
    transform->set_rotation(source->get_rotation());
}

Transform* TransformFindDescendantByName(Transform* transform, XentraString* name, bool includeSelf)
{
    return FindPreOrder(transform_helpers_local::Required(transform), includeSelf, [name](Transform* t) { return StringEquals(t->get_name(), name); });
}

Transform* TransformFindDescendantNamed(Transform* transform, XentraString* name, bool includeSelf)
{
    // Answered before the transform is checked, so a null name gives null even with a null
    // transform.
    if (!name)
        return nullptr;
    return TransformFindDescendantByName(transform, name, includeSelf);
}

// Tests direct children only, neither the parent itself nor anything deeper. A null pattern raises
// here, unlike in FindDescendantByPattern.
Transform* FindChildByPattern(Transform* parent, XentraString* pattern)
{
    const std::shared_ptr<const std::regex> expression = Compile(pattern);
    std::cmatch match;
    const int32_t count = transform_helpers_local::Required(parent)->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = transform_helpers_local::Required(parent->GetChild(i));
        if (Matches(child, *expression, match))
            return child;
    }
    return nullptr;
}

Transform* FindDescendantByPattern(Transform* transform, XentraString* pattern, bool includeSelf)
{
    // An absent pattern means nothing to find, so no error is raised and the transform is not
    // looked at.
    if (!pattern)
        return nullptr;
    const std::shared_ptr<const std::regex> expression = Compile(pattern);
    std::cmatch match;
    return FindPreOrder(transform_helpers_local::Required(transform), includeSelf,
                        [&expression, &match](Transform* t) { return Matches(t, *expression, match); });
}

// Adds to what the list already holds without clearing it, so several searches can gather into one
// list. The checks run in the order list, pattern, transform, and nothing is added if one fails.
void CollectDescendantsByPattern(Transform* transform, XentraString* pattern, XentraListRef<Transform*> list, bool includeSelf)
{
    if (!list)
        RaiseNullReference();
    const std::shared_ptr<const std::regex> expression = Compile(pattern);
    std::cmatch match;
    CollectPreOrder(transform_helpers_local::Required(transform), *expression, match, list, includeSelf);
}

// No match gives an empty list, not null; a null pattern still raises.
XentraListRef<Transform*> FindAllDescendantsByPattern(Transform* transform, XentraString* pattern, bool includeSelf)
{
    XentraListRef<Transform*> list = NewList<Transform*>();
    CollectDescendantsByPattern(transform, pattern, list, includeSelf);
    return list;
}

void RegisterTransformUtilClasses(XentraImage* image)
{
    // The free functions are registered as methods of this memberless class. The cast picks the
    // three-argument search, since the header also has a two-argument overload and the bare name
    // would be ambiguous.
    XentraClassBuilder<TransformUtil, XentraObject>(image, "", "TransformUtil", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("ResetLocalTransform", &ResetLocalTransform)
        .Method("AttachAndReset", &AttachAndReset)
        .Method("CopyWorldPose", &CopyWorldPose)
        .Method("TransformFindDescendantByName", static_cast<Transform* (*)(Transform*, XentraString*, bool)>(&TransformFindDescendantByName))
        .Method("TransformFindDescendantNamed", &TransformFindDescendantNamed)
        .Method("FindChildByPattern", &FindChildByPattern)
        .Method("FindDescendantByPattern", &FindDescendantByPattern)
        .Method("CollectDescendantsByPattern", &CollectDescendantsByPattern)
        .Method("FindAllDescendantsByPattern", &FindAllDescendantsByPattern);
}
} // namespace Game
