// Adds softly: the colour is added where the background is dark and fades where it is bright.
#set NAME Particles/Additive (Soft)
#set BLEND One OneMinusSrcColor
#set COLORMASK RGB
#set FOG (0, 0, 0, 0)
#set COLOR color = v_color * tex; color.rgb *= color.a;
#set SOFTFADE color.rgb *= fade;
#set FIXED SetTexture [_MainTex] { combine texture * primary } SetTexture [_MainTex] { combine previous * previous alpha DOUBLE }
#template Particle.shader
