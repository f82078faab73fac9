#!/usr/bin/env python3
"""Writes notebook.json beside this script: a notes app of one scene drawn only with the GUI. A
list of notes in a scroll view opens each note in a window of its own (dragged by its title bar)
with its title, its text, a lock word, its colour and a pin; the app's own skin draws with a font
of installed faces that hold Greek, Cyrillic and CJK text. The notes are kept in a file under
Application.persistentDataPath, the settings in the preferences. Build and play it (see
Tools/databuilder/README.md, "A game of your own" and "A notebook in the GUI"):

    python3 Tools/databuilder/examples/notebook/make_notebook.py
    mkdir -p build/NotebookData/Managed && cp build/Data/Managed/IlvarEngine.dll build/NotebookData/Managed/
    mcs -target:library -out:build/NotebookData/Managed/Notebook.dll -r:build/NotebookData/Managed/IlvarEngine.dll Tools/databuilder/examples/notebook/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/NotebookData/Managed Tools/databuilder/examples/notebook/notebook.json build/NotebookData
    build/Classes/ilvar-player --data build/NotebookData --window 480x720
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "walker"))
from make_walker import File, managers  # noqa: E402  (objects by local ID, the global managers)

BUILTIN = "Library/ilvar default resources"
ASSETS = "sharedassets0.assets"
SCRIPTS = ["NotebookApp", "NotebookAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
SKIN_SCRIPT, SKIN, FONT, FONT_TEXTURE, FONT_MATERIAL = 10, 11, 12, 13, 14
FONT_SHADER = {"file": BUILTIN, "local": 10101}  # "GUI/Text Shader"


def skin_texture(name):
    """A texture of the built-in skin, by its name in the resource table."""
    locals_ = {"box": 11001, "button active": 11002, "button hover": 11003, "button on hover": 11004,
               "button on": 11005, "button": 11006, "hscroll thumb": 11007, "hscroll": 11008, "hslider": 11009,
               "thumb active": 11010, "thumb": 11011, "thumb hover": 11012, "toggle active": 11013,
               "toggle hover": 11014, "toggle on hover": 11015, "toggle on": 11016, "toggle on active": 11017,
               "toggle": 11018, "vscroll thumb": 11019, "vscroll": 11020, "window on": 11022, "window": 11023,
               "field": 11024, "field on": 11025, "field hover": 11026}
    return {"file": BUILTIN, "local": locals_[name]}


def offsets(left, right, top, bottom):
    return {"m_Left": left, "m_Right": right, "m_Top": top, "m_Bottom": bottom}


INK, PAPER_INK = [0.1, 0.1, 0.12, 1], [0.95, 0.95, 0.9, 1]


def style(name, states, ink=INK, **more):
    """A style whose states are (state, built-in skin texture or None) pairs, all with one ink."""
    s = {"m_Name": name}
    for state in ("m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"):
        s[state] = {"m_TextColor": ink}
    for state, texture in states:
        s[state]["m_Background"] = skin_texture(texture)
    for key, value in more.items():
        s["m_" + key] = value
    return s


def skin():
    """The app's skin: the built-in skin's pictures, dark ink on light fields, the app's font."""
    button = [("m_Normal", "button"), ("m_Hover", "button hover"), ("m_Active", "button active"),
              ("m_OnNormal", "button on"), ("m_OnHover", "button on hover"), ("m_OnActive", "button active")]
    field = [("m_Normal", "field"), ("m_Hover", "field hover"), ("m_Focused", "field on")]
    thumb = [("m_Normal", "thumb"), ("m_Hover", "thumb hover"), ("m_Active", "thumb active")]
    no_button = {"FixedWidth": 0, "FixedHeight": 0, "StretchWidth": False}
    margin = offsets(4, 4, 4, 4)
    return {
        "m_Name": "NotebookSkin", "m_Enabled": 1, "m_Script": SKIN_SCRIPT, "m_Font": FONT,
        "m_box": style("box", [("m_Normal", "box")], PAPER_INK, Border=offsets(4, 4, 4, 4), Margin=margin,
                       Padding=offsets(4, 4, 4, 4), Alignment=1),
        "m_button": style("button", button, PAPER_INK, Border=offsets(6, 6, 6, 6), Margin=margin, Padding=offsets(6, 6, 3, 3),
                          Alignment=4, TextClipping=1),
        "m_toggle": style("toggle", [("m_Normal", "toggle"), ("m_Hover", "toggle hover"), ("m_Active", "toggle active"),
                                     ("m_OnNormal", "toggle on"), ("m_OnHover", "toggle on hover"),
                                     ("m_OnActive", "toggle on active")], PAPER_INK, Border=offsets(14, 0, 14, 0),
                          Margin=margin, Padding=offsets(18, 0, 1, 0), Overflow=offsets(-1, 0, -1, 0), TextClipping=1),
        "m_label": style("label", [], PAPER_INK, Padding=offsets(3, 3, 3, 3), WordWrap=True),
        "m_textField": style("textfield", field, PAPER_INK, Border=offsets(3, 3, 3, 3), Margin=margin,
                             Padding=offsets(3, 3, 3, 3), TextClipping=1),
        "m_textArea": style("textarea", field, PAPER_INK, Border=offsets(3, 3, 3, 3), Margin=margin,
                            Padding=offsets(3, 3, 3, 3), WordWrap=True, TextClipping=1),
        "m_window": style("window", [("m_Normal", "window"), ("m_OnNormal", "window on")], PAPER_INK,
                          Border=offsets(8, 8, 18, 8), Padding=offsets(8, 8, 22, 8), Alignment=1, ContentOffset=[0, -20]),
        "m_horizontalSlider": style("horizontalslider", [("m_Normal", "hslider")], Border=offsets(3, 3, 0, 0), Margin=margin,
                                    Padding=offsets(-1, -1, 0, 0), FixedHeight=12, StretchWidth=True),
        "m_horizontalSliderThumb": style("horizontalsliderthumb", thumb, FixedWidth=10, FixedHeight=12),
        "m_horizontalScrollbar": style("horizontalscrollbar", [("m_Normal", "hscroll")], Border=offsets(4, 4, 0, 0),
                                       Margin=offsets(4, 4, 1, 4), Padding=offsets(1, 1, 1, 1), FixedHeight=15, StretchWidth=True),
        "m_horizontalScrollbarThumb": style("horizontalscrollbarthumb", [("m_Normal", "hscroll thumb")],
                                            Border=offsets(4, 4, 0, 0), FixedHeight=13),
        "m_horizontalScrollbarLeftButton": style("horizontalscrollbarleftbutton", [], **no_button),
        "m_horizontalScrollbarRightButton": style("horizontalscrollbarrightbutton", [], **no_button),
        "m_verticalScrollbar": style("verticalscrollbar", [("m_Normal", "vscroll")], Border=offsets(0, 0, 4, 4),
                                     Margin=offsets(1, 4, 4, 4), Padding=offsets(1, 1, 1, 1), FixedWidth=15, StretchHeight=True),
        "m_verticalScrollbarThumb": style("verticalscrollbarthumb", [("m_Normal", "vscroll thumb")], Border=offsets(0, 0, 4, 4),
                                          FixedWidth=13),
        "m_verticalScrollbarUpButton": style("verticalscrollbarupbutton", [], **no_button),
        "m_verticalScrollbarDownButton": style("verticalscrollbardownbutton", [], **no_button),
        "m_ScrollView": style("scrollview", []),
        # A scroll view's bars find their thumbs and step buttons by name: the bar slot's key (its
        # property's name) and a suffix, as the built-in skin has them.
        "m_CustomStyles": [
            style("horizontalScrollbarTrackStyle-thumb", [("m_Normal", "hscroll thumb")], Border=offsets(4, 4, 0, 0), FixedHeight=13),
            style("horizontalScrollbarTrackStyle-left", [], **no_button),
            style("horizontalScrollbarTrackStyle-right", [], **no_button),
            style("verticalScrollbarTrackStyle-thumb", [("m_Normal", "vscroll thumb")], Border=offsets(0, 0, 4, 4), FixedWidth=13),
            style("verticalScrollbarTrackStyle-up", [], **no_button),
            style("verticalScrollbarTrackStyle-down", [], **no_button),
        ],
    }


