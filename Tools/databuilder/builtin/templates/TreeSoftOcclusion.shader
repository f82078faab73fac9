Shader "{{NAME}}" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
    _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" { }
{{#LEAVES}}    _Cutoff ("Alpha cutoff", Range (0.25, 0.9)) = 0.5
{{/LEAVES}}    // Per draw from the tree renderer; the defaults draw a tree unscaled and unflattened (the
    // imposter atlas sets only the colour, cutoff and bend).
    _Scale ("Scale", Vector) = (1, 1, 1, 1)
    _SquashPlaneNormal ("Squash plane", Vector) = (0, 0, 0, 0)
    _SquashAmount ("Squash", Float) = 1
}

// Terrain trees: scaled and bent by the tree renderer's per-draw matrix, flattened towards the
// camera-facing plane across the cross-fade band, lit by the terrain's four tree lights.
SubShader {
    Tags { {{#LEAVES}}"Queue" = "AlphaTest" {{/LEAVES}}"IgnoreProjector" = "True" "RenderType" = "TreeOpaque" }
    LOD 200
    Pass {
{{#LEAVES}}        Cull Off
{{/LEAVES}}        Program "vp" {
            SubProgram "gles " { "!!GLES
{{>TreeSoftOcclusion.glsl}}" }
        }
    }
}

{{^IMPOSTER}}// The shadow caster sits in a subshader of its own: drawing the active subshader's passes (the
// imposter atlas does) never draws depth-only colour over the tree.
SubShader {
    Tags { "IgnoreProjector" = "True" }
    Pass {
        Name "SHADOWCASTER"
        Tags { "LightMode" = "ShadowCaster" }
        Fog { Mode Off }
        Offset 1, 1
{{#LEAVES}}        Cull Off
{{/LEAVES}}        Program "vp" {
            SubProgram "gles " { Keywords { "SHADOWS_DEPTH" } "!!GLES
#define SHADOWS_DEPTH
{{>TreeSoftOcclusion.glsl +CASTER}}" }
        }
    }
}
{{#BILLBOARD}}Dependency "BillboardShader" = "{{BILLBOARD}}"
{{/BILLBOARD}}{{/IMPOSTER}}Fallback Off
}
