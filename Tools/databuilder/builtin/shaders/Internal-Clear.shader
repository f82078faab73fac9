// Clears by drawing: the vertex colour, depth always written.
Shader "Hidden/InternalClear" {
SubShader {
    Tags { "ForceSupported" = "True" }
    ZTest Always
    Cull Off
    Fog { Mode Off }
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
    }
    Pass {
        ColorMask RGBA
    }
    Pass {
        ColorMask 0
    }
}
}
