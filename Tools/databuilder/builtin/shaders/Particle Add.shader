// Adds the tinted texture times the vertex colour, weighted by its alpha.
#set NAME Particles/Additive
#set TINT
#set BLEND SrcAlpha One
#set COLORMASK RGB
#set FOG (0, 0, 0, 0)
#set COLOR color = 2.0 * v_color * _TintColor * tex;
#set SOFTFADE color.a *= fade;
#set FIXED SetTexture [_MainTex] { constantColor [_TintColor] combine constant * primary } SetTexture [_MainTex] { combine texture * previous DOUBLE }
#template Particle.shader
