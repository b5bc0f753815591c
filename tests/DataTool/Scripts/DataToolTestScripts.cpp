/*
 * Describes a set of test script types to the Xentra runtime under one assembly name.
 * DeclareDataToolScriptsAssembly hands the runtime that name and a callback; the callback gets an
 * image and fills it through builders, enums by named value and the other types by field name and
 * member pointer. The strings are separate from the C++ members they stand beside, so a member
 * renamed or added in the header has to be changed here as well.
 */
#include "tests/DataTool/Scripts/DataToolTestScripts.h"

#include "Platform/Xentra/XentraRuntime.h"

namespace Fixtures
{
// The extern declaration in the header gives this const external linkage; without it, a
// namespace-scope const would be private to this file.
const char kDataToolScriptsAssembly[] = "DataToolScripts.dll";

namespace
{
// Given to Span, Note and Chapter, the plain types that behaviours hold as data; the enums and the
// two behaviours are registered without it.
const uint32_t kSerializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;

// Each type is described ahead of the types that have it as a field: Span before Note, Note before
// Chapter, Marker before Showcase.
void RegisterDataToolScripts(XentraImage* image)
{
    // The values have gaps, so position and number differ: Eager is second in the list but is
    // stored as 3.
    XentraClassBuilder<Mood>(image, "Fixtures", "Mood").Value("Calm", Mood::Calm).Value("Eager", Mood::Eager).Value("Loud", Mood::Loud);
    // High is 200, which fits the enum's uint8_t but would read as -56 if the byte were taken as
    // signed. No name has the value 0.
    XentraClassBuilder<Grade>(image, "Fixtures", "Grade").Value("Low", Grade::Low).Value("High", Grade::High);
    XentraClassBuilder<Span>(image, "Fixtures", "Span", kSerializable).Field("from", &Span::from).Field("to", &Span::to);
    XentraClassBuilder<Note, XentraObject>(image, "Fixtures", "Note", kSerializable)
        .Field("text", &Note::text)
        .Field("weight", &Note::weight)
        .Field("owner", &Note::owner)
        .Field("parts", &Note::parts)
        .Field("lines", &Note::lines);
    XentraClassBuilder<Chapter, XentraObject>(image, "Fixtures", "Chapter", kSerializable)
        .Field("heading", &Chapter::heading)
        .Field("notes", &Chapter::notes)
        .Field("range", &Chapter::range);
    XentraClassBuilder<Marker, VelmoEngine::MonoBehaviour>(image, "Fixtures", "Marker").Field("id", &Marker::id).Field("reach", &Marker::reach);
    // The fields are listed in the order of the members in the header, which makes a forgotten one
    // easy to spot.
    XentraClassBuilder<Showcase, VelmoEngine::MonoBehaviour>(image, "Fixtures", "Showcase")
        .Field("flag", &Showcase::flag)
        .Field("count", &Showcase::count)
        .Field("small", &Showcase::small)
        .Field("shortValue", &Showcase::shortValue)
        .Field("longValue", &Showcase::longValue)
        .Field("ulongValue", &Showcase::ulongValue)
        .Field("ratio", &Showcase::ratio)
        .Field("precise", &Showcase::precise)
        .Field("title", &Showcase::title)
        .Field("untitled", &Showcase::untitled)
        .Field("mood", &Showcase::mood)
        .Field("grade", &Showcase::grade)
        .Field("numbers", &Showcase::numbers)
        .Field("weights", &Showcase::weights)
        .Field("names", &Showcase::names)
        .Field("tags", &Showcase::tags)
        .Field("span", &Showcase::span)
        .Field("spans", &Showcase::spans)
        .Field("note", &Showcase::note)
        .Field("notes", &Showcase::notes)
        .Field("chapters", &Showcase::chapters)
        .Field("other", &Showcase::other)
        .Field("component", &Showcase::component)
        .Field("marker", &Showcase::marker)
        .Field("markers", &Showcase::markers)
        .Field("stored", &Showcase::stored)
        .Field("anything", &Showcase::anything)
        .Field("nothing", &Showcase::nothing)
        .Field("aim", &Showcase::aim)
        .Field("cell", &Showcase::cell)
        .Field("position", &Showcase::position)
        .Field("voxel", &Showcase::voxel)
        .Field("plane", &Showcase::plane)
        .Field("rotation", &Showcase::rotation)
        .Field("tint", &Showcase::tint)
        .Field("shade", &Showcase::shade)
        .Field("area", &Showcase::area)
        .Field("tiles", &Showcase::tiles)
        .Field("box", &Showcase::box)
        .Field("region", &Showcase::region)
        .Field("pose", &Showcase::pose)
        .Field("layers", &Showcase::layers)
        .Field("property", &Showcase::property)
        .Field("path", &Showcase::path)
        .Field("palette", &Showcase::palette)
        .Field("curve", &Showcase::curve)
        .Field("gradient", &Showcase::gradient)
        .Field("padding", &Showcase::padding);
}
} // namespace
} // namespace Fixtures

void DeclareDataToolScriptsAssembly()
{
    xentra_declare_assembly(Fixtures::kDataToolScriptsAssembly, &Fixtures::RegisterDataToolScripts);
}
