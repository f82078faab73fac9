// GUI textures: the texture times the vertex colour at twice its value (grey shows the texture as it is).
#set NAME Hidden/Internal-GUITexture
#set BLEND SrcAlpha OneMinusSrcAlpha
#set COLOR color = 2.0 * tex * v_color;
#set FIXED SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
#template Textured.shader
