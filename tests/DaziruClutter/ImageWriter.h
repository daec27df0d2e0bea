#pragma once

// Encoders for test images, so every picture a test needs is made by the test itself. The image
// libraries reach the test program through the clutter library's own link.

#include "DaziruClutter/ImageDecoder.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libexif/exif-data.h>
#include <optional>
#include <string>
#include <vector>
#include <webp/encode.h>

namespace daziru::test {

using clutter::RGBImage;

inline RGBImage solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RGBImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

// A smooth picture with some structure, different for every seed.
inline RGBImage patternImage(int width, int height, int seed) {
    RGBImage image = solidImage(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(127 + 120 * std::sin(6.0 * u * (seed % 5 + 1) + seed));
            p[1] = static_cast<std::uint8_t>(127 + 120 * std::cos(5.0 * v * (seed % 3 + 1) - seed));
            p[2] = static_cast<std::uint8_t>(127 + 120 * std::sin(4.0 * (u + v) * (seed % 7 + 1)));
        }
    }
    return image;
}

// A picture with what a camera's photo has and a smooth pattern lacks, so that saving it again
// leaves JPEG artefacts: hard-edged shapes and fine grain over the pattern.
inline RGBImage photoLikeImage(int width, int height, int seed) {
    RGBImage image = patternImage(width, height, seed);
    std::uint32_t grain = 2'463'534'242u + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
            const bool square = (x / (width / 5) + y / (height / 4) + seed) % 3 == 0;
            const bool disc =
                (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) < height * height / 9;
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                int value = square ? 230 - p[c] / 4 : p[c];
                if (disc) value = (value + 40 * c) / 2;
                value += static_cast<int>(grain >> (8 * c) & 31) - 16;
                p[c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
    return image;
}

// Each pixel the mean of its 3 × 3 neighbours (edges repeated): what a slightly missed focus leaves.
inline RGBImage blurredOnce(const RGBImage& image) {
    RGBImage out = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = std::clamp(x + dx, 0, image.width - 1),
                                  sy = std::clamp(y + dy, 0, image.height - 1);
                        sum += image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3 + c];
                    }
                }
                out.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] =
                    static_cast<std::uint8_t>(sum / 9);
            }
        }
    }
    return out;
}

// Grain of the given strength over a picture, the same for every call with one seed.
inline RGBImage withGrain(RGBImage image, int strength, std::uint32_t seed) {
    std::uint32_t state = 2'891'336'453u + seed;
    for (auto& value : image.pixels) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        const int offset = static_cast<int>(state % static_cast<std::uint32_t>(2 * strength + 1)) - strength;
        value = static_cast<std::uint8_t>(std::clamp(value + offset, 0, 255));
    }
    return image;
}

// The filters picture editors resize with: bilinear, bicubic (Catmull-Rom), Lanczos (three lobes)
// and the nearest pixel (each pixel repeated).
enum class Resampling { bilinear, bicubic, lanczos, point };

