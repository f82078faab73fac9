/*
 * Implements the managed GUIStyle, GUIStyleState, RectOffset and GUISettings calls over native
 * records. A handle object keeps its record's address in a field: Init or InitCopy allocates the
 * record and stores it, accessors reach it through Self, and Cleanup clears the field and queues
 * the deletion for the main thread. A style also hands out raw pointers to its states and offsets,
 * which are good only while the style's record lives. Drawing and measuring calls skip the handle,
 * take the native style pointer, convert the managed content and forward to GUIStyle. Four tables,
 * one per managed class, list the calls by name.
 */
#include "Runtime/ExportGenerated/GUIStyleBindings.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdint>
#include <string>

namespace
{
namespace GUIStyleBindings
{
// Every handle class keeps its record's address in its first field.
template<class Record>
Record** RecordField(ScriptingObjectPtr self)
{
    // The first field starts right behind the object header. Nothing here checks the handle's
    // class, so Record must be the type that this managed class was initialized with. The result
    // points into the managed object, so the field can be both read and written through it.
    return reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// A null handle or record raises NullReferenceException (empty message).
template<class Record>
Record& Self(ScriptingObjectPtr self)
{
    // The second test catches a handle that Init has not filled yet and one whose field Cleanup
    // has already set to null.
    if (self == nullptr || *RecordField<Record>(self) == nullptr)
        ThrowNullReferenceForMissingObject();
    // A reference to the live record, so a setter's write is what the next getter reads.
    return **RecordField<Record>(self);
}

template<class Record>
void DeleteRecord(void* record)
{
    // Unlisted first, so that the list of live records never holds an address that has been freed.
    // The void pointer parameter lets one release queue serve all record types, with the right
    // destructor picked by the template argument.
    UnlistLiveManagedRecord(record);
    delete static_cast<Record*>(record);
}

template<class Record>
void InitRecord(ScriptingObjectPtr self)
{
    // Tested before the allocation, so a null handle throws without leaving a record behind.
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // The field is then overwritten without a look at its old value, so Init is meant for a fresh
    // handle that has no record yet.
    Record* record = new Record();
    ListLiveManagedRecord(record);
    *RecordField<Record>(self) = record;
}

// The finalizer's call: the record goes on the main thread; nothing when there is none.
template<class Record>
void CleanupRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The field is cleared before the record is queued. A second Cleanup then finds null and does
    // nothing, and a later access through Self throws instead of reaching a record that is about
    // to be deleted.
    Record* record = *RecordField<Record>(self);
    *RecordField<Record>(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(&DeleteRecord<Record>, record);
}

// ---- GUISettings ----

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed()
{
    // A constant, the same for every caller; the call takes no handle and needs no record.
    return 2.0f;
}

// ---- GUIStyleState ----

ScriptingObjectPtr GUIStyleState_Get_Custom_PropBackground(ScriptingObjectPtr self)
{
    // The state stores an instance ID, not a pointer, and looks the texture up at each read. If
    // the ID leads to no object or to one that is not a Texture2D, the cast gives null.
    return GetManagedWrapper(dynamic_cast<Texture2D*>(InstanceIDToObject(Self<GUIStyleState>(self).m_Background.instanceID)));
}

void GUIStyleState_Set_Custom_PropBackground(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The state is resolved before the value is looked at, so a missing state throws and nothing
    // is converted.
    GUIStyleState& state = Self<GUIStyleState>(self);
    Object* texture = ScriptingObjectToObjectOfClass(value, ClassID(Texture2D));
    // When the conversion gives no texture, ID 0 is stored and the state has no background.
    state.m_Background.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
}

void GUIStyleState_CUSTOM_INTERNAL_get_textColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = Self<GUIStyleState>(self).m_TextColor;
}

void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // The colour is copied out of the caller's storage, and the pointer is not kept.
    Self<GUIStyleState>(self).m_TextColor = *value;
}

// ---- RectOffset ----

int RectOffset_Get_Left(ScriptingObjectPtr self) { return Self<RectOffset>(self).m_Left; }
// The four sides are stored as given, negative values included; no side is checked against
// another.
void RectOffset_Set_Left(ScriptingObjectPtr self, int value) { Self<RectOffset>(self).m_Left = value; }
int RectOffset_Get_Right(ScriptingObjectPtr self) { return Self<RectOffset>(self).m_Right; }
void RectOffset_Set_Right(ScriptingObjectPtr self, int value) { Self<RectOffset>(self).m_Right = value; }
int RectOffset_Get_Top(ScriptingObjectPtr self) { return Self<RectOffset>(self).m_Top; }
void RectOffset_Set_Top(ScriptingObjectPtr self, int value) { Self<RectOffset>(self).m_Top = value; }
int RectOffset_Get_Bottom(ScriptingObjectPtr self) { return Self<RectOffset>(self).m_Bottom; }
void RectOffset_Set_Bottom(ScriptingObjectPtr self, int value) { Self<RectOffset>(self).m_Bottom = value; }
// The sums are worked out by the record on request and have no setter in the table; scripts change
// them through the single sides.
int RectOffset_Get_Horizontal(ScriptingObjectPtr self) { return Self<RectOffset>(self).GetHorizontal(); }
int RectOffset_Get_Vertical(ScriptingObjectPtr self) { return Self<RectOffset>(self).GetVertical(); }

Rectf RectOffset_CUSTOM_INTERNAL_CALL_Add(ScriptingObjectPtr self, const Rectf* rect)
{
    // Grows the rectangle outwards. With left 3, right 5, top 2 and bottom 4, the rectangle (10,
    // 10, 100, 50) becomes (7, 8, 108, 56). The sides are converted to float before they are
    // added, so two large ints cannot overflow in the sum.
    const RectOffset& o = Self<RectOffset>(self);
    return Rectf(rect->x - float(o.m_Left), rect->y - float(o.m_Top), rect->width + float(o.m_Left) + float(o.m_Right),
                 rect->height + float(o.m_Top) + float(o.m_Bottom));
}

Rectf RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect)
{
    // The reverse of Add: with the same offsets (7, 8, 108, 56) goes back to (10, 10, 100, 50).
    // The size is not clamped, so a width of 6 less 3 and 5 gives -2.
    const RectOffset& o = Self<RectOffset>(self);
    return Rectf(rect->x + float(o.m_Left), rect->y + float(o.m_Top), rect->width - float(o.m_Left) - float(o.m_Right),
                 rect->height - float(o.m_Top) - float(o.m_Bottom));
}

