// The camera's depth and normals texture: the view-space normal in two channels, depth in two.
#set NAME Hidden/Camera-DepthNormalTexture
#set NORMALS
#template Depth.shader
