// Particles lit per vertex by the scene's lights, with an emission colour, blended by alpha.
Shader "Particles/VertexLit Blended" {
Properties {
    _EmisColor ("Emissive Color", Color) = (0.2, 0.2, 0.2, 0)
    _MainTex ("Particle Texture", 2D) = "white" { }
}

SubShader {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Cull Off
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        Tags { "LightMode" = "Vertex" }
        Lighting On
        Material { Emission [_EmisColor] }
        ColorMaterial AmbientAndDiffuse
        SetTexture [_MainTex] { combine texture * primary }
    }
}
}
