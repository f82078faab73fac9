/*
 * Connects the managed GUIElement, GUITexture, GUIText, Font and GUILayer classes to their native
 * objects. A binding resolves the script handle to its native object first, converts the
 * arguments, calls the object and converts the answer back. The table near the end pairs managed
 * method names with these functions, and GetGUIElementBindings hands it out. Pixel insets, pixel
 * offsets and float spacings must pass AcceptFiniteScriptValues before they are stored. One path
 * runs the other way: the hook set by InstallFontTextureRebuiltHook calls from a native font into
 * its script object.
 */
#include "Runtime/ExportGenerated/GUIElementBindings.h"
#include "Runtime/Mono/MainThreadReleases.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUIText.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <type_traits>
#include <vector>

namespace
{
namespace GUIElementBindings
{
// The bindings use two conversions per class. The OrThrow form serves self and gives a reference
// that needs no test; the plain form serves optional arguments and may give null, which
// CameraRectangle tests for.
ILVAR_GRAPHICS_CONVERSION(Camera)
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(Texture)
ILVAR_GRAPHICS_CONVERSION(GUIElement)
ILVAR_GRAPHICS_CONVERSION(GUITexture)
ILVAR_GRAPHICS_CONVERSION(GUIText)
ILVAR_GRAPHICS_CONVERSION(GUILayer)
ILVAR_GRAPHICS_CONVERSION(Font)

// A character argument arrives in a word: only its low 16 bits are the UTF-16 unit.
unsigned CharacterCode(int word)
{
    // A word of 0x00010041 gives 0x41, the letter A, and -1 gives 0xFFFF. One call can therefore
    // name a single UTF-16 unit, not a code point above 0xFFFF.
    return unsigned(word) & 0xFFFFu;
}

// ---- GUIElement ----

// The camera's pixel rectangle without its window origin, or the window's.
Rectf CameraRectangle(ScriptingObjectPtr camera)
{
    // A camera handle that resolves to nothing is no error: the window's size is used instead.
    if (Camera* resolved = ManagedObjectToCamera(camera))
    {
        const Rectf rect = resolved->GetPixelRect(false);
        // The origin is dropped so that positions count from the camera's own corner: a camera at
        // (100, 50) sized 640 by 480 gives (0, 0, 640, 480).
        return Rectf(0.0f, 0.0f, rect.width, rect.height);
    }
    // Without a render manager the rectangle is 0 by 0 at the origin.
    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf(0, 0, 0, 0);
    return Rectf(0.0f, 0.0f, window.width, window.height);
}

ManagedBoolResult GUIElement_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* position, ScriptingObjectPtr camera)
{
    // The element is resolved before the camera, so a missing element throws before the camera is
    // looked at.
    GUIElement& element = ManagedObjectToGUIElementOrThrow(self);
    // The script passes a 3D position, but only x and y take part in the test; z is ignored.
    return ToManagedBool(element.HitTest(Vector2f(position->x, position->y), CameraRectangle(camera)));
}

Rectf GUIElement_CUSTOM_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    GUIElement& element = ManagedObjectToGUIElementOrThrow(self);
    // The rectangle comes from the same helper as in the hit test, so for one camera both calls
    // work with the same area.
    return element.GetScreenRect(CameraRectangle(camera));
}

// ---- GUITexture ----

void GUITexture_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ManagedObjectToGUITextureOrThrow(self).GetColor();
}
void GUITexture_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ManagedObjectToGUITextureOrThrow(self).SetColor(*value);
}
ScriptingObjectPtr GUITexture_Get_Custom_PropTexture(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToGUITextureOrThrow(self).GetTexture());
}
void GUITexture_Set_Custom_PropTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Only self has to resolve. The texture goes through the plain conversion, and a null answer
    // is passed on to SetTexture as it is.
    ManagedObjectToGUITextureOrThrow(self).SetTexture(ManagedObjectToTexture(texture));
}
void GUITexture_CUSTOM_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* value)
{
    *value = ManagedObjectToGUITextureOrThrow(self).GetPixelInset();
}
void GUITexture_CUSTOM_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value)
{
    // The texture is resolved ahead of the check because its instance ID goes along with the
    // check. The four components are judged together: when the check refuses them, the old inset
    // stays whole.
    GUITexture& texture = ManagedObjectToGUITextureOrThrow(self);
    if (AcceptFiniteScriptValues("GUITexture.pixelInset", {value->x, value->y, value->width, value->height}, texture.GetInstanceID()))
        texture.SetPixelInset(*value);
}

