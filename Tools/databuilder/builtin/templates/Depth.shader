Shader "{{NAME}}" {
Properties {
    _MainTex ("", 2D) = "white" { }
    _Cutoff ("", Float) = 0.5
    _Color ("", Color) = (1, 1, 1, 1)
}

// Drawn as the replacement shader of the camera's depth pass: opaque objects write their depth,
// cut-out objects only where their alpha passes the cut-off.
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Fog { Mode Off }
        Program "vp" { SubProgram "gles " { "!!GLES
{{>Depth.glsl}}" } }
    }
}

SubShader {
    Tags { "RenderType" = "TransparentCutout" }
    Pass {
        Fog { Mode Off }
        Program "vp" { SubProgram "gles " { "!!GLES
{{>Depth.glsl +CUTOUT}}" } }
    }
}
Fallback Off
}
