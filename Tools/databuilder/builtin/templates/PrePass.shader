// Deferred-lighting helper; this platform never runs the pre-pass path, so it is only loaded.
Shader "{{NAME}}" {
Properties {
    _MainTex ("", 2D) = "white" { }
}

SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Fog { Mode Off }
        Blend {{BLEND}}
        Program "vp" { SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec2 v_uv;
void main()
{
    gl_FragColor = {{COLOR}};
}
#endif
" } }
    }
}
Fallback Off
}
