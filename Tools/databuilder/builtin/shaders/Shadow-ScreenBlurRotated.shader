// The screen-space shadow blur with the tap pattern turned per pixel.
#set NAME Hidden/Shadow-ScreenBlurRotated
#set ROTATED
#template ScreenBlur.shader
