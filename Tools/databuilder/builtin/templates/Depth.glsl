#ifdef VERTEX
attribute vec4 _glesVertex;
{{#NORMALS}}attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_invtrans_modelview0;
{{/NORMALS}}{{#CUTOUT}}attribute vec4 _glesMultiTexCoord0;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
{{/CUTOUT}}uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform vec4 _ProjectionParams;
varying vec4 v_depthNormal;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    // Eye depth over the far plane: 0 at the eye, 1 at the far plane.
    v_depthNormal.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
    v_depthNormal.xyz = vec3(0.0);
{{#NORMALS}}    v_depthNormal.xyz = (glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz;
{{/NORMALS}}{{#CUTOUT}}    v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
{{/CUTOUT}}}
#endif
#ifdef FRAGMENT
precision highp float;
{{#CUTOUT}}uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform lowp float _Cutoff;
varying vec2 v_uv;
{{/CUTOUT}}varying vec4 v_depthNormal;
// A value of 0 to 1 in two 8-bit channels.
vec2 EncodeFloatRG(float value)
{
    vec2 encoded = fract(vec2(1.0, 255.0) * value);
    encoded.x -= encoded.y / 255.0;
    return encoded;
}
void main()
{
{{#CUTOUT}}    if (texture2D(_MainTex, v_uv).a * _Color.a < _Cutoff)
        discard;
{{/CUTOUT}}{{#NORMALS}}    // The view-space normal in stereographic projection (two channels), the depth in two more.
    vec3 n = normalize(v_depthNormal.xyz);
    vec2 projected = n.xy / (1.0 - n.z + 0.0001) * (1.0 / 1.7777) * 0.5 + 0.5;
    gl_FragColor = vec4(projected, EncodeFloatRG(min(v_depthNormal.w, 0.999)));
{{/NORMALS}}{{^NORMALS}}    gl_FragColor = vec4(EncodeFloatRG(min(v_depthNormal.w, 0.999)), 0.0, 0.0);
{{/NORMALS}}}
#endif