// ---- GUIStyle ----

GUIStyle& Style(ScriptingObjectPtr self)
{
    // Shorthand for the accessors that start from a managed handle, with the null checks of Self.
    // Calls that take a native GUIStyle pointer do not pass through it.
    return Self<GUIStyle>(self);
}

ScriptingStringPtr GUIStyle_Get_Name(ScriptingObjectPtr self) { return CreateManagedStringFromStdString(Style(self).m_Name); }
void GUIStyle_Set_Name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIStyle& style = Style(self);
    // A null name is stored as an empty string, so the string conversion is not called with null.
    style.m_Name = value != nullptr ? ManagedStringToString(value) : std::string();
}
int GUIStyle_Get_ImagePosition(ScriptingObjectPtr self) { return Style(self).m_ImagePosition; }
// Like alignment, clipping and font style below, this is kept as the plain integer the script
// passes, with no range test at this level.
void GUIStyle_Set_ImagePosition(ScriptingObjectPtr self, int value) { Style(self).m_ImagePosition = value; }
int GUIStyle_Get_Alignment(ScriptingObjectPtr self) { return Style(self).m_Alignment; }
void GUIStyle_Set_Alignment(ScriptingObjectPtr self, int value) { Style(self).m_Alignment = value; }
ManagedBoolResult GUIStyle_Get_WordWrap(ScriptingObjectPtr self) { return ToManagedBool(Style(self).m_WordWrap); }
// Bools arrive in the managed argument type and are turned into a native bool here; the getters
// convert the other way.
void GUIStyle_Set_WordWrap(ScriptingObjectPtr self, ManagedBoolArgument value) { Style(self).m_WordWrap = IsManagedTrue(value); }
int GUIStyle_Get_Clipping(ScriptingObjectPtr self) { return Style(self).m_TextClipping; }
void GUIStyle_Set_Clipping(ScriptingObjectPtr self, int value) { Style(self).m_TextClipping = value; }
// Vectors cross by pointer: the getter fills storage that the caller provides, and the setter
// copies from it.
void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* value) { *value = Style(self).m_ContentOffset; }
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value) { Style(self).m_ContentOffset = *value; }
void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* value) { *value = Style(self).m_ClipOffset; }
void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value) { Style(self).m_ClipOffset = *value; }
float GUIStyle_Get_FixedWidth(ScriptingObjectPtr self) { return Style(self).m_FixedWidth; }
void GUIStyle_Set_FixedWidth(ScriptingObjectPtr self, float value) { Style(self).m_FixedWidth = value; }
float GUIStyle_Get_FixedHeight(ScriptingObjectPtr self) { return Style(self).m_FixedHeight; }
void GUIStyle_Set_FixedHeight(ScriptingObjectPtr self, float value) { Style(self).m_FixedHeight = value; }
ManagedBoolResult GUIStyle_Get_StretchWidth(ScriptingObjectPtr self) { return ToManagedBool(Style(self).m_StretchWidth); }
void GUIStyle_Set_StretchWidth(ScriptingObjectPtr self, ManagedBoolArgument value) { Style(self).m_StretchWidth = IsManagedTrue(value); }
ManagedBoolResult GUIStyle_Get_StretchHeight(ScriptingObjectPtr self) { return ToManagedBool(Style(self).m_StretchHeight); }
void GUIStyle_Set_StretchHeight(ScriptingObjectPtr self, ManagedBoolArgument value) { Style(self).m_StretchHeight = IsManagedTrue(value); }
// Uses the font set on this style. The default font that SetDefaultFont takes is a separate
// setting, not stored in the style's own field by this code.
ScriptingObjectPtr GUIStyle_Get_Font(ScriptingObjectPtr self) { return GetManagedWrapper(Style(self).GetOwnFont()); }
void GUIStyle_Set_Font(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    GUIStyle& style = Style(self);
    // Handled like a state's background: the style keeps the font by instance ID, and a null value
    // or one that is not a Font stores 0.
    Object* font = ScriptingObjectToObjectOfClass(value, ClassID(Font));
    style.m_Font.instanceID = font != nullptr ? font->GetInstanceID() : 0;
}
int GUIStyle_Get_FontSize(ScriptingObjectPtr self) { return Style(self).m_FontSize; }
void GUIStyle_Set_FontSize(ScriptingObjectPtr self, int value) { Style(self).m_FontSize = value; }
int GUIStyle_Get_FontStyle(ScriptingObjectPtr self) { return Style(self).m_FontStyle; }
void GUIStyle_Set_FontStyle(ScriptingObjectPtr self, int value) { Style(self).m_FontStyle = value; }
ManagedBoolResult GUIStyle_Get_RichText(ScriptingObjectPtr self) { return ToManagedBool(Style(self).m_RichText); }
void GUIStyle_Set_RichText(ScriptingObjectPtr self, ManagedBoolArgument value) { Style(self).m_RichText = IsManagedTrue(value); }

