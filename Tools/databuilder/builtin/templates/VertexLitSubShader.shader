// Fixed-function lighting: per-vertex lights on the material colours, the main texture modulated
// at twice the lit colour; a lightmapped pass for the vertex-lit loop.
SubShader {
{{>Tags.shader}}
    LOD 100
{{#ALPHA}}    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
{{/ALPHA}}{{#CUTOUT}}    AlphaTest Greater [_Cutoff]
{{/CUTOUT}}    Pass {
        Tags { "LightMode" = "Vertex" }
        Material {
            Diffuse [_Color]
            Ambient [_Color]
{{#SPEC}}            Shininess [_Shininess]
            Specular [_SpecColor]
{{/SPEC}}        }
        Lighting On
{{#SPEC}}        SeparateSpecular On
{{/SPEC}}{{#ILLUM}}        SetTexture [_Illum] { constantColor [_Color] combine constant lerp (texture) previous }
{{/ILLUM}}        SetTexture [_MainTex] { constantColor [_Color] combine texture * previous DOUBLE, texture * constant }
    }
    Pass {
        Tags { "LightMode" = "VertexLM" }
        BindChannels {
            Bind "vertex", vertex
            Bind "normal", normal
            Bind "texcoord1", texcoord0
            Bind "texcoord", texcoord1
        }
        SetTexture [ilvar_Lightmap] { matrix [ilvar_LightmapMatrix] constantColor [_Color] combine texture * constant }
        SetTexture [_MainTex] { constantColor [_Color] combine texture * previous DOUBLE, texture * constant }
    }
    // Chosen instead of the pass above where the vertex-lit loop treats lightmaps as RGBM; the
    // lightmaps this engine bakes hold twice the light in 8 bits, read as the forward pass reads them.
    Pass {
        Tags { "LightMode" = "VertexLMRGBM" }
        BindChannels {
            Bind "vertex", vertex
            Bind "normal", normal
            Bind "texcoord1", texcoord0
            Bind "texcoord", texcoord1
        }
        SetTexture [ilvar_Lightmap] { matrix [ilvar_LightmapMatrix] constantColor [_Color] combine texture * constant }
        SetTexture [_MainTex] { constantColor [_Color] combine texture * previous DOUBLE, texture * constant }
    }
{{#REFLECT}}    Pass {
        Tags { "LightMode" = "Always" }
        ZWrite Off
        Blend One One
        SetTexture [_MainTex] { combine texture }
        SetTexture [_Cube] { constantColor [_ReflectColor] combine texture * previous alpha }
        SetTexture [_Cube] { constantColor [_ReflectColor] combine previous * constant }
    }
{{/REFLECT}}}