// A new RectOffset owning a copy of the four borders (its finalizer frees it).
ScriptingObjectPtr GUITexture_Get_Custom_PropBorder(ScriptingObjectPtr self)
{
    // Resolved before anything is allocated, so a missing texture throws without leaving a record
    // that no managed object owns.
    const GUITexture& texture = ManagedObjectToGUITextureOrThrow(self);
    ScriptingObjectPtr offset = CreateManagedObject(GetScriptingManager().GetCommonClass(kCommonRectOffset));
    RectOffset* record = new RectOffset();
    // Must be listed, because RectOffset's Cleanup ends in DeleteRecord, which takes the record
    // off the same list before deleting it.
    ListLiveManagedRecord(record);
    // These are copies: a script that changes the returned RectOffset does not change the texture
    // until it assigns the object back through the border setter.
    record->m_Left = texture.GetLeftBorder();
    record->m_Right = texture.GetRightBorder();
    record->m_Top = texture.GetTopBorder();
    record->m_Bottom = texture.GetBottomBorder();
    *reinterpret_cast<RectOffset**>(reinterpret_cast<char*>(offset) + kManagedObjectHeaderSize) = record;
    return offset;
}
void GUITexture_Set_Custom_PropBorder(ScriptingObjectPtr self, ScriptingObjectPtr border)
{
    GUITexture& texture = ManagedObjectToGUITextureOrThrow(self);
    // The record's address sits directly behind the managed object header, where the getter above
    // stores it. A null border and a handle whose field is still null both end up as a null record
    // and raise the same exception.
    const RectOffset* record =
        border != nullptr ? *reinterpret_cast<RectOffset* const*>(reinterpret_cast<const char*>(border) + kManagedObjectHeaderSize) : nullptr;
    if (record == nullptr)
        ThrowNullReferenceForMissingObject();
    // Only the four numbers are passed, in the order left, right, top, bottom, so the texture
    // keeps no tie to the script's record, which may be finalized later.
    texture.SetBorders(record->m_Left, record->m_Right, record->m_Top, record->m_Bottom);
}

// ---- GUIText ----

ScriptingStringPtr GUIText_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(ManagedObjectToGUITextOrThrow(self).GetText());
}
void GUIText_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    ManagedObjectToGUITextOrThrow(self).SetText(ManagedStringToString(text));
}

// The text's own instance of the material it draws with, kept on the text once made.
ScriptingObjectPtr GUIText_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    GUIText& text = ManagedObjectToGUITextOrThrow(self);
    // Reading this property can change the text. If the material is not yet the text's own, a
    // different pointer comes back and is stored, so the next read finds it; if it is, the
    // pointers are equal and nothing is written.
    Material* material = text.GetMaterial();
    Material* instance = Material::GetInstantiatedMaterial(material, text.GetInstanceID(), false);
    if (instance != material)
        text.SetMaterial(instance);
    return GetManagedWrapper(instance);
}
void GUIText_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // The given material is stored as it is, without making an instance. That step waits until the
    // material is next read through the getter.
    ManagedObjectToGUITextOrThrow(self).SetMaterial(ManagedObjectToMaterial(material));
}
void GUIText_CUSTOM_Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ManagedObjectToGUITextOrThrow(self).GetPixelOffset();
}
void GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    // As with the pixel inset, x and y are accepted or refused together, and a refusal keeps the
    // old offset.
    GUIText& text = ManagedObjectToGUITextOrThrow(self);
    if (AcceptFiniteScriptValues("GUIText.pixelOffset", {value->x, value->y}, text.GetInstanceID()))
        text.SetPixelOffset(*value);
}
ScriptingObjectPtr GUIText_Get_Custom_PropFont(ScriptingObjectPtr self)
{
    return GetManagedWrapper(ManagedObjectToGUITextOrThrow(self).GetFont());
}
void GUIText_Set_Custom_PropFont(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    ManagedObjectToGUITextOrThrow(self).SetFont(ManagedObjectToFont(font));
}

// The getter is a template argument, so a plain int or float property needs just a table row and
// no function of its own. richText has separate functions because bools cross the boundary in
// their own argument and result types.
template<class V, V (GUIText::*Getter)() const>
V GetText(ScriptingObjectPtr self)
{
    return (ManagedObjectToGUITextOrThrow(self).*Getter)();
}
// A spacing that is not finite would lay the text out at NaN: refused with one warning.
template<class V, void (GUIText::*Setter)(V)>
void SetText(ScriptingObjectPtr self, V value)
{
    GUIText& text = ManagedObjectToGUITextOrThrow(self);
    // The test is compiled only for float properties, here lineSpacing and tabSize. The int
    // properties go straight to their setter, since an int cannot hold NaN or infinity.
    if constexpr (std::is_floating_point_v<V>)
    {
        if (!AcceptFiniteScriptValues("GUIText", {value}, text.GetInstanceID()))
            return;
    }
    (text.*Setter)(value);
}
ManagedBoolResult GUIText_Get_Custom_PropRichText(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToGUITextOrThrow(self).GetRichText());
}
void GUIText_Set_Custom_PropRichText(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ManagedObjectToGUITextOrThrow(self).SetRichText(IsManagedTrue(value));
}