void GUIStyle_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // The source is resolved first, so a missing source or a null self throws before the new
    // record exists.
    const GUIStyle& source = Style(other);
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // The copy constructor makes a second record with its own lifetime, freed by its own handle.
    // The font reference is copied as an ID, so both styles name the same font.
    GUIStyle* record = new GUIStyle(source);
    ListLiveManagedRecord(record);
    *RecordField<GUIStyle>(self) = record;
}

void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int index)
{
    // Gives the address of the state inside the style, not a copy, so writes through it change the
    // style. The style stays the owner: the pointer must not be deleted, and it must not be used
    // after the style's record is gone. The index has to lie within m_States.
    return &Style(self).m_States[index];
}

void GUIStyle_CUSTOM_AssignStyleState(ScriptingObjectPtr self, int index, const GUIStyleState* source)
{
    GUIStyle& style = Style(self);
    // A null source leaves the state as it was. Otherwise the contents are copied, so the source
    // record stays with its owner and later changes to it do not reach this style.
    if (source != nullptr)
        style.m_States[index] = *source;
}

RectOffset* OffsetAt(GUIStyle& style, int index)
{
    // This order is what the managed side's indices refer to: 0 border, 1 margin, 2 padding, 3
    // overflow. The index must be from 0 to 3. Reading and assigning both go through this list, so
    // they agree on the order; a reordering would silently swap offsets for scripts.
    RectOffset* offsets[4] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return offsets[index];
}