// The picture resized to width × height as editors resize, pixel centres mapped onto pixel centres;
// when shrinking the filter widens by the ratio, so nothing aliases.
inline RGBImage resampled(const RGBImage& image, int width, int height, Resampling filter) {
    if (filter == Resampling::point) {
        RGBImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
        for (int y = 0; y < height; ++y) {
            const int sy = std::min(image.height - 1, static_cast<int>((y + 0.5) * image.height / height));
            for (int x = 0; x < width; ++x) {
                const int sx = std::min(image.width - 1, static_cast<int>((x + 0.5) * image.width / width));
                std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * width + x) * 3],
                            &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3], 3);
            }
        }
        return out;
    }
    auto kernel = [filter](double t) {
        t = std::abs(t);
        switch (filter) {
        case Resampling::bilinear:
            return std::max(0.0, 1 - t);
        case Resampling::bicubic:
            return t < 1 ? 1.5 * t * t * t - 2.5 * t * t + 1
                         : (t < 2 ? -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2 : 0.0);
        case Resampling::point:
        case Resampling::lanczos:
            return t < 1e-9 ? 1.0
                            : (t < 3 ? 3 * std::sin(M_PI * t) * std::sin(M_PI * t / 3) / (M_PI * M_PI * t * t) : 0.0);
        }
        return 0.0;
    };
    const double radius = filter == Resampling::bilinear ? 1 : (filter == Resampling::bicubic ? 2 : 3);
    // One axis at a time: `lines` lines of `from` samples become lines of `to`, across the rows or,
    // with `rows`, down the columns. Each output sample's weights are found once.
    auto along = [&](const std::vector<double>& in, int from, int to, int lines, bool rows) {
        const double scale = static_cast<double>(to) / from, widen = std::max(1.0, 1 / scale);
        const int taps = static_cast<int>(std::ceil(2 * radius * widen)) + 2;
        std::vector<int> firsts(static_cast<std::size_t>(to));
        std::vector<double> weights(static_cast<std::size_t>(to) * taps);
        std::vector<int> sources(weights.size());
        for (int o = 0; o < to; ++o) {
            const double centre = (o + 0.5) / scale - 0.5;
            const int first = static_cast<int>(std::floor(centre - radius * widen));
            double total = 0;
            for (int t = 0; t < taps; ++t) total += kernel((first + t - centre) / widen);
            for (int t = 0; t < taps; ++t) {
                weights[static_cast<std::size_t>(o) * taps + t] = kernel((first + t - centre) / widen) / total;
                sources[static_cast<std::size_t>(o) * taps + t] = std::clamp(first + t, 0, from - 1);
            }
        }
        // Along the rows a sample's neighbour is 3 values on, down the columns a whole row on.
        const std::size_t step = rows ? static_cast<std::size_t>(lines) * 3 : 3, lineStep = rows ? 3 : from * 3;
        const std::size_t outStep = rows ? static_cast<std::size_t>(lines) * 3 : 3, outLineStep = rows ? 3 : to * 3;
        std::vector<double> out(static_cast<std::size_t>(to) * lines * 3);
        for (int line = 0; line < lines; ++line) {
            const double* source = in.data() + line * lineStep;
            double* target = out.data() + line * outLineStep;
            for (int o = 0; o < to; ++o) {
                const double* w = weights.data() + static_cast<std::size_t>(o) * taps;
                const int* at = sources.data() + static_cast<std::size_t>(o) * taps;
                double r = 0, g = 0, b = 0;
                for (int t = 0; t < taps; ++t) {
                    const double* p = source + at[t] * step;
                    r += w[t] * p[0], g += w[t] * p[1], b += w[t] * p[2];
                }
                double* q = target + o * outStep;
                q[0] = r, q[1] = g, q[2] = b;
            }
        }
        return out;
    };
    const std::vector<double> source(image.pixels.begin(), image.pixels.end());
    const auto across = along(source, image.width, width, image.height, false);
    const auto both = along(across, image.height, height, width, true);
    RGBImage out{width, height, std::vector<std::uint8_t>(both.size())};
    for (std::size_t i = 0; i < both.size(); ++i) {
        out.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(both[i]), 0L, 255L));
    }
    return out;
}

// The part of a picture from (left, top), width × height pixels: what an editor's crop keeps.
inline RGBImage croppedTo(const RGBImage& image, int left, int top, int width, int height) {
    RGBImage out{width, height, {}};
    for (int y = top; y < top + height; ++y) {
        const auto* row = &image.pixels[(static_cast<std::size_t>(y) * image.width + left) * 3];
        out.pixels.insert(out.pixels.end(), row, row + static_cast<std::size_t>(width) * 3);
    }
    return out;
}

// The picture convolved with a separable kernel of radius `radius` (edges repeated).
inline RGBImage convolved(const RGBImage& image, const std::vector<double>& kernel) {
    const int radius = static_cast<int>(kernel.size() / 2);
    std::vector<double> across(image.pixels.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = std::clamp(x + k, 0, image.width - 1);
                    sum += kernel[k + radius] * image.pixels[(static_cast<std::size_t>(y) * image.width + sx) * 3 + c];
                }
                across[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] = sum;
            }
        }
    }
    RGBImage out = image;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sy = std::clamp(y + k, 0, image.height - 1);
                    sum += kernel[k + radius] * across[(static_cast<std::size_t>(sy) * image.width + x) * 3 + c];
                }
                out.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
    }
    return out;
}

inline std::vector<double> gaussianKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    for (auto& w : kernel) w /= total;
    return kernel;
}

// An unsharp mask: the picture plus `amount` times what a Gaussian blur of `sigma` takes from it,
// as editors sharpen.
inline RGBImage unsharpMasked(const RGBImage& image, double sigma, double amount) {
    const RGBImage blurred = convolved(image, gaussianKernel(sigma));
    RGBImage out = image;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const double value = image.pixels[i] + amount * (image.pixels[i] - static_cast<double>(blurred.pixels[i]));
        out.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return out;
}

