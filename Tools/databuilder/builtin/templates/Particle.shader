Shader "{{NAME}}" {
Properties {
{{#TINT}}    _TintColor ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
{{/TINT}}    _MainTex ("Particle Texture", 2D) = "white" { }
    _InvFade ("Soft Particles Factor", Range (0.01, 3)) = 1
}

Category {
    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
    Blend {{BLEND}}
{{#COLORMASK}}    ColorMask {{COLORMASK}}
{{/COLORMASK}}    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Color {{FOG}} }
    BindChannels {
        Bind "Color", color
        Bind "Vertex", vertex
        Bind "TexCoord", texcoord
    }

    // The texture times the vertex colour, in GLSL ES; soft particles fade against the depth texture.
    SubShader {
        Pass {
            Program "vp" {
                SubProgram "gles " { Keywords { "SOFTPARTICLES_OFF" } "!!GLES
{{>Particle.glsl}}" }
                SubProgram "gles " { Keywords { "SOFTPARTICLES_ON" } "!!GLES
#define SOFTPARTICLES_ON
{{>Particle.glsl}}" }
            }
        }
    }

    // The same through texture stages.
    SubShader {
        Pass {
            {{FIXED}}
        }
    }
}
}