void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int index)
{
    // The same rules hold as for the state pointer: it points into the style's record and lives no
    // longer than that record.
    return OffsetAt(Style(self), index);
}

void GUIStyle_CUSTOM_AssignRectOffset(ScriptingObjectPtr self, int index, const RectOffset* source)
{
    GUIStyle& style = Style(self);
    // As with the states, null means no change, and the four sides are copied by value.
    if (source != nullptr)
        *OffsetAt(style, index) = *source;
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(const GUIStyle* target)
{
    // This call and the ones below with a GUIStyle pointer get the native address itself, not a
    // handle. It is used without a null test, so the caller must pass a live record.
    return target->GetLineHeight();
}

// The managed caller fills this struct and passes its address, so field order and types must match
// the managed declaration. The flags are ints rather than bools, which keeps each one four bytes
// wide on both sides.
struct DrawArguments
{
    const GUIStyle* target;
    Rectf position;
    int isHover, isActive, on, hasKeyboardFocus;
};

void GUIStyle_CUSTOM_Internal_Draw(ScriptingObjectPtr content, const DrawArguments* arguments)
{
    const GUIContent& native = GUIContentToNative(content);
    // The draw goes to the current GUI state, and any nonzero flag counts as true.
    arguments->target->Draw(GetGUIState(), arguments->position, native, arguments->isHover != 0, arguments->isActive != 0,
                            arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(const GUIStyle* target, const Rectf* position, ScriptingObjectPtr content, int controlID,
                                                  ManagedBoolArgument on)
{
    // Here the overload with a control ID is chosen. The caller gives no hover, active or focus
    // flags, only whether the control is on.
    target->Draw(GetGUIState(), *position, GUIContentToNative(content), controlID, IsManagedTrue(on));
}

float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    // Answers the time of the last input, or 0 when there is no IMGUI manager.
    IMGUIManager* manager = GetIMGUIManagerPtr();
    return manager != nullptr ? manager->GetLastInputTime() : 0.0f;
}

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(const GUIStyle* target, const Rectf* position, ScriptingObjectPtr content, int pos,
                                                      const ColorRGBAf* cursorColor)
{
    // The cursor colour is passed by the caller and is not read from the style by this binding.
    target->DrawCursor(GetGUIState(), *position, GUIContentToNative(content), pos, *cursorColor);
}

// Bound to the managed layout in the same way as DrawArguments. Its size is large enough that one
// pointer replaces a long argument list.
struct SelectionArguments
{
    const GUIStyle* target;
    Rectf position;
    int firstPos, lastPos;
    ColorRGBAf cursorColor, selectionColor;
    int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObjectPtr content, const SelectionArguments* a)
{
    // The call does not follow the order of the fields: the five flags go before firstPos and
    // lastPos, and the two colours come last. Match the arguments by name when either side
    // changes.
    a->target->DrawWithTextSelection(GetGUIState(), a->position, GUIContentToNative(content), a->isHover != 0, a->isActive != 0, a->on != 0,
                                     a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos, a->cursorColor,
                                     a->selectionColor);
}

void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font)
{
    // The class test in the conversion is what allows the static cast from Object to Font. If the
    // conversion gives null, null is passed on as the default font. This is a static setting, not
    // tied to one style.
    GUIStyle::SetDefaultFont(static_cast<Font*>(ScriptingObjectToObjectOfClass(font, ClassID(Font))));
}

// Takes an index into the content and writes the matching point to the caller's storage.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(const GUIStyle* target, const Rectf* position, ScriptingObjectPtr content,
                                                                  int index, Vector2f* result)
{
    *result = target->GetCursorPixelPosition(*position, GUIContentToNative(content), index);
}

int GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(const GUIStyle* target, const Rectf* position, ScriptingObjectPtr content,
                                                               const Vector2f* point)
{
    // The opposite direction of the call above: a point goes in and an index into the content
    // comes out.
    return target->GetCursorStringIndex(*position, GUIContentToNative(content), *point);
}

int GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(const GUIStyle* target, ScriptingStringPtr text, float width)
{
    // Null text is measured as an empty string. The temporary string from the conversion lives
    // until the end of this statement, so its characters are still there while the UTF-16 copy is
    // built.
    const UTF16String units(text != nullptr ? ManagedStringToString(text).c_str() : "");
    return target->GetNumCharactersThatFitWithinWidth(units, width);
}

void GUIStyle_CUSTOM_Internal_CalcSize(const GUIStyle* target, ScriptingObjectPtr content, Vector2f* result)
{
    *result = target->CalcSize(GUIContentToNative(content));
}

float GUIStyle_CUSTOM_Internal_CalcHeight(const GUIStyle* target, ScriptingObjectPtr content, float width)
{
    // The height depends on the width the caller offers, so layout has to settle the width before
    // it asks.
    return target->CalcHeight(GUIContentToNative(content), width);
}

void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(const GUIStyle* target, ScriptingObjectPtr content, float* minWidth, float* maxWidth)
{
    // GUIStyle writes both results straight through the caller's pointers.
    target->CalcMinMaxWidth(GUIContentToNative(content), minWidth, maxWidth);
}

// Joins the namespace and the given name into the full managed name. The Cleanup rows are written
// out by hand because they need AnyThreadInternalCallEntry: a finalizer may run away from the main
// thread, and CleanupRecord only queues the deletion there.
#define ENTRY(name, function) {"IlvarEngine." name, InternalCallEntry<&function>()}

const InternalCall kGUISettingsBindings[] = {
    ENTRY("GUISettings::Internal_GetCursorFlashSpeed", GUISettings_CUSTOM_Internal_GetCursorFlashSpeed),
};

const InternalCall kGUIStyleStateBindings[] = {
    ENTRY("GUIStyleState::Init", InitRecord<GUIStyleState>),
    {"IlvarEngine.GUIStyleState::Cleanup", AnyThreadInternalCallEntry<&CleanupRecord<GUIStyleState>>()},
    ENTRY("GUIStyleState::get_background", GUIStyleState_Get_Custom_PropBackground),
    ENTRY("GUIStyleState::set_background", GUIStyleState_Set_Custom_PropBackground),
    ENTRY("GUIStyleState::INTERNAL_get_textColor", GUIStyleState_CUSTOM_INTERNAL_get_textColor),
    ENTRY("GUIStyleState::INTERNAL_set_textColor", GUIStyleState_CUSTOM_INTERNAL_set_textColor),
};

