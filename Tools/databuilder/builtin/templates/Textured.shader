Shader "{{NAME}}" {
Properties {
    _MainTex ("Texture", 2D) = "white" { }
{{#CLIP}}    _GUIClipTexture ("Clip Texture", 2D) = "white" { }
{{/CLIP}}}

SubShader {
    Tags { "ForceSupported" = "True" "Queue" = "Overlay" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
    Lighting Off
    Cull Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend {{BLEND}}
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        Program "vp" {
            SubProgram "gles " { "!!GLES
{{>Textured.glsl}}" }
        }
    }
}

SubShader {
    Tags { "ForceSupported" = "True" "Queue" = "Overlay" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
    Lighting Off
    Cull Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend {{BLEND}}
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        {{FIXED}}
    }
}
Fallback Off
}