// ---- Font ----

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    // The font holds its material as a reference by ID, which Deref turns into the object.
    return GetManagedWrapper(ManagedObjectToFontOrThrow(self).GetMaterial().Deref());
}
void Font_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    PPtr<Material> reference;
    // The ID is read from the handle without resolving the native material. A null handle becomes
    // ID 0, which means no material.
    reference.SetInstanceID(material != nullptr ? GetInstanceIDFromManagedObject(material) : 0);
    font.SetMaterial(reference);
}
// A dynamic font answers whether it can render the character, a static one whether its table has it.
ManagedBoolResult Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, int character)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    const unsigned code = CharacterCode(character);
    return ToManagedBool(font.HasCharacter(code));
}
ScriptingArrayPtr Font_Get_Custom_PropFontNames(ScriptingObjectPtr self)
{
    return StringVectorToManagedArray(ManagedObjectToFontOrThrow(self).GetFontNames());
}
void Font_Set_Custom_PropFontNames(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    // The managed strings are converted into a native list first, so that it can be compared with
    // the font's names and passed on as one value.
    std::vector<std::string> list;
    for (size_t i = 0; i < GetScriptingArrayLength(names); ++i)
        list.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(names, i))));
    // A static font keeps its names: the script gets an error tied to this font, and nothing is
    // stored.
    if (!font.IsDynamic())
    {
        ScriptError("Font.names can only be set for dynamic fonts.", font.GetInstanceID());
        return;
    }
    // Assigning the names the font already has must not trigger the work of SetFontNames. The
    // comparison minds order, so the same names in another order count as a change.
    if (list == font.GetFontNames())
        return;
    font.SetFontNames(list);
}

// The managed character record (the engine's keeps its flag further on).
struct ManagedCharacterInfo
{
    // Arrays of this record are read and written in place, so the fields must sit where the
    // managed struct has them: index at 0, uv at 4, vert at 20, width at 36, size at 40, style at
    // 44.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    UInt8 flipped;
};
// The flag ends at byte 49 and 4-byte alignment rounds the size up to 52, which is also the step
// between array elements. A changed field stops the build here instead of shifting the data
// scripts see.
static_assert(sizeof(ManagedCharacterInfo) == 52 && offsetof(ManagedCharacterInfo, flipped) == 48, "managed layout");

ManagedCharacterInfo ToManaged(const CharacterInfo& info)
{
    ManagedCharacterInfo managed{};
    managed.index = int32_t(info.index);
    managed.uv = info.uv;
    managed.vert = info.vert;
    managed.width = info.width;
    managed.size = info.size;
    managed.style = info.style;
    // Written as exactly 0 or 1; in the other direction the setter below takes any nonzero byte as
    // true.
    managed.flipped = info.flipped ? 1 : 0;
    return managed;
}

ScriptingArrayPtr Font_Get_Custom_PropCharacterInfo(ScriptingObjectPtr self)
{
    // A reference to the font's own vector, not a copy, so its characters must not change until
    // the loop below has finished.
    const std::vector<CharacterInfo>& infos = ManagedObjectToFontOrThrow(self).GetCharacterInfos();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonCharacterInfo), infos.size());
    // For an empty list the element address is not asked for. The loop then does not run, and the
    // script gets an array of length zero rather than null.
    ManagedCharacterInfo* out = infos.empty() ? nullptr : static_cast<ManagedCharacterInfo*>(GetScriptingArrayStart(array, sizeof(ManagedCharacterInfo)));
    for (size_t i = 0; i < infos.size(); ++i)
        out[i] = ToManaged(infos[i]);
    return array;
}
void Font_Set_Custom_PropCharacterInfo(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    const size_t count = GetScriptingArrayLength(array);
    const ManagedCharacterInfo* in = count != 0 ? static_cast<const ManagedCharacterInfo*>(GetScriptingArrayStart(array, sizeof(ManagedCharacterInfo))) : nullptr;
    // The whole table is converted before the font sees it, and SetCharacterInfos then takes it in
    // one call, so the font is not left with half of it.
    std::vector<CharacterInfo> infos(count);
    for (size_t i = 0; i < count; ++i)
    {
        infos[i].index = unsigned(in[i].index);
        infos[i].uv = in[i].uv;
        infos[i].vert = in[i].vert;
        infos[i].width = in[i].width;
        infos[i].size = in[i].size;
        infos[i].style = in[i].style;
        infos[i].flipped = in[i].flipped != 0;
    }
    font.SetCharacterInfos(infos);
}