// The Cleanup row also ends the life of records that GUITexture's border getter creates without
// going through Init.
const InternalCall kRectOffsetBindings[] = {
    ENTRY("RectOffset::Init", InitRecord<RectOffset>),
    {"IlvarEngine.RectOffset::Cleanup", AnyThreadInternalCallEntry<&CleanupRecord<RectOffset>>()},
    ENTRY("RectOffset::get_left", RectOffset_Get_Left),
    ENTRY("RectOffset::set_left", RectOffset_Set_Left),
    ENTRY("RectOffset::get_right", RectOffset_Get_Right),
    ENTRY("RectOffset::set_right", RectOffset_Set_Right),
    ENTRY("RectOffset::get_top", RectOffset_Get_Top),
    ENTRY("RectOffset::set_top", RectOffset_Set_Top),
    ENTRY("RectOffset::get_bottom", RectOffset_Get_Bottom),
    ENTRY("RectOffset::set_bottom", RectOffset_Set_Bottom),
    ENTRY("RectOffset::get_horizontal", RectOffset_Get_Horizontal),
    ENTRY("RectOffset::get_vertical", RectOffset_Get_Vertical),
    ENTRY("RectOffset::INTERNAL_CALL_Add", RectOffset_CUSTOM_INTERNAL_CALL_Add),
    ENTRY("RectOffset::INTERNAL_CALL_Remove", RectOffset_CUSTOM_INTERNAL_CALL_Remove),
};

