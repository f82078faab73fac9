// Halos: the halo texture's alpha scales the vertex colour, added to what is behind.
Shader "Hidden/Internal-Halo" {
SubShader {
    Tags { "RenderType" = "Overlay" }
    ZWrite Off
    Cull Off
    Blend OneMinusDstColor One
    AlphaTest Greater 0
    ColorMask RGB
    Fog { Color (0, 0, 0, 0) }
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_HaloFalloff] { combine primary * texture alpha }
    }
}
}