void Font_CUSTOM_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int size, int style)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    size_t count = 0;
    // count becomes the number of UTF-16 units, so a character outside the basic plane counts as
    // two.
    const uint16_t* units = GetManagedStringUTF16(characters, count);
    // Copied: a rebuild runs scripts, and the collector may move nothing here, but the units
    // must outlive any text mesh refresh.
    const std::vector<uint16_t> text(units, units + count);
    font.RequestCharactersInTexture(text.data(), int(text.size()), size, unsigned(style), nullptr);
}

ManagedBoolResult Font_CUSTOM_GetCharacterInfo(ScriptingObjectPtr self, int character, ManagedCharacterInfo* info, int size, int style)
{
    Font& font = ManagedObjectToFontOrThrow(self);
    // Size 0 stands for the font's own size. With a font size of 16, a request for 16 becomes 0
    // while one for 24 stays 24. This must come before the static font check, or asking a static
    // font for its own size would count as an override.
    if (size == font.GetFontSize())
        size = 0;
    if (!font.IsDynamic() && (size != 0 || style != 0))
    {
        ScriptError("Font size and style overrides are only supported for dynamic fonts.", font.GetInstanceID());
        // After the error the lookup goes on with the defaults: a static font of size 16 asked for
        // 24 reports the error and then answers for its own size.
        size = 0;
        style = 0;
    }
    const unsigned code = CharacterCode(character);
    // On a false answer the caller's record is not written and keeps what it held.
    if (!font.HasCharacterInTexture(code, size, unsigned(style)))
        return ToManagedBool(false);
    CharacterInfo found;
    // The record reports the values used for the lookup, so a request for the font's own size
    // comes back with size 0.
    found.index = code;
    found.size = size;
    found.style = style;
    // Fills vert, uv and flipped through references. The width comes from a separate call, which
    // must get the same size and style to describe the same glyph.
    font.GetCharacterRenderInfo(code, size, unsigned(style), found.vert, found.uv, found.flipped);
    found.width = font.GetCharacterWidth(code, size, unsigned(style));
    *info = ToManaged(found);
    return ToManagedBool(true);
}

// ---- GUILayer ----

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* position)
{
    GUILayer& layer = ManagedObjectToGUILayerOrThrow(self);
    // As in the element hit test, z is dropped. The answer is the script object of the element the
    // layer reports.
    return GetManagedWrapper(layer.HitTest(Vector2f(position->x, position->y)));
}

// After a rebuild the font's script object hears of it, made when it has none yet.
void InvokeFontTextureRebuilt(Font& font)
{
    // The hook can fire while there is no scripting manager, or while the callback method is not
    // known. In both cases the rebuild goes on without telling scripts.
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonInvokeFontTextureRebuildCallback) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation call(method);
    call.object = GetManagedWrapper(&font);
    // Ties messages about this call to the font that was rebuilt.
    call.logContext = &font;
    ScriptingObjectPtr exception = nullptr;
    // Invoke runs only when there is a script object and Check accepts the call. A script
    // exception lands in the local variable, and this function does nothing further with it.
    if (call.object != nullptr && call.Check())
        call.Invoke(&exception);
}

