// Light accumulation of the pre-pass path (loaded only: the path never runs here).
#set NAME Hidden/Internal-PrePassLighting
#set BLEND DstColor Zero
#set COLOR vec4(1.0)
#template PrePass.shader