// Init and InitCopy are the two ways a style handle gets its record, and the same Cleanup row
// serves both.
const InternalCall kGUIStyleBindings[] = {
    ENTRY("GUIStyle::get_name", GUIStyle_Get_Name),
    ENTRY("GUIStyle::set_name", GUIStyle_Set_Name),
    ENTRY("GUIStyle::get_imagePosition", GUIStyle_Get_ImagePosition),
    ENTRY("GUIStyle::set_imagePosition", GUIStyle_Set_ImagePosition),
    ENTRY("GUIStyle::get_alignment", GUIStyle_Get_Alignment),
    ENTRY("GUIStyle::set_alignment", GUIStyle_Set_Alignment),
    ENTRY("GUIStyle::get_wordWrap", GUIStyle_Get_WordWrap),
    ENTRY("GUIStyle::set_wordWrap", GUIStyle_Set_WordWrap),
    ENTRY("GUIStyle::get_clipping", GUIStyle_Get_Clipping),
    ENTRY("GUIStyle::set_clipping", GUIStyle_Set_Clipping),
    ENTRY("GUIStyle::INTERNAL_get_contentOffset", GUIStyle_CUSTOM_INTERNAL_get_contentOffset),
    ENTRY("GUIStyle::INTERNAL_set_contentOffset", GUIStyle_CUSTOM_INTERNAL_set_contentOffset),
    ENTRY("GUIStyle::INTERNAL_get_Internal_clipOffset", GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset),
    ENTRY("GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset),
    ENTRY("GUIStyle::get_fixedWidth", GUIStyle_Get_FixedWidth),
    ENTRY("GUIStyle::set_fixedWidth", GUIStyle_Set_FixedWidth),
    ENTRY("GUIStyle::get_fixedHeight", GUIStyle_Get_FixedHeight),
    ENTRY("GUIStyle::set_fixedHeight", GUIStyle_Set_FixedHeight),
    ENTRY("GUIStyle::get_stretchWidth", GUIStyle_Get_StretchWidth),
    ENTRY("GUIStyle::set_stretchWidth", GUIStyle_Set_StretchWidth),
    ENTRY("GUIStyle::get_stretchHeight", GUIStyle_Get_StretchHeight),
    ENTRY("GUIStyle::set_stretchHeight", GUIStyle_Set_StretchHeight),
    ENTRY("GUIStyle::get_font", GUIStyle_Get_Font),
    ENTRY("GUIStyle::set_font", GUIStyle_Set_Font),
    ENTRY("GUIStyle::get_fontSize", GUIStyle_Get_FontSize),
    ENTRY("GUIStyle::set_fontSize", GUIStyle_Set_FontSize),
    ENTRY("GUIStyle::get_fontStyle", GUIStyle_Get_FontStyle),
    ENTRY("GUIStyle::set_fontStyle", GUIStyle_Set_FontStyle),
    ENTRY("GUIStyle::get_richText", GUIStyle_Get_RichText),
    ENTRY("GUIStyle::set_richText", GUIStyle_Set_RichText),
    ENTRY("GUIStyle::Init", InitRecord<GUIStyle>),
    ENTRY("GUIStyle::InitCopy", GUIStyle_CUSTOM_InitCopy),
    {"IlvarEngine.GUIStyle::Cleanup", AnyThreadInternalCallEntry<&CleanupRecord<GUIStyle>>()},
    ENTRY("GUIStyle::GetStyleStatePtr", GUIStyle_CUSTOM_GetStyleStatePtr),
    ENTRY("GUIStyle::AssignStyleState", GUIStyle_CUSTOM_AssignStyleState),
    ENTRY("GUIStyle::GetRectOffsetPtr", GUIStyle_CUSTOM_GetRectOffsetPtr),
    ENTRY("GUIStyle::AssignRectOffset", GUIStyle_CUSTOM_AssignRectOffset),
    ENTRY("GUIStyle::Internal_GetLineHeight", GUIStyle_CUSTOM_Internal_GetLineHeight),
    ENTRY("GUIStyle::Internal_Draw", GUIStyle_CUSTOM_Internal_Draw),
    ENTRY("GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2),
    ENTRY("GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_CUSTOM_Internal_GetCursorFlashOffset),
    ENTRY("GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor),
    ENTRY("GUIStyle::Internal_DrawWithTextSelection", GUIStyle_CUSTOM_Internal_DrawWithTextSelection),
    ENTRY("GUIStyle::SetDefaultFont", GUIStyle_CUSTOM_SetDefaultFont),
    ENTRY("GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition),
    ENTRY("GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex),
    ENTRY("GUIStyle::Internal_GetNumCharactersThatFitWithinWidth", GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth),
    ENTRY("GUIStyle::Internal_CalcSize", GUIStyle_CUSTOM_Internal_CalcSize),
    ENTRY("GUIStyle::Internal_CalcHeight", GUIStyle_CUSTOM_Internal_CalcHeight),
    ENTRY("GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_CUSTOM_Internal_CalcMinMaxWidth),
};
// A row added or dropped without changing the number stops the build. Only the count is checked,
// so a misspelt name still compiles.
static_assert(sizeof(kGUIStyleStateBindings) / sizeof(kGUIStyleStateBindings[0]) == 6, "the managed GUIStyleState's calls");
static_assert(sizeof(kRectOffsetBindings) / sizeof(kRectOffsetBindings[0]) == 14, "the managed RectOffset's calls");
static_assert(sizeof(kGUIStyleBindings) / sizeof(kGUIStyleBindings[0]) == 50, "the managed GUIStyle's calls");

#undef ENTRY
} // namespace GUIStyleBindings
} // namespace

// One getter per managed class, so each class's calls can be registered separately.
InternalCallTable GetGUISettingsBindings()
{
    return InternalCallTable(GUIStyleBindings::kGUISettingsBindings);
}

InternalCallTable GetGUIStyleStateBindings()
{
    return InternalCallTable(GUIStyleBindings::kGUIStyleStateBindings);
}

InternalCallTable GetRectOffsetBindings()
{
    return InternalCallTable(GUIStyleBindings::kRectOffsetBindings);
}

InternalCallTable GetGUIStyleBindings()
{
    return InternalCallTable(GUIStyleBindings::kGUIStyleBindings);
}
