{{#CUTOUT}}#define CUTOUT
{{/CUTOUT}}
// Depth into the light's map (spot and directional lights), or for point lights the distance to the
// light, as a fraction of its range, encoded into the cube map's colour.
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 ilvar_LightShadowBias;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
varying vec3 v_fromLight;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef SHADOWS_CUBE
    v_fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // Pushed away from the light by the bias; directional casters in front of the near plane are
    // flattened onto it so that they still shadow.
    gl_Position.z += ilvar_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), ilvar_LightShadowBias.y);
#endif
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
#ifdef CUTOUT
uniform lowp float _Cutoff;
#endif
varying vec2 v_uv;
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
varying vec3 v_fromLight;
#endif
void main()
{
#ifdef CUTOUT
    if (texture2D(_MainTex, v_uv).a * _Color.a < _Cutoff)
        discard;
#endif
#ifdef SHADOWS_CUBE
    float distance = min(length(v_fromLight) * _LightPositionRange.w, 0.9999);
    vec4 encoded = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance);
    encoded -= encoded.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = encoded;
#else
    gl_FragColor = vec4(0.0);
#endif
}
#endif
