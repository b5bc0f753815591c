// Fonts from damaged stored forms: a dynamic font over Liberation Sans, a
// bitmap font with its table and kerning, and the older versions 1, 3 (grid
// data) and 4 read through their type trees. The first input byte picks the
// form, the second the length n of the text that follows (each byte one
// UTF-16 unit, markup allowed), the rest edits the form (fuzz/FuzzStoredForm.h).
// The result is read into a fresh font, checked and woken (its bytes through
// FreeType faces), asked for the text's glyphs, and the text is laid out with
// markup, wrapping and truncation.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"
#include "tests/TextRendering/OldFontForm.h"

using namespace TextRendering;

namespace
{
// One stored font that inputs start from. The tree decides how Read() takes the bytes, so the two
// must come from the same layout.
struct BaseForm
{
    dynamic_array<UInt8> bytes{kMemTempAlloc};
    TypeTree* tree = nullptr; // null: the current layout
};
// Filled once at start-up and only read afterwards. The order of the Add calls fixes which form a
// first byte picks: 0 dynamic, 1 bitmap, 2 to 4 the old ones.
std::vector<BaseForm>* s_Forms = nullptr;
// Shared by the fonts of all inputs, so it is made once and outlives each of them.
Texture2D* s_Texture = nullptr;

template<class T>
T* New()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// The advance doubles as the glyph's width, and all records share one uv rectangle.
CharacterInfo Record(int index, float advance)
{
    CharacterInfo info;
    info.index = index;
    info.advance = advance;
    info.vert = Rectf(0, 0, advance, -10);
    info.uv = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    return info;
}

// The tree stays null here, which sends Read() to the plain binary reader.
void AddCurrentForm(Font& font)
{
    BaseForm& form = s_Forms->emplace_back();
    form.bytes = fuzzsupport::WriteStoredForm(font);
}

// The same value is transferred twice, first to describe its layout in the tree and then to write
// its bytes, so both follow the same version's fields. The tree is kept for the whole run, since
// Read() needs its root for each input that picks this form.
void AddOldForm(OldFont old)
{
    BaseForm& form = s_Forms->emplace_back();
    form.tree = new TypeTree(kMemTempAlloc);
    TypeTreeBuilder builder(*form.tree, kNoTransferInstructionFlags, &old, sizeof(old));
    builder.TransferRoot(old, "Font");
    MemoryCacheWriter cacher(form.bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(old, "Font");
    writer.GetCachedWriter().CompleteWriting();
}

// Edits touch only the bytes, so a tree still describes the form as it was first written while the
// data under it may disagree. Both readers are given the edited size as their end.
void Read(const BaseForm& base, const dynamic_array<UInt8>& bytes, Font& font)
{
    MemoryCacheReader cacher(bytes);
    if (base.tree)
    {
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
        reader.InitRead(base.tree->Root(), cacher, 0, bytes.size());
        font.VirtualRedirectTransfer(reader);
        reader.End();
        return;
    }
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    font.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fallback faces come from the text tests' fixture configuration only.
    setenv("FONTCONFIG_FILE", VELMO_TEXT_FIXTURES "/fonts.conf", 1);
    fuzzsupport::StartRuntime(false);
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    // Classes have to be registered before the type indices are assigned, and all of this has to
    // be done before New() produces the texture and fonts below.
    RegisterFontClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    s_Forms = new std::vector<BaseForm>();
    s_Texture = New<Texture2D>();
    s_Texture->InitTexture(256, 256, 1, 0, 1, 1, 0);

    Font* dynamicFont = New<Font>();
    dynamicFont->SetFontSize(16);
    FontCore& core = dynamicFont->GetCore();
    core.m_ConvertCase = kDynamicFontConvertCase;
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    // If the file cannot be opened, face is empty and the dynamic form carries only its names and
    // settings.
    const std::vector<char> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    core.m_FontData.assign(face.data(), face.data() + face.size());
    core.m_FontNames.push_back(core::string("Liberation Sans"));
    core.m_FontNames.push_back(core::string("DejaVu Sans"));
    AddCurrentForm(*dynamicFont);
    // The form holds written bytes, not the font, so the font can go as soon as it is stored.
    DestroyObject(dynamicFont);

    Font* bitmap = New<Font>();
    bitmap->SetFontSize(16);
    // The advances differ between neighbours: 'a' is 97, 97 % 3 is 1, so it gets 9; 'b' gets 10
    // and 'c' 8.
    for (int c = 'a'; c <= 'e'; ++c)
        bitmap->GetCore().m_CharacterRects.push_back(Record(c, 8.0f + c % 3));
    bitmap->GetCore().m_KerningValues.push_back(KerningPair{'a', 'b', -1.5f});
    bitmap->GetCore().m_FontNames.push_back(core::string("Pixels"));
    AddCurrentForm(*bitmap);
    DestroyObject(bitmap);

    OldFont one;
    AddOldForm(one);
    OldFont grid;
    grid.version = 3;
    grid.grid = true;
    grid.countX = grid.countY = 16;
    grid.kerning.push_back({17, 0.5f});
    AddOldForm(grid);
    OldFont four;
    four.version = 4;
    AddOldForm(four);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte also sets the alignment below. With five forms and three alignments, each
    // pairing can occur: 7 gives form 2 and alignment 1.
    const BaseForm& base = (*s_Forms)[data[0] % s_Forms->size()];
    // The length is cut to what is left: in a 10-byte input a second byte of 200 gives 8 units of
    // text and no edits.
    const size_t textLength = std::min<size_t>(data[1], size - 2);
    dynamic_array<uint16_t> text(kMemTempAlloc);
    // Bytes from 0xF0 up become symbols outside Latin-1, so 0xF5 turns into 0x26F5; lower bytes
    // stand for themselves.
    for (size_t i = 0; i < textLength; ++i)
        text.push_back(data[2 + i] >= 0xF0 ? 0x2600 + data[2 + i] : data[2 + i]);
    // Edits go to a copy, so that one input's damage does not reach the next.
    dynamic_array<UInt8> bytes(base.bytes);
    fuzzsupport::ApplyEdits(bytes, data + 2 + textLength, size - 2 - textLength);

    Font* font = New<Font>();
    Read(base, bytes, *font);
    // Set after the read, so the font has the shared texture whatever the bytes gave.
    font->SetTexture(s_Texture);
    font->CheckConsistency();
    font->AwakeAfterLoad(kDidLoadFromDisk);
    const int length = static_cast<int>(text.size());
    font->RequestCharacters(text.data(), length, 0, 0, nullptr, 1.0f);
    // The second request asks for the same text at another size and style, so the font must handle
    // both sets of glyphs.
    font->RequestCharacters(text.data(), length, 30, kStyleBold | kStyleItalic, nullptr, 2.0f);

    TextGeneratorSettings settings;
    // The settings keep plain pointers to the text and the font's core, so both have to stay in
    // place until the layout calls are done.
    settings.text = text.data();
    settings.textLength = length;
    settings.font = &font->GetCore();
    settings.maxWidth = 60.0f;
    settings.maxHeight = 40.0f;
    settings.pixelCorrect = true;
    settings.alignment = data[0] % 3;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices for each unit and four to spare: 8 units give 36, and empty text still gives
    // 4.
    vertices.resize_initialized(static_cast<size_t>(length) * 4 + 4);
    TextMeshGenerator generator(settings, vertices);
    generator.Prepare();
    generator.Run();
    generator.TextRect();
    DestroyObject(font);
    return 0;
}
