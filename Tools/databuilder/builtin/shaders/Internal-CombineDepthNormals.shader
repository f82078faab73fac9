// Joins a depth texture and a normals texture into one (loaded only: the pre-pass path never runs here).
#set NAME Hidden/Internal-CombineDepthNormals
#set BLEND One Zero
#set COLOR texture2D(_MainTex, v_uv)
#template PrePass.shader
