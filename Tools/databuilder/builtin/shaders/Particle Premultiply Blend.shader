// Blends a texture whose colour is already multiplied by its alpha.
#set NAME Particles/Alpha Blended Premultiply
#set BLEND One OneMinusSrcAlpha
#set COLORMASK RGB
#set FOG (0, 0, 0, 0)
#set COLOR color = v_color * tex * v_color.a;
#set SOFTFADE color *= fade;
#set FIXED SetTexture [_MainTex] { combine texture * primary }
#template Particle.shader