// Gaussian grain of `sigma` grey levels, the same for every call with one seed.
inline RGBImage withGaussianGrain(RGBImage image, double sigma, std::uint32_t seed) {
    std::uint32_t state = 2'891'336'453u + seed;
    auto uniform = [&] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return (state + 0.5) / 4'294'967'296.0;
    };
    for (auto& value : image.pixels) {
        const double normal = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
        value = static_cast<std::uint8_t>(std::clamp(std::lround(value + sigma * normal), 0L, 255L));
    }
    return image;
}

// An EXIF block ("Exif\0\0" and the TIFF data) with the given entries.
struct ExifFields {
    std::optional<int> orientation;
    std::optional<std::string> dateTimeOriginal;
    std::optional<std::string> appleBurst; // written into an Apple maker note, entry 11
    bool camera = false;                   // names the camera's make
};

inline void putShortBE(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}
inline void putLongBE(std::vector<unsigned char>& out, unsigned value) {
    putShortBE(out, value >> 16);
    putShortBE(out, value & 0xFFFF);
}

// Apple's maker note: "Apple iOS", version 1, "MM", then an IFD whose offsets count from the
// note's start (as the camera writes it).
inline std::vector<unsigned char> appleMakerNote(const std::string& burst) {
    std::vector<unsigned char> note = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0, 0, 1, 'M', 'M'};
    putShortBE(note, 1);    // one entry
    putShortBE(note, 0x0b); // the burst identifier
    putShortBE(note, 2);    // ASCII
    putLongBE(note, static_cast<unsigned>(burst.size() + 1));
    putLongBE(note, 16 + 12 + 4); // the text follows the IFD
    putLongBE(note, 0);           // no next IFD
    note.insert(note.end(), burst.begin(), burst.end());
    note.push_back(0);
    return note;
}

inline std::vector<unsigned char> exifBlock(const ExifFields& fields) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
    exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
    auto add = [&](ExifIfd ifd, ExifTag tag, ExifFormat format, const void* bytes, unsigned size) {
        ExifEntry* entry = exif_entry_new();
        entry->tag = tag;
        entry->format = format;
        entry->components = format == EXIF_FORMAT_SHORT ? 1 : size;
        entry->size = size;
        entry->data = static_cast<unsigned char*>(malloc(size));
        std::memcpy(entry->data, bytes, size);
        exif_content_add_entry(data->ifd[ifd], entry);
        exif_entry_unref(entry);
    };
    if (fields.orientation) {
        unsigned char value[2];
        exif_set_short(value, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(*fields.orientation));
        add(EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, value, 2);
    }
    if (fields.appleBurst || fields.camera) {
        const char make[] = "Apple";
        add(EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, make, sizeof(make));
    }
    if (fields.dateTimeOriginal) {
        std::string text = *fields.dateTimeOriginal;
        add(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, text.c_str(),
            static_cast<unsigned>(text.size() + 1));
    }
    if (fields.appleBurst) {
        auto note = appleMakerNote(*fields.appleBurst);
        add(EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE, EXIF_FORMAT_UNDEFINED, note.data(), static_cast<unsigned>(note.size()));
    }
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    std::vector<unsigned char> block(bytes, bytes + size);
    free(bytes);
    exif_data_unref(data);
    return block;
}

// `transform` is the encoder's DCT: ImageMagick saves with the fast integer one at 90 and below.
inline void writeJpeg(const std::string& path, const RGBImage& image, int quality = 90,
                      const std::vector<unsigned char>& exif = {}, bool fullColour = false,
                      J_DCT_METHOD transform = JDCT_ISLOW) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (fullColour) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1; // 4:4:4
    info.dct_method = transform;
    jpeg_start_compress(&info, TRUE);
    if (!exif.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&image.pixels[static_cast<std::size_t>(info.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// A JPEG decoded whole as editors and converters decode it before they save it again: the
// library's defaults, the colour upsampled smoothly.
inline RGBImage readJpegAsEditorsDo(const std::string& path) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    RGBImage image{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &image.pixels[static_cast<std::size_t>(info.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

inline void writePng(const std::string& path, const RGBImage& image, const std::vector<unsigned char>& exif = {},
                     bool interlaced = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG's eXIf holds the TIFF data without the "Exif\0\0" prefix.
    if (exif.size() > 6) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size() - 6), const_cast<png_bytep>(exif.data() + 6));
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[y] = const_cast<png_bytep>(&image.pixels[static_cast<std::size_t>(y) * image.width * 3]);
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

inline void writeWebp(const std::string& path, const RGBImage& image, float quality = 85) {
    std::uint8_t* output = nullptr;
    const std::size_t size =
        WebPEncodeRGB(image.pixels.data(), image.width, image.height, image.width * 3, quality, &output);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(output, 1, size, file);
    std::fclose(file);
    WebPFree(output);
}

} // namespace daziru::test
