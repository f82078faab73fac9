Shader "{{NAME}}" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
{{#SPEC}}    _SpecColor ("Specular Color", Color) = (0.5, 0.5, 0.5, 1)
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
{{/SPEC}}{{#REFLECT}}    _ReflectColor ("Reflection Color", Color) = (1, 1, 1, 0.5)
{{/REFLECT}}    _MainTex ("Base (RGB)", 2D) = "white" { }
{{#SPLAT}}    _Control ("Control (RGBA)", 2D) = "red" { }
    _Splat3 ("Layer 3 (A)", 2D) = "white" { }
    _Splat2 ("Layer 2 (B)", 2D) = "white" { }
    _Splat1 ("Layer 1 (G)", 2D) = "white" { }
    _Splat0 ("Layer 0 (R)", 2D) = "white" { }
{{/SPLAT}}{{#REFLECT}}    _Cube ("Reflection Cubemap", Cube) = "black" { TexGen CubeReflect }
{{/REFLECT}}{{#ILLUM}}    _Illum ("Illumin (A)", 2D) = "white" { }
{{/ILLUM}}{{#PARALLAX}}    _Parallax ("Height", Range (0.005, 0.08)) = 0.02
{{/PARALLAX}}{{#BUMP}}    _BumpMap ("Normalmap", 2D) = "bump" { }
{{/BUMP}}{{#PARALLAX}}    _ParallaxMap ("Heightmap (A)", 2D) = "black" { }
{{/PARALLAX}}{{#DETAIL}}    _Detail ("Detail (RGB)", 2D) = "gray" { }
{{/DETAIL}}{{#CUTOUT}}    _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
{{/CUTOUT}}}

// Per-pixel lighting in GLSL ES: the main directional light, ambient and the lights folded into
// spherical harmonics in the base pass (those at each vertex, unless a bump map bends the normal
// per pixel), one more light per additive pass.
SubShader {
{{>Tags.shader}}
    LOD {{LOD}}
    Pass {
        Name "FORWARD"
        Tags { "LightMode" = "ForwardBase" }
{{#SPLATADD}}        ZWrite Off
        Blend One One
{{/SPLATADD}}{{#DETAILS}}        Cull Off
{{/DETAILS}}{{#ALPHA}}        ZWrite Off
        Blend SrcAlpha OneMinusSrcAlpha
{{/ALPHA}}        Program "vp" {
            SubProgram "gles " { Keywords { "LIGHTMAP_OFF" "DIRLIGHTMAP_OFF" "SHADOWS_OFF" } "!!GLES
{{>LitForward.glsl}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_OFF" "DIRLIGHTMAP_OFF" "SHADOWS_OFF" "VERTEXLIGHT_ON" } "!!GLES
#define VERTEXLIGHT_ON
{{>LitForward.glsl}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_ON" "DIRLIGHTMAP_OFF" "SHADOWS_OFF" } "!!GLES
{{>LitForward.glsl +LIGHTMAP}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_ON" "DIRLIGHTMAP_ON" "SHADOWS_OFF" } "!!GLES
#define DIRLIGHTMAP_ON
{{>LitForward.glsl +LIGHTMAP}}" }
{{^ALPHA}}            SubProgram "gles " { Keywords { "LIGHTMAP_OFF" "DIRLIGHTMAP_OFF" "SHADOWS_SCREEN" } "!!GLES
#define SHADOWS_SCREEN
{{>LitForward.glsl}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_OFF" "DIRLIGHTMAP_OFF" "SHADOWS_SCREEN" "VERTEXLIGHT_ON" } "!!GLES
#define SHADOWS_SCREEN
#define VERTEXLIGHT_ON
{{>LitForward.glsl}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_ON" "DIRLIGHTMAP_OFF" "SHADOWS_SCREEN" } "!!GLES
#define SHADOWS_SCREEN
{{>LitForward.glsl +LIGHTMAP}}" }
            SubProgram "gles " { Keywords { "LIGHTMAP_ON" "DIRLIGHTMAP_ON" "SHADOWS_SCREEN" } "!!GLES
#define SHADOWS_SCREEN
#define DIRLIGHTMAP_ON
{{>LitForward.glsl +LIGHTMAP}}" }
{{/ALPHA}}        }
    }
{{^NOLIGHT}}    Pass {
        Name "FORWARD"
        Tags { "LightMode" = "ForwardAdd" }
        ZWrite Off
{{#ALPHA}}        Blend SrcAlpha One
{{/ALPHA}}{{^ALPHA}}        Blend One One
{{/ALPHA}}        Fog { Color (0, 0, 0, 0) }
        Program "vp" {
            SubProgram "gles " { Keywords { "POINT" } "!!GLES
#define POINT
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "DIRECTIONAL" } "!!GLES
#define DIRECTIONAL
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "SPOT" } "!!GLES
#define SPOT
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "POINT_COOKIE" } "!!GLES
#define POINT_COOKIE
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "DIRECTIONAL_COOKIE" } "!!GLES
#define DIRECTIONAL_COOKIE
{{>LitForward.glsl +ADD}}" }
{{^ALPHA}}            SubProgram "gles " { Keywords { "SPOT" "SHADOWS_DEPTH" } "!!GLES
#define SPOT
#define SHADOWS_DEPTH
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "POINT" "SHADOWS_CUBE" } "!!GLES
#define POINT
#define SHADOWS_CUBE
{{>LitForward.glsl +ADD}}" }
            SubProgram "gles " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } "!!GLES
#define DIRECTIONAL
#define SHADOWS_SCREEN
{{>LitForward.glsl +ADD}}" }
{{/ALPHA}}        }
    }
{{/NOLIGHT}}{{^ALPHA}}    Pass {
        Name "SHADOWCASTER"
        Tags { "LightMode" = "ShadowCaster" }
        Fog { Mode Off }
        // Depth pushed back with the surface's slope as well as by the light's constant bias, so that
        // faces the light grazes do not shadow themselves.
        Offset 1, 1
        Program "vp" {
            SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } "!!GLES
#define SHADOWS_DEPTH
{{>ShadowCaster.glsl}}" }
            SubProgram "gles " { Keywords { "SHADOWS_CUBE" } "!!GLES
#define SHADOWS_CUBE
{{>ShadowCaster.glsl}}" }
        }
    }
{{/ALPHA}}}

{{>VertexLitSubShader.shader}}
{{#SPLATFIRST}}Dependency "AddPassShader" = "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"
Dependency "BaseMapShader" = "Diffuse"
{{/SPLATFIRST}}Fallback "{{FALLBACK}}"
}
