// The screen-space shadow blur.
#set NAME Hidden/Shadow-ScreenBlur
#template ScreenBlur.shader
