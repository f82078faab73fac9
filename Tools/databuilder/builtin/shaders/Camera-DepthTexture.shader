// The camera's depth texture in colour form: eye depth over the far plane in two channels.
#set NAME Hidden/Camera-DepthTexture
#template Depth.shader
