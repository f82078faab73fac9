// Adds the colour and darkens what is behind by the alpha: bright cores with dark rims.
#set NAME Particles/~Additive-Multiply
#set TINT
#set BLEND One OneMinusSrcAlpha
#set COLORMASK RGB
#set FOG (0, 0, 0, 0)
#set COLOR color = 2.0 * v_color * _TintColor * tex; color.rgb *= color.a;
#set SOFTFADE color *= fade;
#set FIXED SetTexture [_MainTex] { constantColor [_TintColor] combine constant * primary } SetTexture [_MainTex] { combine texture * previous DOUBLE, texture * previous }
#template Particle.shader
