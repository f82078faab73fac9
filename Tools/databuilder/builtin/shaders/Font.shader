// Text meshes: the vertex colour (rich-text colours, white elsewhere) times the material's colour,
// with the glyph texture's alpha.
Shader "GUI/Text Shader" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" { }
    _Color ("Text Color", Color) = (1, 1, 1, 1)
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Lighting Off
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_MainTex] { constantColor [_Color] combine primary * constant, texture * primary }
        SetTexture [_MainTex] { constantColor [_Color] combine previous, previous * constant }
    }
}
}