class NotebookFile(File):
    materials = {}
    scripts = SCRIPT


def main_scene():
    f = NotebookFile("mainData")
    managers(f, "Notebook", "Notebook.dll", ["Notes"])
    f.add("RenderSettings", {"m_AmbientLight": [0.5, 0.5, 0.5, 1]})
    owner = f.game_object("Main Camera", (0, 0, -10), tag=5)
    f.component(owner, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.22, 0.24, 0.3, 1],
                                  "near clip plane": 0.3, "far clip plane": 50})
    app = f.game_object("Notebook", (0, 0, 0))
    script = f.script(app, "NotebookApp", {"skin": {"file": ASSETS, "local": SKIN}})
    f.script(app, "NotebookAutopilot", {"app": script})
    return f


def shared_assets():
    f = NotebookFile(ASSETS)
    f.scripts_and_materials("Notebook", "Notebook.dll", {})
    # A font of the installed faces: a dynamic font (m_ConvertCase -2) names the families it draws
    # with; a character none of them has comes from whichever installed face fontconfig finds.
    side = 16  # the dynamic font grows its texture as it needs
    f.add("Texture2D", {"m_Name": "Notes Font Texture", "m_Width": side, "m_Height": side, "m_CompleteImageSize": side * side,
                        "m_TextureFormat": 1, "m_MipMap": False, "m_ImageCount": 1, "m_TextureDimension": 2,
                        "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 1}, "image data": [0] * (side * side)},
          local=FONT_TEXTURE)
    f.add("Material", {"m_Name": "Notes Font Material", "m_Shader": FONT_SHADER,
                       "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [1, 1, 1, 1]]],
                                             "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": FONT_TEXTURE}]]}},
          local=FONT_MATERIAL)
    f.add("Font", {"m_Name": "Notes", "m_ConvertCase": -2, "m_FontSize": 16, "m_Ascent": 15, "m_LineSpacing": 19,
                   "m_Kerning": 1, "m_CharacterSpacing": 1, "m_CharacterPadding": 1, "m_PixelScale": 0.1,
                   "m_DefaultMaterial": FONT_MATERIAL, "m_Texture": FONT_TEXTURE,
                   "m_FontNames": ["DejaVu Sans", "Droid Sans Fallback"]}, local=FONT)
    # The app's own skin: the engine's GUISkin script on an asset of this file.
    f.add("MonoScript", {"m_Name": "GUISkin", "m_ClassName": "GUISkin", "m_Namespace": "IlvarEngine", "m_AssemblyName": "IlvarEngine.dll"},
          local=SKIN_SCRIPT)
    f.add("MonoBehaviour", skin(), local=SKIN)
    return f


def main():
    files = [main_scene(), shared_assets()]
    description = {"comment": "Written by make_notebook.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(HERE, "notebook.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
