#pragma once
// A texture shown as a screen-space rectangle (class 131): placed by its Transform in normalized
// screen coordinates plus a pixel inset, drawn as a nine-slice quad whose borders keep their pixel
// size. DrawGUITexture is the immediate form that scripts' texture drawing, the GUI styles and the
// software cursor use. Both draw with the built-in "Internal-GUITexture.shader". Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Math/Color.h"

class Material;
class Shader;
class Texture;

class GUITexture : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUITexture, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUITexture() override;

    void Reset() override;
    void CompleteLoad(int mode) override;

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetBorders(int left, int right, int top, int bottom);
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }

    // The element's material: the GUI texture shader with its "_MainTex" (null before a texture).
    Material* GetElementMaterial() const { return m_Material; }

private:
    void UpdatePropertySheet();
    void DrawNineSlice(const Rectf& rect);

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0, 0, 0, 0};
    Material* m_Material = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedMipLimit = -1;
};

// The texture into the pixel rectangle (GUI pixels, y down), with the source rectangle in texture
// coordinates and the borders in pixels; the material, or the shared GUI texture material when
// null. The caller sets up the pixel projection.
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, const ColorRGBA32& color, Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, const ColorRGBA32& color, Material* material = nullptr);
void DrawGUITexture(const Rectf& rect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    const ColorRGBA32& color, Material* material = nullptr);

// The built-in GUI texture shader (looked up on first use); tests may set it.
Shader* LoadGUITextureShader();
void SetGUITextureShader(Shader* shader);
// The main-texture scale DrawGUITexture uses: the texture's own scale, times the image-to-padded
// ratios when the device cannot sample its image size.
Vector2f GetGUITextureScale(Texture& texture);
// The software cursor draws through DrawGUITexture.
void InstallGUITextureCursorDrawing();

int RegisterClass_GUITexture();
