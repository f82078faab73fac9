Shader "{{NAME}}" {
Properties {
    _MainTex ("", 2D) = "" { }
}

// Softens the screen-space shadow map: eight taps around each pixel, weighted by how near their
// depth is to the centre's so that edges between objects stay sharp.
SubShader {
    Pass {
        ZTest Always
        Cull Off
        ZWrite Off
        Fog { Mode Off }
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
uniform vec4 _BlurOffsets0;
uniform vec4 _BlurOffsets1;
uniform vec4 _BlurOffsets2;
uniform vec4 _BlurOffsets3;
uniform vec4 _BlurOffsets4;
uniform vec4 _BlurOffsets5;
uniform vec4 _BlurOffsets6;
uniform vec4 _BlurOffsets7;
{{#ROTATED}}uniform sampler2D ilvar_RandomRotation16;
uniform vec4 _MainTex_TexelSize;
{{/ROTATED}}varying vec2 v_uv;
vec2 Offset(vec4 offset)
{
{{#ROTATED}}    // A per-pixel rotation of the pattern turns banding into noise.
    vec4 rotation = texture2D(ilvar_RandomRotation16, v_uv / (16.0 * _MainTex_TexelSize.xy)) * 2.0 - 1.0;
    return vec2(dot(offset.xy, rotation.xy), dot(offset.xy, rotation.zw));
{{/ROTATED}}{{^ROTATED}}    return offset.xy;
{{/ROTATED}}}
void main()
{
    vec4 centre = texture2D(_MainTex, v_uv);
    float sum = centre.r;
    float weights = 1.0;
    vec4 offsets[8];
    offsets[0] = _BlurOffsets0; offsets[1] = _BlurOffsets1; offsets[2] = _BlurOffsets2; offsets[3] = _BlurOffsets3;
    offsets[4] = _BlurOffsets4; offsets[5] = _BlurOffsets5; offsets[6] = _BlurOffsets6; offsets[7] = _BlurOffsets7;
    for (int i = 0; i < 8; ++i)
    {
        vec4 tap = texture2D(_MainTex, v_uv + Offset(offsets[i]));
        float weight = clamp(1.0 - abs(tap.g - centre.g) * 64.0, 0.0, 1.0);
        sum += tap.r * weight;
        weights += weight;
    }
    gl_FragColor = vec4(sum / weights, centre.gba);
}
#endif
" } }
    }
}
Fallback Off
}
