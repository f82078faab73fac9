// Far terrain trees: quads opened around each tree's root, facing the imposter camera, cut from the
// imposter atlas (alpha 0 on its background).
Shader "Hidden/TerrainEngine/BillboardTree" {
Properties {
    _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" { }
}
SubShader {
    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TreeBillboard" }
    Cull Off
    Pass {
        Program "vp" {
            SubProgram "gles " { "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesMultiTexCoord1;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
uniform vec4 _TreeBillboardCameraPos;
uniform vec4 _TreeBillboardDistances;
varying vec2 v_uv;
varying lowp vec4 v_color;
void main()
{
    vec4 vertex = _glesVertex;
    vec3 fromCamera = vertex.xyz - _TreeBillboardCameraPos.xyz;
    // Trees beyond the draw distance (squared, horizontal) collapse to their root.
    float inside = step(dot(fromCamera.xz, fromCamera.xz), _TreeBillboardDistances.x);
    // Upright near the horizon; leaning with the camera's up (by the up weight) looking down.
    vec3 up = normalize(mix(vec3(0.0, 1.0, 0.0), _TreeBillboardCameraUp.xyz, _TreeBillboardCameraUp.w));
    vertex.xyz += (_TreeBillboardCameraRight.xyz * _glesMultiTexCoord1.x + up * _glesMultiTexCoord1.y) * inside;
    gl_Position = glstate_matrix_mvp * vertex;
    // The second coordinate's sign marks the top edge: cells span the atlas's height.
    v_uv = vec2(_glesMultiTexCoord0.x, step(0.0, _glesMultiTexCoord0.y));
    v_color = _glesColor;
}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying vec2 v_uv;
varying lowp vec4 v_color;
void main()
{
    lowp vec4 texel = texture2D(_MainTex, v_uv);
    if (texel.a < 0.5)
        discard;
    gl_FragColor = vec4(texel.rgb * v_color.rgb, 1.0);
}
#endif" }
        }
    }
}
Fallback Off
}
