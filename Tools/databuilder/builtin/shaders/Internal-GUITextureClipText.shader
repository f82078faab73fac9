// GUI text: the vertex colour with the glyph texture's alpha, cut by the clip texture's alpha.
#set NAME Hidden/Internal-GUITextureClipText
#set CLIP
#set BLEND SrcAlpha OneMinusSrcAlpha
#set COLOR color = vec4(v_color.rgb, v_color.a * tex.a);
#set FIXED SetTexture [_MainTex] { combine primary, primary * texture alpha } SetTexture [_GUIClipTexture] { matrix [_GUIClipTextureMatrix] combine previous, previous * texture alpha }
#template Textured.shader
