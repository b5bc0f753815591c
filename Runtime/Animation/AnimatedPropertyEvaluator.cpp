/*
 * Drives fields of a managed object from float curves by writing straight into the object's
 * memory. Binding walks each curve's dotted attribute path through the class's fields once and
 * keeps a type code and a byte offset, so evaluation needs no field lookup. The offsets hold only
 * for the class they were resolved on, and evaluation takes a raw pointer without checking it, so
 * the memory passed in must belong to an object with that layout. Binding has to come first: with
 * nothing bound, evaluation writes nothing.
 */
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"

#include <cstring>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"

namespace
{
const int32_t kObjectHeader = 16;

// Instance fields only: a static field has no place in the object's
// memory, and its offset there would land on the object's header.
ScriptingFieldPtr FindOwnField(ScriptingClassPtr klass, const char* name)
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingFieldPtr f : fields)
        if (!(ScriptingFieldGetFlags(f) & kXentraFieldStatic) && std::strcmp(ScriptingFieldGetName(f), name) == 0)
            return f;
    return nullptr;
}

// The class and its bases, nearest first, up to (not including) the
// playable behaviour or scriptable object base.
ScriptingFieldPtr FindField(ScriptingClassPtr klass, const char* name)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr behaviour = core ? core->playableBehaviour : nullptr;
    ScriptingClassPtr scriptable = core ? core->scriptableObject : nullptr;
    for (ScriptingClassPtr c = klass; c; c = ScriptingClassGetParent(c))
    {
        if ((behaviour && c == behaviour) || (scriptable && c == scriptable))
            return nullptr;
        // The full name is compared as well as the class pointer, so the walk still stops at these
        // bases when the core class table is null or lacks the entry.
        const std::string full = ScriptingClassGetNamespace(c) ? std::string(ScriptingClassGetNamespace(c)) + "." + ScriptingClassGetName(c)
                                                               : std::string(ScriptingClassGetName(c));
        if (full == "VelmoEngine.Playables.PlayableBehaviour" || full == "VelmoEngine.ScriptableObject")
            return nullptr;
        if (ScriptingFieldPtr f = FindOwnField(c, name))
            return f;
    }
    return nullptr;
}
}

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator() : m_Bound(kMemDynamicArray) {}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (BoundProperty* p : m_Bound)
        VELMO_DELETE(p, kMemAnimation);
    m_Bound.clear_dealloc();
}

// Resolves one path segment per turn, adding up offsets until the segment without a following dot.
// The out parameters are written only on success, so a caller's values survive a failed bind.
bool AnimatedPropertyEvaluator::BindAttribute(ScriptingClassPtr klass, const char* attribute, int32_t& elementType, int32_t& offset)
{
    if (!klass || !attribute)
        return false;
    const std::string path(attribute);
    size_t begin = 0;
    int32_t running = 0;
    int level = 0;
    ScriptingClassPtr current = klass;
    while (true)
    {
        const size_t dot = path.find('.', begin);
        const std::string name = path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        if (!current)
            return false;
        ScriptingFieldPtr field = FindField(current, name.c_str());
        if (!field)
            return false;
        running += ScriptingFieldGetOffset(field);
        // Field offsets count from the start of an object, header included, but a struct embedded
        // in another object has no header of its own. With an outer field at 24 and an inner one
        // reported at 20, the value lies at 24 + 20 - 16 = 28. The first level keeps its header
        // because evaluation starts from the object's beginning.
        if (level > 0)
            running -= kObjectHeader;
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        if (dot == std::string::npos)
        {
            // The last segment must be one of the three types that evaluation can write; a path
            // ending on a whole struct or an integer is refused.
            const int code = ScriptingTypeGetTypeCode(type);
            if (code != kBoolean && code != kSingle && code != kDouble)
                return false;
            elementType = code;
            offset = running;
            return true;
        }
        // Only a struct is embedded in the object's memory; the offsets of a
        // referenced object's fields would land on the reference itself.
        current = ScriptingClassFromType(type);
        if (!current || !ScriptingClassIsValueType(current))
            return false;
        begin = dot + 1;
        ++level;
    }
}

// Curves that don't bind are skipped without an error and the rest still take effect. A null
// object gives a null class, which binds nothing. Properties are appended, so calling this again
// adds to the earlier ones.
void AnimatedPropertyEvaluator::Init(const dynamic_array<FloatCurve>& curves, ScriptingObjectPtr object)
{
    ScriptingClassPtr klass = object ? ScriptingObjectGetClass(object) : nullptr;
    for (const FloatCurve& curve : curves)
    {
        int32_t type = 0, offset = 0;
        if (!BindAttribute(klass, curve.attribute.c_str(), type, offset))
            continue;
        BoundProperty* p = VELMO_NEW(BoundProperty, kMemAnimation);
        p->elementType = type;
        p->offset = offset;
        p->curve = curve.curve;
        m_Bound.push_back(p);
    }
}

void AnimatedPropertyEvaluator::Evaluate(void* objectMemory, float time)
{
    if (!objectMemory)
        return;
    char* base = static_cast<char*>(objectMemory);
    for (BoundProperty* p : m_Bound)
    {
        // A single key is a constant, so its value is taken directly and the time is ignored.
        const float v = p->curve.GetKeyCount() == 1 ? p->curve.GetKey(0).value : p->curve.Evaluate(time);
        switch (p->elementType)
        {
            case kSingle:
                std::memcpy(base + p->offset, &v, sizeof(float));
                break;
            case kDouble:
            {
                const double d = v;
                std::memcpy(base + p->offset, &d, sizeof(double));
                break;
            }
            case kBoolean:
                // Values within 0.001 of zero count as false: 0.0005 gives 0, while 0.5 and -0.5
                // both give 1.
                base[p->offset] = (v > 0.001f || v < -0.001f) ? 1 : 0;
                break;
            default:
                break;
        }
    }
}

// The caller owns the result and releases it with DestroyAnimatedPropertyEvaluator. It is non-null
// even when no curve could be bound.
AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const dynamic_array<FloatCurve>* curves, ScriptingObjectPtr object)
{
    if (!curves || !object)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = VELMO_NEW(AnimatedPropertyEvaluator, kMemAnimation);
    evaluator->Init(*curves, object);
    return evaluator;
}

// Takes the pointer by reference and clears it, so a second call with the same variable does
// nothing.
void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator)
{
    if (evaluator)
        VELMO_DELETE(evaluator, kMemAnimation);
    evaluator = nullptr;
}
