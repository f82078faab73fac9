#pragma once
// How the OpenGL ES 2.0 device takes each texture format: natively (compressed or not), or converted
// or decompressed in software into its fallback format first. Main thread only.

struct UploadFormatChoice
{
    int uploadFormat;
    bool compressed; // sent with glCompressedTexImage2D
    bool decompress; // decoded in software into RGBA32 first
};

// Native when the device has a GL format for the code and the capabilities mark it; otherwise the
// fallback format, and for the compressed family decompression with its console warning (printed on
// every call).
UploadFormatChoice ChooseUploadFormat(int format);

// The byte count glCompressedTexImage2D receives for a level (whole 4 x 4 blocks, PVRTC minimums).
int GetCompressedUploadSize(int width, int height, int format);
