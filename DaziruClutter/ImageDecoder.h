#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace daziru::clutter {

enum class ImageFormat { jpeg, png, webp, heif };

// The format named by a file's first bytes (at least 12 are needed); nothing for any other.
std::optional<ImageFormat> sniffImageFormat(std::span<const unsigned char> head);

// 8-bit RGB, rows top to bottom, three bytes per pixel, no padding.
struct RGBImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const RGBImage&) const = default;
};

// One plane of 8-bit grey, rows top to bottom.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const GreyImage&) const = default;
};

GreyImage greyOf(const RGBImage& image);

// What one read of an image gives: its stated size, the metadata the photo finder asks for and a
// reduced picture of it.
struct DecodedImage {
    ImageFormat format = ImageFormat::jpeg;
    int pixelWidth = 0; // as stored, before the orientation is applied
    int pixelHeight = 0;
    std::optional<std::string> dateTimeOriginal; // the EXIF text, as written
    std::optional<std::string> burstIdentifier;  // the camera maker note's burst UUID
    bool namesCamera = false;                    // the EXIF block names the camera (make or model)
    int orientation = 1;                         // EXIF orientation, 1 to 8
    std::optional<int> jpegQuality;              // a JPEG's quality, estimated from its quantisation tables
    RGBImage thumbnail;                          // orientation applied
};

// The quality (1 to 100) that the IJG scaling of the standard luminance table, as libjpeg,
// ImageMagick and most other encoders apply it, would give this luminance table in natural
// (not zigzag) order; cameras' own tables get the nearest such quality.
int estimatedJpegQuality(const std::array<std::uint16_t, 64>& luminance);

// The luma of a stored picture in the 8 × 8 blocks JPEG codes it in, at a fixed sample of whole
// blocks that is the same for every picture of one stored size: what tells whether a picture was
// saved from another one's JPEG data. Values are in natural (row by row) order, 64 per block.
struct LumaBlocks {
    int width = 0; // of the stored picture, before any orientation
    int height = 0;
    bool lossless = false;                 // a PNG: the values are the DCT of its pixels' luma
    std::array<std::uint16_t, 64> steps{}; // a JPEG's luma quantisation steps; all 1 when lossless
    std::vector<float> values;             // a JPEG's coefficients times their steps
    // How a JPEG stores its colour: at half the luma's resolution across and down (4:2:0), or at
    // the luma's (4:4:4), when its two colour planes' blocks are sampled as the luma's are (the
    // blue difference's 64 values, then the red difference's, for each block) with their steps.
    bool chromaHalved = false;
    std::vector<float> chromaValues;
    std::array<std::array<std::uint16_t, 64>, 2> chromaSteps{};

    // Every how many blocks, across and down, one is taken for a picture of this size.
    static int stride(int width, int height);
};

// How sharply the luma of a stored picture bends, column by column and row by row: the mean of
// |second difference| across each column and down each row of the full-size picture. Where an
// enlargement puts its pixels between the source's samples repeats with a period its size ratio
// sets, and so do the source's own JPEG blocks, enlarged; these means show both as peaks.
struct LumaBends {
    int width = 0; // of the stored picture, before any orientation
    int height = 0;
    std::vector<float> columns; // one per column; the outermost two stay 0
    std::vector<float> rows;    // one per row; likewise
};

// Reads JPEG, PNG, WebP and HEIF/HEIC/AVIF images without ever holding a large photo decoded:
// JPEGs are decoded at a reduced DCT scale, PNGs row by row into the reduced picture, WebPs by the
// library's scaled decode. Files come from anywhere (Downloads included), so every read is bounded
// and every library error ends the read cleanly with no result.
struct ImageDecoder {
    // Images stating more pixels than this are not read at all.
    static constexpr std::int64_t maximumPixels = 250'000'000;
    // Formats that can only be decoded whole (HEIF, interlaced PNG, progressive JPEG) stop lower.
    static constexpr std::int64_t maximumWholePixels = 60'000'000;
    // Files read into memory (WebP) stop here.
    static constexpr std::int64_t maximumInMemoryFileSize = 128 * 1024 * 1024;

    // The image with a thumbnail whose longest side is at most `maxSide` (the image's own size
    // when smaller); nothing when the file is not a readable image of a known format.
    static std::optional<DecodedImage> decode(const std::string& path, int maxSide);

    // The sampled luma blocks of a JPEG (its stored coefficients, read without decoding the
    // picture) or a PNG (decoded row by row); nothing for other formats, colour models a JPEG
    // codes without luma (CMYK), or a file that cannot be read.
    static std::optional<LumaBlocks> lumaBlocks(const std::string& path);
    // The bends of a JPEG's or a PNG's full-size luma, read row by row; nothing for other formats,
    // JPEGs coded without luma (CMYK), pictures past the whole-picture limit, or unreadable files.
    static std::optional<LumaBends> lumaBends(const std::string& path);
    // A JPEG's or a PNG's whole stored luma (before any orientation), for comparing two pictures
    // pixel for pixel; nothing for other formats, CMYK JPEGs, pictures past the whole-picture limit
    // or unreadable files.
    static std::optional<GreyImage> luma(const std::string& path);
    // A JPEG's two colour difference planes (blue, then red) at full size as its decoder hands them
    // on, upsampled where stored at less; nothing for other formats, grey or CMYK JPEGs, pictures
    // past the whole-picture limit or unreadable files.
    static std::optional<std::array<GreyImage, 2>> chroma(const std::string& path);
    // How a JPEG changes when it is decoded as editors decode it (colour converted, colour
    // upsampled smoothly) and saved again with its own quantisation tables and colour sampling: of
    // its whole luma blocks' coefficients, how many there are and how many change, and how many of
    // its whole colour blocks' coefficients change. Each save at one setting brings a picture nearer
    // to what that setting keeps, so a picture saved twice changes less than the one it was saved
    // from. Nothing for other formats, CMYK JPEGs, pictures past the whole-picture limit or
    // unreadable files.
    struct Resave {
        std::int64_t coefficients = 0;
        std::int64_t changed = 0;
        std::int64_t colourChanged = 0; // 0 for a grey JPEG
    };
    static std::optional<Resave> resaveChange(const std::string& path);
};

// Box-filters the picture to exactly width × height (the aspect ratio is not kept).
RGBImage resized(const RGBImage& image, int width, int height);

// The size that fits `maxSide` with the aspect ratio kept; the image's own size when it fits.
struct ThumbnailSize {
    int width = 0;
    int height = 0;
};
ThumbnailSize thumbnailSize(std::int64_t width, std::int64_t height, int maxSide);

} // namespace daziru::clutter
