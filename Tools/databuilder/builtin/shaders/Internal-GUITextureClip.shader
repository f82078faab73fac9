// Immediate-mode GUI drawing: the texture times the vertex colour, cut by the clip texture's alpha.
#set NAME Hidden/Internal-GUITextureClip
#set CLIP
#set BLEND SrcAlpha OneMinusSrcAlpha
#set COLOR color = tex * v_color;
#set FIXED SetTexture [_MainTex] { combine primary * texture } SetTexture [_GUIClipTexture] { matrix [_GUIClipTextureMatrix] combine previous, previous * texture alpha }
#template Textured.shader
