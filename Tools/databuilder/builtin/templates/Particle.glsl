#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform vec4 _MainTex_ST;
varying lowp vec4 v_color;
varying vec2 v_uv;
#ifdef SOFTPARTICLES_ON
varying vec4 v_screen;
varying float v_eyeDepth;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_color = _glesColor;
    v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef SOFTPARTICLES_ON
    v_screen = gl_Position;
    v_eyeDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
#endif
}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
{{#TINT}}uniform lowp vec4 _TintColor;
{{/TINT}}varying lowp vec4 v_color;
varying vec2 v_uv;
#ifdef SOFTPARTICLES_ON
uniform sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform float _InvFade;
varying highp vec4 v_screen;
varying highp float v_eyeDepth;
#endif
void main()
{
    lowp vec4 tex = texture2D(_MainTex, v_uv);
    lowp vec4 color;
    {{COLOR}}
#ifdef SOFTPARTICLES_ON
    // Fades out where the particle comes near the scene behind it (eye depths).
    highp float depth = texture2D(_CameraDepthTexture, v_screen.xy / v_screen.w * 0.5 + 0.5).r;
    highp float sceneDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    float fade = clamp(_InvFade * (sceneDepth - v_eyeDepth), 0.0, 1.0);
    {{SOFTFADE}}
#endif
    gl_FragColor = color;
}
#endif
