Shader "{{NAME}}" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
{{#SPEC}}    _SpecColor ("Spec Color", Color) = (1, 1, 1, 1)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.7
{{/SPEC}}{{#REFLECT}}    _ReflectColor ("Reflection Color", Color) = (1, 1, 1, 0.5)
{{/REFLECT}}    _MainTex ("Base (RGB)", 2D) = "white" { }
{{#REFLECT}}    _Cube ("Reflection Cubemap", Cube) = "black" { TexGen CubeReflect }
{{/REFLECT}}{{#ILLUM}}    _Illum ("Illumin (A)", 2D) = "white" { }
{{/ILLUM}}{{#BUMP}}    _BumpMap ("Normalmap", 2D) = "bump" { }
{{/BUMP}}{{#CUTOUT}}    _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
{{/CUTOUT}}}

{{>VertexLitSubShader.shader}}
{{#FALLBACK}}Fallback "{{FALLBACK}}"
{{/FALLBACK}}{{^FALLBACK}}Fallback Off
{{/FALLBACK}}}
