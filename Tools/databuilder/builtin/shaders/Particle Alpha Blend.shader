// Blends the tinted texture over the background by its alpha.
#set NAME Particles/Alpha Blended
#set TINT
#set BLEND SrcAlpha OneMinusSrcAlpha
#set COLORMASK RGB
#set FOG (0, 0, 0, 0)
#set COLOR color = 2.0 * v_color * _TintColor * tex;
#set SOFTFADE color.a *= fade;
#set FIXED SetTexture [_MainTex] { constantColor [_TintColor] combine constant * primary } SetTexture [_MainTex] { combine texture * previous DOUBLE }
#template Particle.shader
