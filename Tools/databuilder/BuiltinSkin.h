#pragma once
// The built-in GUI skin of the built-in resources file: its bordered background textures (the
// "GameSkin/…png" entries of the resource table), its script asset "GUISkin" and the skin itself,
// a script component whose twenty style slots, custom styles and settings follow the managed
// GUISkin (so writing it needs the script component layout, InstallScriptComponentLayout).

#include <nlohmann/json.hpp>

#include <string>

namespace databuilder
{
// The suffixes the managed controls append to a style's name to find the styles that come with it.
// The same texts are in ScriptingAPI/IMGUI/GUIStyleSuffixes.cs.
struct GUIStyleSuffixes
{
    static constexpr const char* kSegmentFirst = "-first";
    static constexpr const char* kSegmentMiddle = "-middle";
    static constexpr const char* kSegmentLast = "-last";
    static constexpr const char* kScrollbarThumb = "-thumb";
    static constexpr const char* kScrollbarLeft = "-left";
    static constexpr const char* kScrollbarRight = "-right";
    static constexpr const char* kScrollbarUp = "-up";
    static constexpr const char* kScrollbarDown = "-down";
    static constexpr const char* kScrollViewVertical = "-vertical";
    static constexpr const char* kScrollViewHorizontal = "-horizontal";
};

// Appends the skin's background textures, at the resource table's local IDs. False with the reason
// when the table lacks one.
bool AddBuiltinSkinTextures(nlohmann::json& objects, std::string& error);

// Appends the script asset (12001) and the skin (11000) that refers to it, to the textures and to
// the built-in font.
bool AddBuiltinSkin(nlohmann::json& objects, std::string& error);
} // namespace databuilder
