// GUI text: the vertex colour times "_Color" with the glyph texture's alpha, cut by the clip
// texture's alpha.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" { }
    _Color ("Text Color", Color) = (1, 1, 1, 1)
    _GUIClipTexture ("Clip Texture", 2D) = "white" { }
}

SubShader {
    Tags { "ForceSupported" = "True" "Queue" = "Overlay" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
    Lighting Off
    Cull Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        Program "vp" {
            SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 _GUIClipTextureMatrix;
varying vec2 v_clipUV;
varying lowp vec4 v_color;
varying vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_color = _glesColor;
    v_uv = _glesMultiTexCoord0.xy;
    // The clip texture is laid over the GUI's eye-space rectangle.
    v_clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
uniform lowp vec4 _Color;
varying vec2 v_clipUV;
varying lowp vec4 v_color;
varying vec2 v_uv;
void main()
{
    lowp vec4 tex = texture2D(_MainTex, v_uv);
    lowp vec4 color = vec4(v_color.rgb * _Color.rgb, v_color.a * _Color.a * tex.a);
    color.a *= texture2D(_GUIClipTexture, v_clipUV).a;
    gl_FragColor = color;
}
#endif
" }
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
    Blend SrcAlpha OneMinusSrcAlpha
    BindChannels {
        Bind "vertex", vertex
        Bind "color", color
        Bind "TexCoord", texcoord
    }
    Pass {
        SetTexture [_MainTex] { constantColor [_Color] combine primary * constant, primary * texture alpha }
        SetTexture [_GUIClipTexture] { matrix [_GUIClipTextureMatrix] combine previous, previous * texture alpha }
    }
}
Fallback Off
}
