{{#LEAVES}}#define LEAVES
{{/LEAVES}}{{#CASTER}}#define CASTER
{{/CASTER}}
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _TerrainEngineBendTree;
uniform vec4 _Scale;
uniform vec4 _SquashPlaneNormal;
uniform float _SquashAmount;
uniform vec4 _MainTex_ST;
varying vec2 v_uv;
#ifdef CASTER
uniform vec4 ilvar_LightShadowBias;
#else
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 _TerrainTreeLightDirections0;
uniform vec4 _TerrainTreeLightDirections1;
uniform vec4 _TerrainTreeLightDirections2;
uniform vec4 _TerrainTreeLightDirections3;
uniform vec4 _TerrainTreeLightColors0;
uniform vec4 _TerrainTreeLightColors1;
uniform vec4 _TerrainTreeLightColors2;
uniform vec4 _TerrainTreeLightColors3;
varying lowp vec3 v_light;

// Leaves take light from behind as well (wrapped); bark only from the front.
float TreeLight(vec3 normal, vec4 direction)
{
    float d = dot(normal, direction.xyz);
#ifdef LEAVES
    return max(0.0, d * 0.5 + 0.5) * step(0.0001, dot(direction.xyz, direction.xyz));
#else
    return max(0.0, d);
#endif
}
#endif

void main()
{
    // Object space has the world's axes: the renderer places trees by translation only.
    vec4 vertex = vec4(_glesVertex.xyz * _Scale.xyz, 1.0);
    vertex.xyz = (_TerrainEngineBendTree * vec4(vertex.xyz, 0.0)).xyz;
    // Towards the plane through the root that faces the camera, down to the squash amount.
    vec3 planeNormal = _SquashPlaneNormal.xyz;
    vertex.xyz -= planeNormal * (dot(vertex.xyz, planeNormal) * (1.0 - _SquashAmount));
    gl_Position = glstate_matrix_mvp * vertex;
    v_uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef CASTER
    gl_Position.z += ilvar_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), ilvar_LightShadowBias.y);
#else
    vec3 normal = normalize((_TerrainEngineBendTree * vec4(_glesNormal, 0.0)).xyz + vec3(0.0, 0.0001, 0.0));
    vec3 light = max(glstate_lightmodel_ambient.rgb * 2.0, vec3(0.3));
    light += _TerrainTreeLightColors0.rgb * TreeLight(normal, _TerrainTreeLightDirections0);
    light += _TerrainTreeLightColors1.rgb * TreeLight(normal, _TerrainTreeLightDirections1);
    light += _TerrainTreeLightColors2.rgb * TreeLight(normal, _TerrainTreeLightDirections2);
    light += _TerrainTreeLightColors3.rgb * TreeLight(normal, _TerrainTreeLightDirections3);
    v_light = light;
#endif
}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec2 v_uv;
#ifdef LEAVES
uniform lowp float _Cutoff;
#endif
#ifndef CASTER
uniform lowp vec4 _Color;
varying lowp vec3 v_light;
#endif
void main()
{
    lowp vec4 texel = texture2D(_MainTex, v_uv);
#ifdef LEAVES
    if (texel.a < _Cutoff)
        discard;
#endif
#ifdef CASTER
    gl_FragColor = vec4(0.0);
#else
    // Opaque where drawn: the imposter atlas keeps alpha 0 only on its background.
    gl_FragColor = vec4(texel.rgb * _Color.rgb * v_light, 1.0);
#endif
}
#endif