// Adjacent literals join into one name, such as IlvarEngine.GUIText::get_text. Rows that name a
// template instance need parentheses around it, or the preprocessor would take the comma between
// the template arguments as a macro separator.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// A name must match the managed class and method exactly, and the function's signature must match
// the managed declaration, since the row is the only link between the two.
const InternalCall kGUIElementBindings[] = {
    ILVAR_CALL("GUIElement", "INTERNAL_CALL_HitTest", GUIElement_CUSTOM_INTERNAL_CALL_HitTest),
    ILVAR_CALL("GUIElement", "GetScreenRect", GUIElement_CUSTOM_GetScreenRect),
    ILVAR_CALL("GUITexture", "INTERNAL_get_color", GUITexture_CUSTOM_INTERNAL_get_color),
    ILVAR_CALL("GUITexture", "INTERNAL_set_color", GUITexture_CUSTOM_INTERNAL_set_color),
    ILVAR_CALL("GUITexture", "get_texture", GUITexture_Get_Custom_PropTexture),
    ILVAR_CALL("GUITexture", "set_texture", GUITexture_Set_Custom_PropTexture),
    ILVAR_CALL("GUITexture", "INTERNAL_get_pixelInset", GUITexture_CUSTOM_INTERNAL_get_pixelInset),
    ILVAR_CALL("GUITexture", "INTERNAL_set_pixelInset", GUITexture_CUSTOM_INTERNAL_set_pixelInset),
    ILVAR_CALL("GUITexture", "get_border", GUITexture_Get_Custom_PropBorder),
    ILVAR_CALL("GUITexture", "set_border", GUITexture_Set_Custom_PropBorder),
    ILVAR_CALL("GUIText", "get_text", GUIText_Get_Custom_PropText),
    ILVAR_CALL("GUIText", "set_text", GUIText_Set_Custom_PropText),
    ILVAR_CALL("GUIText", "get_material", GUIText_Get_Custom_PropMaterial),
    ILVAR_CALL("GUIText", "set_material", GUIText_Set_Custom_PropMaterial),
    ILVAR_CALL("GUIText", "Internal_GetPixelOffset", GUIText_CUSTOM_Internal_GetPixelOffset),
    ILVAR_CALL("GUIText", "INTERNAL_CALL_Internal_SetPixelOffset", GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset),
    ILVAR_CALL("GUIText", "get_font", GUIText_Get_Custom_PropFont),
    ILVAR_CALL("GUIText", "set_font", GUIText_Set_Custom_PropFont),
    ILVAR_CALL("GUIText", "get_alignment", (GetText<int, &GUIText::GetAlignment>)),
    ILVAR_CALL("GUIText", "set_alignment", (SetText<int, &GUIText::SetAlignment>)),
    ILVAR_CALL("GUIText", "get_anchor", (GetText<int, &GUIText::GetAnchor>)),
    ILVAR_CALL("GUIText", "set_anchor", (SetText<int, &GUIText::SetAnchor>)),
    ILVAR_CALL("GUIText", "get_lineSpacing", (GetText<float, &GUIText::GetLineSpacing>)),
    ILVAR_CALL("GUIText", "set_lineSpacing", (SetText<float, &GUIText::SetLineSpacing>)),
    ILVAR_CALL("GUIText", "get_tabSize", (GetText<float, &GUIText::GetTabSize>)),
    ILVAR_CALL("GUIText", "set_tabSize", (SetText<float, &GUIText::SetTabSize>)),
    ILVAR_CALL("GUIText", "get_fontSize", (GetText<int, &GUIText::GetFontSize>)),
    ILVAR_CALL("GUIText", "set_fontSize", (SetText<int, &GUIText::SetFontSize>)),
    ILVAR_CALL("GUIText", "get_fontStyle", (GetText<int, &GUIText::GetFontStyle>)),
    ILVAR_CALL("GUIText", "set_fontStyle", (SetText<int, &GUIText::SetFontStyle>)),
    ILVAR_CALL("GUIText", "get_richText", GUIText_Get_Custom_PropRichText),
    ILVAR_CALL("GUIText", "set_richText", GUIText_Set_Custom_PropRichText),
    ILVAR_CALL("Font", "get_material", Font_Get_Custom_PropMaterial),
    ILVAR_CALL("Font", "set_material", Font_Set_Custom_PropMaterial),
    ILVAR_CALL("Font", "HasCharacter", Font_CUSTOM_HasCharacter),
    ILVAR_CALL("Font", "get_fontNames", Font_Get_Custom_PropFontNames),
    ILVAR_CALL("Font", "set_fontNames", Font_Set_Custom_PropFontNames),
    ILVAR_CALL("Font", "get_characterInfo", Font_Get_Custom_PropCharacterInfo),
    ILVAR_CALL("Font", "set_characterInfo", Font_Set_Custom_PropCharacterInfo),
    ILVAR_CALL("Font", "RequestCharactersInTexture", Font_CUSTOM_RequestCharactersInTexture),
    ILVAR_CALL("Font", "GetCharacterInfo", Font_CUSTOM_GetCharacterInfo),
    ILVAR_CALL("GUILayer", "INTERNAL_CALL_HitTest", GUILayer_CUSTOM_INTERNAL_CALL_HitTest),
};

#undef ILVAR_CALL
} // namespace GUIElementBindings
} // namespace

InternalCallTable GetGUIElementBindings()
{
    return InternalCallTable(GUIElementBindings::kGUIElementBindings);
}

void InstallFontTextureRebuiltHook(bool install)
{
    // The hook may stay installed while no scripting manager exists, because
    // InvokeFontTextureRebuilt returns early then.
    SetFontTextureRebuiltFunction(install ? &GUIElementBindings::InvokeFontTextureRebuilt : nullptr);
}
