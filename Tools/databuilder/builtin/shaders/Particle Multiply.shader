// Multiplies the background by the texture times the vertex colour; transparent parts leave it.
#set NAME Particles/Multiply
#set BLEND Zero SrcColor
#set FOG (1, 1, 1, 1)
#set COLOR color = v_color * tex; color = mix(vec4(1.0), color, color.a);
#set SOFTFADE color = mix(vec4(1.0), color, fade);
#set FIXED SetTexture [_MainTex] { combine texture * primary } SetTexture [_MainTex] { constantColor (1, 1, 1, 1) combine previous lerp (previous) constant }
#template Particle.shader
