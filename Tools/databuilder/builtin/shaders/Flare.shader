// Flare assets: the texture times the vertex colour, added over everything.
Shader "FX/Flare" {
Properties {
    _MainTex ("Particle Texture", 2D) = "black" { }
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend One One
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_MainTex] { combine texture * primary, texture }
    }
}
}
