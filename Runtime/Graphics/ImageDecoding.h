#pragma once
// PNG and JPEG bytes into textures, and images out as PNG files. libjpeg and libpng decode and
// encode (with zlib); this code drives them: which transformations are asked for, which texture
// formats result, how rows are ordered (files store the top row first, images the bottom row) and
// how errors come back. The input is outside data: every size is checked before it is used.
// Each call has its own decoder or encoder: any thread for the PNG encoding; the loaders change a
// texture, so they run on the main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ImageReference;
class Texture2D;

// JPEG first, then PNG; when both fail the texture becomes the 8 x 8 RGB24 question-mark
// placeholder, which still counts as success. compressionRequest asks for DXT when the device can
// compress images (no device here can). markNonReadable drops the CPU copy after the upload.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compressionRequest, bool markNonReadable);
// Each re-initialises the texture when the image's size or the target format differs; with
// compress the pixels go to a scratch RGBA32 buffer handed back (freed by the caller with
// FreeImageScratch).
bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** scratch);
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** scratch);
void FreeImageScratch(uint8_t*& scratch);

// Appends a PNG file of the view (RGB for RGB24 and RGB565 views, else RGBA; the picture's top row
// first) to bytes; false when the library reports an error or nothing was written.
bool ConvertImageToPNGFile(const ImageReference& image, std::vector<uint8_t>& bytes);
// Encodes the view and writes the bytes to the file.
bool WriteImageToPNGFile(const ImageReference& image, const std::string& path);
// Appends a baseline JPEG file of the view (RGB; quality 0 to 100; the picture's top row first) to
// bytes; false when the library reports an error. Any thread.
bool ConvertImageToJPEGFile(const ImageReference& image, int quality, std::vector<uint8_t>& bytes);

class Image;
// A PNG or JPEG file's pixels as RGB24 (the bottom row first); false for anything else or a side
// above 8192. Any thread.
bool DecodeImageFilePixels(const uint8_t* data, size_t size, Image& pixels);
// The PNG or JPEG file scaled (bilinear) to width x height pixels and encoded as JPEG. Any thread.
bool ScaleImageFileToJPEG(const uint8_t* data, size_t size, int width, int height, int quality, std::vector<uint8_t>& jpeg);
bool ScaleImageFileToJPEG(const std::vector<uint8_t>& file, int width, int height, int quality, std::vector<uint8_t>& jpeg);
