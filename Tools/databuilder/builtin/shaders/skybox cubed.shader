// A sky box from one cube map, looked up along the view direction and tinted.
Shader "RenderFX/Skybox Cubed" {
Properties {
    _Tint ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
    _Tex ("Cubemap", Cube) = "white" { }
}

SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
varying vec3 v_direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_direction = _glesVertex.xyz;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform samplerCube _Tex;
uniform lowp vec4 _Tint;
varying vec3 v_direction;
void main()
{
    lowp vec4 tex = textureCube(_Tex, v_direction);
    gl_FragColor = vec4(tex.rgb + _Tint.rgb - 0.5, tex.a * _Tint.a);
}
#endif
" }
        }
    }
}

SubShader {
    Tags { "Queue" = "Background" "RenderType" = "Background" }
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Color [_Tint]
    Pass {
        SetTexture [_Tex] { combine texture + - primary, texture * primary }
    }
}
Fallback Off
}
