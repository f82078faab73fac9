// Multiplies the background by twice the colour: grey keeps it, darker darkens, brighter brightens.
#set NAME Particles/Multiply (Double)
#set BLEND DstColor SrcColor
#set FOG (0.5, 0.5, 0.5, 0.5)
#set COLOR color = v_color * tex; color.rgb = mix(vec3(0.5), color.rgb, color.a);
#set SOFTFADE color.rgb = mix(vec3(0.5), color.rgb, fade);
#set FIXED SetTexture [_MainTex] { combine texture * primary } SetTexture [_MainTex] { constantColor (0.5, 0.5, 0.5, 0.5) combine previous lerp (previous) constant }
#template Particle.shader
