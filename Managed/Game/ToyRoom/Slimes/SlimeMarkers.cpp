/*
 * Registers the toy room's tag types and the two fixed-answer behaviours in the given image. One
 * class template serves a whole family of tags: an integer sequence is expanded so that index N
 * yields both the type and its name from a table.
 */
#include "Managed/Game/ToyRoom/Slimes/SlimeMarkers.h"

namespace Game
{
namespace
{
// One distinct type per tag; the registered name is all that tells them apart.
template<int N>
class MarkerOf : public VelmoEngine::MonoBehaviour
{
};

// These derive from the plain managed object instead of MonoBehaviour, so they are data that a
// field can hold and not components.
template<int N>
class PlainTagOf : public XentraObject
{
};

template<int... N>
void RegisterMarkers(XentraImage* image, std::integer_sequence<int, N...>)
{
    // The order ties name to type: index 0 is MarkerA and index 15 is MarkerP. Moving an entry
    // gives an existing type another name.
    static const char* const markerNames[] = {"MarkerA", "MarkerB", "MarkerC", "MarkerD", "MarkerE", "MarkerF", "MarkerG", "MarkerH",
                                              "MarkerI", "MarkerJ", "MarkerK", "MarkerL", "MarkerM", "MarkerN", "MarkerO", "MarkerP"};
    (XentraClassBuilder<MarkerOf<N>, VelmoEngine::MonoBehaviour>(image, "", markerNames[N]), ...);
}

template<int... N>
void RegisterPlainTags(XentraImage* image, std::integer_sequence<int, N...>)
{
    static const char* const tagNames[] = {"PlainTagA", "PlainTagB", "PlainTagC", "PlainTagD", "PlainTagE"};
    (XentraClassBuilder<PlainTagOf<N>, XentraObject>(image, "", tagNames[N], kXentraTypeAttrPublic | kXentraTypeAttrSerializable), ...);
}
} // namespace

void RegisterSlimeMarkerClasses(XentraImage* image)
{
    // The length must not exceed the 16 names in the table, or the expansion would read past its
    // end.
    RegisterMarkers(image, std::make_integer_sequence<int, 16>());
    RegisterPlainTags(image, std::make_integer_sequence<int, 5>());
    XentraClassBuilder<FixedAnswerA, VelmoEngine::MonoBehaviour>(image, "", "FixedAnswerA")
        .Field("answerValue", &FixedAnswerA::answerValue)
        .Constructor(&FixedAnswerA::Ctor)
        .Method("GetValue", &FixedAnswerA::GetValue)
        .Method("GetFlag", &FixedAnswerA::GetFlag)
        .Method("GetPoint", &FixedAnswerA::GetPoint);
    XentraClassBuilder<FixedAnswerB, VelmoEngine::MonoBehaviour>(image, "", "FixedAnswerB")
        .Field("answerValue", &FixedAnswerB::answerValue)
        .Constructor(&FixedAnswerB::Ctor)
        .Method("GetValue", &FixedAnswerB::GetValue)
        .Method("GetFlag", &FixedAnswerB::GetFlag)
        .Method("GetPoint", &FixedAnswerB::GetPoint);
}
} // namespace Game
