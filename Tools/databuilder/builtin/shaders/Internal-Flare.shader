// Lens flares the flare manager draws: the flare texture times the vertex colour, added.
Shader "Hidden/Internal-Flare" {
SubShader {
    Tags { "RenderType" = "Overlay" }
    ZWrite Off
    ZTest Always
    Cull Off
    Blend One One
    ColorMask RGB
    Fog { Mode Off }
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_FlareTexture] { combine previous * texture }
    }
}
}
