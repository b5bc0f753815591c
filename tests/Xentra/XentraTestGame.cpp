/*
 * Builds the managed side of the Game assembly for the tests and defines the few members the
 * header leaves out of line. RegisterGameAssembly only hands the runtime a name and a callback;
 * RegisterGame then binds each C++ class to the image it is given. Order matters there: bases,
 * field types and attribute classes are bound before the classes that use them.
 */
#include "tests/Xentra/XentraTestGame.h"

#include "Platform/Xentra/XentraRegistration.h"

std::atomic<int> Tracked::s_Finalized{0};
XentraString* Tracked::s_Name = nullptr;

void Mover::Fail(XentraString* why)
{
    // Leaves by a C++ throw, which the runtime's invoker catches and hands to the caller as the
    // exception result.
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException,
                                                           xentra_string_to_utf8(why).c_str()));
}

void Mover::Stuck()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "stuck"));
}

bool Countdown::MoveNext()
{
    if (remaining <= 0)
        return false;
    // The box copies the value, so the decrement below does not change it: starting from 2, the
    // calls yield 2, then 1, then false.
    current = xentra_value_box(xentra_core_classes().int32, &remaining);
    --remaining;
    return true;
}

namespace
{
void RegisterGame(XentraImage* image)
{
    XentraClassBuilder<Vector3>(image, "Game", "Vector3")
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);
    XentraClassBuilder<Team>(image, "Game", "Team").Value("Red", Team::Red).Value("Blue", Team::Blue);
    XentraClassBuilder<Wide>(image, "Game", "Wide").Value("Big", Wide::Big);
    // Tests read these fields by index and offset, so keep their order in step with the class.
    XentraClassBuilder<Mover, XentraObject>(image, "Game", "Mover")
        .Field("speed", &Mover::speed)
        .Field("steps", &Mover::steps)
        .Field("label", &Mover::label, kXentraFieldPrivate)
        .Field("position", &Mover::position)
        .Field("team", &Mover::team)
        .Constructor(&Mover::Construct)
        .Method("Step", &Mover::Step)
        .VirtualMethod("Scaled", &Mover::Scaled)
        .Method("Move", &Mover::Move)
        .Method("GetLabel", &Mover::GetLabel)
        .Method("Fail", &Mover::Fail)
        .Method("Stuck", &Mover::Stuck)
        .Method("Rest", &Mover::Rest)
        .Method("Twice", &Mover::Twice)
        .Method("Origin", &Mover::Origin)
        .Method("Offset", &Mover::Offset);
    // FastScaled overrides Mover's Scaled through the shared registered name, not through C++
    // virtual dispatch: 1 gives 1 * 2 * 3 = 6.
    XentraClassBuilder<FastMover, Mover>(image, "Game", "FastMover")
        .Field("boost", &FastMover::boost)
        .Field("path", &FastMover::path)
        .VirtualMethod("Scaled", &FastMover::FastScaled);
    XentraClassBuilder<Tracked, XentraObject>(image, "Game", "Tracked").Field("value", &Tracked::value).StaticField("s_Name", &Tracked::s_Name);
    XentraClassBuilder<Flock, XentraObject>(image, "Game", "Flock").Field("tag", &Flock::tag).Field("members", &Flock::members);
    XentraClassBuilder<Countdown, XentraIEnumerator>(image, "Game", "Countdown")
        .Field("remaining", &Countdown::remaining)
        .Field("current", &Countdown::current);

    XentraClass* serializeField = XentraClassBuilder<SerializeField, XentraAttributeObject>(image, "Game", "SerializeField");
    XentraClass* strict = XentraClassBuilder<SerializeFieldStrict, SerializeField>(image, "Game", "SerializeFieldStrict");
    XentraClass* formerly = XentraClassBuilder<FormerlyNamed, XentraAttributeObject>(image, "Game", "FormerlyNamed")
                                .Field("oldName", &FormerlyNamed::oldName);
    // Made only after FormerlyNamed is bound, since creating an object needs its class.
    FormerlyNamed* renamedFrom = xentra_new<FormerlyNamed>();
    renamedFrom->oldName = xentra_string_new("m_OldName");
    // Each FieldAttribute or MethodAttribute applies to the member registered just before it, so
    // moving a line changes its target.
    XentraClassBuilder<Annotated, XentraObject>(image, "Game", "Annotated")
        .Attribute(serializeField)
        .Field("plain", &Annotated::plain)
        .Field("marked", &Annotated::marked)
        .FieldAttribute(strict)
        .Field("renamed", &Annotated::renamed)
        .FieldAttribute(formerly, renamedFrom)
        .Method("Tick", &Annotated::Tick)
        .MethodAttribute(serializeField);
}
} // namespace

void RegisterGameAssembly() { xentra_declare_assembly("Game.dll", &RegisterGame); }
