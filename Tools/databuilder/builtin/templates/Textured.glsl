#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
{{#CLIP}}uniform mat4 glstate_matrix_modelview0;
uniform mat4 _GUIClipTextureMatrix;
varying vec2 v_clipUV;
{{/CLIP}}varying lowp vec4 v_color;
varying vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_color = _glesColor;
    v_uv = _glesMultiTexCoord0.xy;
{{#CLIP}}    // The clip texture is laid over the GUI's eye-space rectangle.
    v_clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
{{/CLIP}}}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
{{#CLIP}}uniform sampler2D _GUIClipTexture;
varying vec2 v_clipUV;
{{/CLIP}}varying lowp vec4 v_color;
varying vec2 v_uv;
void main()
{
    lowp vec4 tex = texture2D(_MainTex, v_uv);
    lowp vec4 color;
    {{COLOR}}
{{#CLIP}}    color.a *= texture2D(_GUIClipTexture, v_clipUV).a;
{{/CLIP}}    gl_FragColor = color;
}
#endif
