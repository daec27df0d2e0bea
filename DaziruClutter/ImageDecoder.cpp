#include "DaziruClutter/ImageDecoder.h"

#include "DaziruPlatform/AccessTimes.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <memory>
#include <utility>
#include <webp/decode.h>
#include <webp/demux.h>

// libjpeg and libpng report fatal errors through longjmp. Every function below that calls setjmp
// keeps its C++ objects in a heap state created before the setjmp and reached through a pointer
// that never changes afterwards, so a jump skips no destructor and reads no stale register.

namespace daziru::clutter {

namespace {

constexpr std::size_t kMaximumMetadataSize = 1 << 20;
constexpr unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int kAppleBurstTag = 0x0b;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Sums source rows into the bins of a smaller picture, so that a large image never needs to be
// held whole: each source pixel adds to the one output pixel its position maps to. Rows arrive top
// to bottom, so only the output row being filled is summed; a finished row is divided out at once.
// Bins of rows never given stay black.
class Reducer {
public:
    Reducer(int sourceWidth, int sourceHeight, int width, int height)
        : sourceHeight_(sourceHeight), width_(width),
          height_(height), image_{width, height,
                                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)},
          sums_(static_cast<std::size_t>(width) * 3, 0), columnCount_(width, 0), rowCount_(height, 0) {
        for (int x = 0; x < sourceWidth; ++x) {
            ++columnCount_[static_cast<std::size_t>(static_cast<std::int64_t>(x) * width / sourceWidth)];
        }
        for (int y = 0; y < sourceHeight; ++y) ++rowCount_[binOfRow(y)];
    }

    void addRow(int y, const std::uint8_t* rgb) {
        if (y < 0 || y >= sourceHeight_) return;
        const int bin = binOfRow(y);
        if (bin != bin_) {
            flush();
            bin_ = bin;
        }
        // The source columns of one bin are a run; each run is summed before its bin is touched.
        for (int bin = 0, x = 0; bin < width_; ++bin) {
            std::uint64_t r = 0, g = 0, b = 0;
            for (const int end = x + static_cast<int>(columnCount_[bin]); x < end; ++x) {
                r += rgb[3 * x];
                g += rgb[3 * x + 1];
                b += rgb[3 * x + 2];
            }
            std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(bin) * 3;
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
        }
        filling_ = true;
    }

    RGBImage finish() {
        flush();
        return std::move(image_);
    }

private:
    int binOfRow(int y) const { return static_cast<int>(static_cast<std::int64_t>(y) * height_ / sourceHeight_); }

    void flush() {
        if (!filling_) return;
        std::uint8_t* out = image_.pixels.data() + static_cast<std::size_t>(bin_) * width_ * 3;
        for (int x = 0; x < width_; ++x) {
            const std::uint64_t count = static_cast<std::uint64_t>(columnCount_[x]) * rowCount_[bin_];
            if (count == 0) continue;
            const std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(x) * 3;
            // Bins of one, two or four pixels (a picture shrunk by less than half) need no division.
            if ((count & (count - 1)) == 0) {
                const int shift = std::countr_zero(count);
                for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) >> shift);
            } else {
                for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        filling_ = false;
    }

    int sourceHeight_;
    int width_;
    int height_;
    RGBImage image_;
    std::vector<std::uint64_t> sums_; // the output row being filled
    int bin_ = 0;
    bool filling_ = false;
    std::vector<std::uint32_t> columnCount_; // source columns per bin, in order
    std::vector<std::uint32_t> rowCount_;
};

RGBImage oriented(RGBImage image, int orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const int w = image.width, h = image.height;
    const bool swaps = orientation >= 5;
    RGBImage out{swaps ? h : w, swaps ? w : h, std::vector<std::uint8_t>(image.pixels.size())};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            switch (orientation) {
            case 2:
                tx = w - 1 - x;
                break; // mirrored
            case 3:
                tx = w - 1 - x;
                ty = h - 1 - y;
                break; // turned half way
            case 4:
                ty = h - 1 - y;
                break; // mirrored vertically
            case 5:
                tx = y;
                ty = x;
                break; // transposed
            case 6:
                tx = h - 1 - y;
                ty = x;
                break; // turned right
            case 7:
                tx = h - 1 - y;
                ty = w - 1 - x;
                break; // transversed
            case 8:
                tx = y;
                ty = w - 1 - x;
                break; // turned left
            }
            std::memcpy(&out.pixels[(static_cast<std::size_t>(ty) * out.width + tx) * 3],
                        &image.pixels[(static_cast<std::size_t>(y) * w + x) * 3], 3);
        }
    }
    return out;
}

// What the EXIF block says that the finder uses.
struct ExifFacts {
    std::optional<std::string> dateTimeOriginal;
    std::optional<std::string> burstIdentifier;
    bool namesCamera = false;
    int orientation = 1;
};

std::string asciiOf(const ExifEntry* entry) {
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII) return {};
    const char* text = reinterpret_cast<const char*>(entry->data);
    return std::string(text, strnlen(text, entry->size));
}

// Entry 11 of an Apple maker note: "Apple iOS", a version, the byte order and an IFD whose
// offsets count from the note's start. Read here rather than through libexif's maker note reader,
// which takes those offsets 6 bytes early and so returns a cut identifier.
std::optional<std::string> appleBurstIdentifier(const unsigned char* note, std::size_t size) {
    if (size < 16 || std::memcmp(note, "Apple iOS", 9) != 0) return std::nullopt;
    const bool big = note[12] == 'M' && note[13] == 'M';
    if (!big && !(note[12] == 'I' && note[13] == 'I')) return std::nullopt;
    auto u16 = [&](std::size_t at) {
        return big ? unsigned(note[at]) << 8 | note[at + 1] : unsigned(note[at + 1]) << 8 | note[at];
    };
    auto u32 = [&](std::size_t at) { return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); };
    const std::size_t count = u16(14);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 16 + 12 * i;
        if (entry + 12 > size) break;
        if (u16(entry) != kAppleBurstTag) continue;
        const std::size_t length = u32(entry + 4);
        if (u16(entry + 2) != EXIF_FORMAT_ASCII || length == 0) return std::nullopt;
        const std::size_t at = length <= 4 ? entry + 8 : u32(entry + 8);
        if (at > size || length > size - at) return std::nullopt;
        const char* text = reinterpret_cast<const char*>(note + at);
        std::string value(text, strnlen(text, length));
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// `block` begins with "Exif\0\0" and the TIFF header.
ExifFacts readExif(const std::vector<unsigned char>& block) {
    ExifFacts facts;
    if (block.size() <= sizeof(kExifHeader) || block.size() > kMaximumMetadataSize) return facts;
    ExifData* data = exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size()));
    if (!data) return facts;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry && entry->data && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
        int value = exif_get_short(entry->data, order);
        if (value >= 1 && value <= 8) facts.orientation = value;
    }
    facts.namesCamera = !asciiOf(exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MAKE)).empty() ||
                        !asciiOf(exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MODEL)).empty();
    if (auto text = asciiOf(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL));
        !text.empty()) {
        facts.dateTimeOriginal = std::move(text);
    }
    // The burst identifier is entry 11 of Apple's maker note; another maker's entry 11 means
    // something else, so the note must announce itself as Apple's.
    if (ExifEntry* note = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_MAKER_NOTE); note && note->data) {
        facts.burstIdentifier = appleBurstIdentifier(note->data, note->size);
    }
    exif_data_unref(data);
    return facts;
}

// A TIFF block without the "Exif\0\0" prefix (PNG's eXIf, some WebP and HEIF blocks) gets it.
std::vector<unsigned char> withExifHeader(const unsigned char* bytes, std::size_t size) {
    std::vector<unsigned char> block;
    if (!bytes || size == 0 || size > kMaximumMetadataSize) return block;
    if (size >= sizeof(kExifHeader) && std::memcmp(bytes, kExifHeader, sizeof(kExifHeader)) == 0) {
        block.assign(bytes, bytes + size);
    } else {
        block.assign(kExifHeader, kExifHeader + sizeof(kExifHeader));
        block.insert(block.end(), bytes, bytes + size);
    }
    return block;
}

// The read image with what its EXIF block says, and its picture turned as the block asks.
DecodedImage completed(DecodedImage result, const std::vector<unsigned char>& exif, RGBImage picture, bool turn) {
    ExifFacts facts = readExif(exif);
    result.dateTimeOriginal = std::move(facts.dateTimeOriginal);
    result.burstIdentifier = std::move(facts.burstIdentifier);
    result.namesCamera = facts.namesCamera;
    result.orientation = facts.orientation;
    result.thumbnail = turn ? oriented(std::move(picture), facts.orientation) : std::move(picture);
    return result;
}

bool withinLimits(std::int64_t width, std::int64_t height, std::int64_t limit) {
    return width >= 1 && height >= 1 && width <= limit && height <= limit && width * height <= limit;
}

// MARK: JPEG

// What every JPEG reader's state begins with: the shared error handler reaches `jump` through the
// decompressor's client_data, which points at this part of the state.
struct JpegReading {
    jpeg_decompress_struct info{};
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool created = false;
};

struct JpegState : JpegReading {
    std::vector<std::uint8_t> row;
    std::optional<Reducer> reducer;
    std::vector<unsigned char> exif;
    DecodedImage result;
};

[[noreturn]] void jpegFail(j_common_ptr common) {
    auto* state = static_cast<JpegReading*>(common->client_data);
    std::longjmp(state->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

bool decodeJpeg(JpegState* state, std::FILE* file, int maxSide) {
    jpeg_decompress_struct* info = &state->info;
    info->err = jpeg_std_error(&state->manager);
    state->manager.error_exit = jpegFail;
    state->manager.output_message = jpegQuiet;
    info->client_data = static_cast<JpegReading*>(state);
    if (setjmp(state->jump)) return false;
    jpeg_create_decompress(info);
    state->created = true;
    info->mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_stdio_src(info, file);
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;

    const std::int64_t width = info->image_width, height = info->image_height;
    if (!withinLimits(width, height, ImageDecoder::maximumPixels)) return false;
    // A progressive file keeps every coefficient of the image until its last scan.
    if (jpeg_has_multiple_scans(info) && width * height > ImageDecoder::maximumWholePixels) return false;
    state->result.format = ImageFormat::jpeg;
    if (const JQUANT_TBL* table = info->quant_tbl_ptrs[0]) {
        std::array<std::uint16_t, 64> luminance{};
        std::copy(std::begin(table->quantval), std::end(table->quantval), luminance.begin());
        state->result.jpegQuality = estimatedJpegQuality(luminance);
    }
    state->result.pixelWidth = static_cast<int>(width);
    state->result.pixelHeight = static_cast<int>(height);
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > sizeof(kExifHeader) &&
            std::memcmp(marker->data, kExifHeader, sizeof(kExifHeader)) == 0) {
            state->exif.assign(marker->data, marker->data + marker->data_length);
            break;
        }
    }

    const ThumbnailSize target = thumbnailSize(width, height, maxSide);
    // The smallest DCT scale whose output still covers the thumbnail: the decoder averages each
    // block itself and never produces the full-size picture. Only the scales 1/8, 1/4, 1/2 and 1
    // have fast transforms; the next of these and summing the rest beats 7/8 or 3/8.
    unsigned int scale = 8;
    for (unsigned int n = 1; n <= 8; n *= 2) {
        if ((width * n + 7) / 8 >= target.width && (height * n + 7) / 8 >= target.height) {
            scale = n;
            break;
        }
    }
    info->scale_num = scale;
    info->scale_denom = 8;
    info->do_fancy_upsampling = FALSE;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!jpeg_start_decompress(info)) return false;
    const int outWidth = static_cast<int>(info->output_width), outHeight = static_cast<int>(info->output_height);
    if (outWidth < 1 || outHeight < 1 || info->output_components != (cmyk ? 4 : 3)) return false;
    state->reducer.emplace(outWidth, outHeight, std::min(target.width, outWidth), std::min(target.height, outHeight));
    state->row.resize(static_cast<std::size_t>(outWidth) * info->output_components);
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[1] = {state->row.data()};
        const int y = static_cast<int>(info->output_scanline);
        if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
        if (cmyk) {
            // Adobe writes CMYK inverted; that is what every CMYK JPEG in the wild carries.
            for (int x = 0; x < outWidth; ++x) {
                const unsigned k = state->row[4 * x + 3];
                for (int c = 0; c < 3; ++c) {
                    state->row[3 * x + c] = static_cast<std::uint8_t>(state->row[4 * x + c] * k / 255);
                }
            }
        }
        state->reducer->addRow(y, state->row.data());
    }
    jpeg_finish_decompress(info);
    return true;
}

std::optional<DecodedImage> readJpeg(std::FILE* file, int maxSide) {
    auto state = std::make_unique<JpegState>();
    const bool decoded = decodeJpeg(state.get(), file, maxSide);
    if (state->created) jpeg_destroy_decompress(&state->info);
    if (!decoded || !state->reducer) return std::nullopt;
    return completed(std::move(state->result), state->exif, state->reducer->finish(), true);
}

// MARK: PNG

// A PNG's rows as 8-bit RGB, and the buffers they are read into.
struct PngRows {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool interlaced = false;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> whole; // an interlaced picture is only whole at its last pass
    std::vector<png_bytep> rows;
};

// Reads the header under our limits and asks libpng for 8-bit RGB rows; false for a size past
// them. Runs under the caller's setjmp, which libpng's errors jump to.
bool startPng(png_structp png, png_infop info, std::FILE* file, PngRows& layout) {
    png_init_io(png, file);
    png_set_user_limits(png, 1'000'000, 1'000'000);
    png_set_chunk_malloc_max(png, kMaximumMetadataSize * 8);
    png_set_chunk_cache_max(png, 256);
    png_read_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    if (!withinLimits(layout.width, layout.height, ImageDecoder::maximumPixels)) return false;
    layout.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (layout.interlaced && layout.width * layout.height > ImageDecoder::maximumWholePixels) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    if (layout.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout.rowBytes = png_get_rowbytes(png, info);
    return layout.rowBytes == static_cast<std::size_t>(layout.width) * 3;
}

// Hands the first `count` rows to `take` (row number, RGB bytes) top to bottom, reading an
// interlaced picture whole first. Runs under the caller's setjmp.
template <class Take>
void readPngRows(png_structp png, PngRows& layout, std::int64_t count, Take&& take) {
    if (layout.interlaced) {
        layout.whole.resize(layout.rowBytes * static_cast<std::size_t>(layout.height));
        layout.rows.resize(static_cast<std::size_t>(layout.height));
        for (std::int64_t y = 0; y < layout.height; ++y) layout.rows[y] = layout.whole.data() + layout.rowBytes * y;
        png_read_image(png, layout.rows.data());
        for (std::int64_t y = 0; y < count; ++y) take(static_cast<int>(y), layout.rows[y]);
    } else {
        layout.row.resize(layout.rowBytes);
        for (std::int64_t y = 0; y < count; ++y) {
            png_read_row(png, layout.row.data(), nullptr);
            take(static_cast<int>(y), layout.row.data());
        }
    }
}

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRows rows;
    std::optional<Reducer> reducer;
    std::vector<unsigned char> exif;
    DecodedImage result;
};

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

// Makes the read structures of a state laid out as PngState, with our quiet error handlers; false
// when libpng cannot.
template <class State>
bool createPng(State* state) {
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!state->png) return false;
    state->info = png_create_info_struct(state->png);
    return state->info != nullptr;
}

bool decodePng(PngState* state, std::FILE* file, int maxSide) {
    if (!createPng(state)) return false;
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png))) return false;
    if (!startPng(png, info, file, state->rows)) return false;
    const std::int64_t width = state->rows.width, height = state->rows.height;
    state->result.format = ImageFormat::png;
    state->result.pixelWidth = static_cast<int>(width);
    state->result.pixelHeight = static_cast<int>(height);
    png_uint_32 exifSize = 0;
    png_bytep exifBytes = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exifBytes) && exifBytes) {
        state->exif = withExifHeader(exifBytes, exifSize);
    }

    const ThumbnailSize target = thumbnailSize(width, height, maxSide);
    state->reducer.emplace(static_cast<int>(width), static_cast<int>(height), target.width, target.height);
    readPngRows(png, state->rows, height, [&](int y, const std::uint8_t* rgb) { state->reducer->addRow(y, rgb); });
    // Writers such as ImageMagick put the eXIf chunk after the image data. The picture is read by
    // now, so a damaged tail only loses that late metadata.
    if (setjmp(png_jmpbuf(png))) return true;
    png_read_end(png, info);
    if (state->exif.empty() && png_get_eXIf_1(png, info, &exifSize, &exifBytes) && exifBytes) {
        state->exif = withExifHeader(exifBytes, exifSize);
    }
    return true;
}

std::optional<DecodedImage> readPng(std::FILE* file, int maxSide) {
    auto state = std::make_unique<PngState>();
    const bool decoded = decodePng(state.get(), file, maxSide);
    if (state->png) png_destroy_read_struct(&state->png, state->info ? &state->info : nullptr, nullptr);
    if (!decoded || !state->reducer) return std::nullopt;
    return completed(std::move(state->result), state->exif, state->reducer->finish(), true);
}

// MARK: WebP

std::optional<DecodedImage> readWebp(std::FILE* file, int maxSide) {
    if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(file);
    if (size <= 0 || size > ImageDecoder::maximumInMemoryFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) return std::nullopt;
    if (config.input.has_animation) return std::nullopt;
    const std::int64_t width = config.input.width, height = config.input.height;
    if (!withinLimits(width, height, ImageDecoder::maximumPixels)) return std::nullopt;

    DecodedImage result;
    result.format = ImageFormat::webp;
    result.pixelWidth = static_cast<int>(width);
    result.pixelHeight = static_cast<int>(height);
    const ThumbnailSize target = thumbnailSize(width, height, maxSide);
    config.options.use_scaling = 1;
    config.options.scaled_width = target.width;
    config.options.scaled_height = target.height;
    config.output.colorspace = MODE_RGB;
    if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        return std::nullopt;
    }
    const WebPRGBABuffer& plane = config.output.u.RGBA;
    RGBImage image{config.output.width, config.output.height, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width * 3],
                    plane.rgba + static_cast<std::ptrdiff_t>(y) * plane.stride,
                    static_cast<std::size_t>(image.width) * 3);
    }
    WebPFreeDecBuffer(&config.output);

    std::vector<unsigned char> exif;
    WebPData data{bytes.data(), bytes.size()};
    if (WebPDemuxer* demux = WebPDemux(&data)) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
            exif = withExifHeader(chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        WebPDemuxDelete(demux);
    }
    return completed(std::move(result), exif, std::move(image), true);
}

// MARK: HEIF

struct HeifHandles {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifHandles() {
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

std::vector<unsigned char> heifExif(heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > kMaximumMetadataSize) return {};
    std::vector<unsigned char> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    // The block starts with the offset of the TIFF header behind these four bytes.
    const std::uint32_t offset = (std::uint32_t(block[0]) << 24) | (std::uint32_t(block[1]) << 16) |
                                 (std::uint32_t(block[2]) << 8) | std::uint32_t(block[3]);
    if (offset > size - 4) return {};
    return withExifHeader(block.data() + 4 + offset, size - 4 - offset);
}

// libheif reads through our open file, so the file is opened as every other format is (keeping
// its access time) and stays open while the context lives.
struct HeifStream {
    std::FILE* file;
    std::int64_t size;
};

constexpr heif_reader heifReader = {
    1,
    [](void* stream) -> std::int64_t { return std::ftell(static_cast<HeifStream*>(stream)->file); },
    [](void* data, std::size_t size, void* stream) -> int {
        return std::fread(data, 1, size, static_cast<HeifStream*>(stream)->file) == size ? 0 : -1;
    },
    [](std::int64_t position, void* stream) -> int {
        return std::fseek(static_cast<HeifStream*>(stream)->file, static_cast<long>(position), SEEK_SET) == 0 ? 0 : -1;
    },
    [](std::int64_t target, void* stream) -> heif_reader_grow_status {
        return target <= static_cast<HeifStream*>(stream)->size ? heif_reader_grow_status_size_reached
                                                                : heif_reader_grow_status_size_beyond_eof;
    },
};

std::optional<DecodedImage> readHeif(std::FILE* file, int maxSide) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0) return std::nullopt;
    HeifStream stream{file, static_cast<std::int64_t>(status.st_size)};
    HeifHandles heif;
    heif.context = heif_context_alloc();
    if (!heif.context) return std::nullopt;
    heif_context_set_maximum_image_size_limit(heif.context, 1 << 16);
    if (heif_context_read_from_reader(heif.context, &heifReader, &stream, nullptr).code != heif_error_Ok)
        return std::nullopt;
    if (heif_context_get_primary_image_handle(heif.context, &heif.handle).code != heif_error_Ok) return std::nullopt;
    std::int64_t width = heif_image_handle_get_ispe_width(heif.handle);
    std::int64_t height = heif_image_handle_get_ispe_height(heif.handle);
    if (width <= 0 || height <= 0) {
        width = heif_image_handle_get_width(heif.handle);
        height = heif_image_handle_get_height(heif.handle);
    }
    if (!withinLimits(width, height, ImageDecoder::maximumWholePixels)) return std::nullopt;

    DecodedImage result;
    result.format = ImageFormat::heif;
    result.pixelWidth = static_cast<int>(width);
    result.pixelHeight = static_cast<int>(height);

    // The library applies the container's own rotation and mirroring; the EXIF orientation of a
    // HEIF file only repeats it, so it is not applied a second time.
    if (heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    const int outWidth = heif_image_get_width(heif.image, heif_channel_interleaved);
    const int outHeight = heif_image_get_height(heif.image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
    if (!plane || outWidth < 1 || outHeight < 1 || stride < outWidth * 3) return std::nullopt;
    const ThumbnailSize target = thumbnailSize(outWidth, outHeight, maxSide);
    Reducer reducer(outWidth, outHeight, target.width, target.height);
    for (int y = 0; y < outHeight; ++y) reducer.addRow(y, plane + static_cast<std::ptrdiff_t>(y) * stride);
    return completed(std::move(result), heifExif(heif.handle), reducer.finish(), false);
}

} // namespace

std::optional<ImageFormat> sniffImageFormat(std::span<const unsigned char> head) {
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::jpeg;
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() >= 8 && std::memcmp(head.data(), png, 8) == 0) return ImageFormat::png;
    if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
        return ImageFormat::webp;
    }
    if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        static constexpr const char* brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                 "hevx", "mif1", "msf1", "avif", "avis"};
        for (const char* brand : brands) {
            if (std::memcmp(head.data() + 8, brand, 4) == 0) return ImageFormat::heif;
        }
    }
    return std::nullopt;
}

ThumbnailSize thumbnailSize(std::int64_t width, std::int64_t height, int maxSide) {
    maxSide = std::max(1, maxSide);
    const std::int64_t longest = std::max(width, height);
    if (longest <= maxSide)
        return {static_cast<int>(std::max<std::int64_t>(1, width)),
                static_cast<int>(std::max<std::int64_t>(1, height))};
    const double scale = static_cast<double>(maxSide) / static_cast<double>(longest);
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * scale))),
            std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * scale)))};
}

RGBImage resized(const RGBImage& image, int width, int height) {
    if (image.width < 1 || image.height < 1 || width < 1 || height < 1) return {};
    if (image.width == width && image.height == height) return image;
    // Enlarging (in either direction) repeats pixels; shrinking averages the source pixels of each output pixel.
    if (width > image.width || height > image.height) {
        RGBImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
        for (int y = 0; y < height; ++y) {
            const int sy = static_cast<int>(static_cast<std::int64_t>(y) * image.height / height);
            for (int x = 0; x < width; ++x) {
                const int sx = static_cast<int>(static_cast<std::int64_t>(x) * image.width / width);
                std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * width + x) * 3],
                            &image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 3], 3);
            }
        }
        return out;
    }
    Reducer reducer(image.width, image.height, width, height);
    for (int y = 0; y < image.height; ++y) {
        reducer.addRow(y, image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3);
    }
    return reducer.finish();
}

int estimatedJpegQuality(const std::array<std::uint16_t, 64>& luminance) {
    // Annex K's luminance table, which encoders scale by 5000 / quality % below 50 and by
    // 200 - 2 × quality % above; the sums' ratio undoes that scaling.
    static constexpr std::array<int, 64> standard = {
        16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
        69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
    // Steps cut at 255 (baseline files at low qualities) no longer tell the scale.
    double given = 0, reference = 0;
    for (std::size_t i = 0; i < standard.size(); ++i) {
        if (luminance[i] >= 255) continue;
        given += luminance[i];
        reference += standard[i];
    }
    if (reference == 0) return 1;
    const double scale = given * 100 / reference;
    const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
    return std::clamp(static_cast<int>(std::lround(quality)), 1, 100);
}

GreyImage greyOf(const RGBImage& image) {
    GreyImage grey{image.width, image.height,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height)};
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        const std::uint8_t* p = &image.pixels[3 * i];
        grey.pixels[i] = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
    }
    return grey;
}

namespace {

// The last image read on this thread. The photo finder measures a photo and then asks for its
// feature print on the same thread; the second read is served from here, so no file is decoded
// twice. A changed file (another inode, size or modification time) is read again.
struct LastRead {
    std::string path;
    struct stat status {};
    std::optional<DecodedImage> image;
};
thread_local LastRead lastRead;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::optional<DecodedImage> read(const std::string& path, int maxSide);

} // namespace

std::optional<DecodedImage> ImageDecoder::decode(const std::string& path, int maxSide) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    if (lastRead.image && lastRead.path == path && sameFile(lastRead.status, status)) {
        const RGBImage& kept = lastRead.image->thumbnail;
        const int keptSide = std::max(kept.width, kept.height);
        const int fullSide = std::max(lastRead.image->pixelWidth, lastRead.image->pixelHeight);
        // Only a picture no larger than the kept one can be made from it.
        if (keptSide >= std::min(maxSide, fullSide)) {
            const ThumbnailSize size = thumbnailSize(kept.width, kept.height, maxSide);
            DecodedImage image;
            image.format = lastRead.image->format;
            image.pixelWidth = lastRead.image->pixelWidth;
            image.pixelHeight = lastRead.image->pixelHeight;
            image.dateTimeOriginal = lastRead.image->dateTimeOriginal;
            image.burstIdentifier = lastRead.image->burstIdentifier;
            image.namesCamera = lastRead.image->namesCamera;
            image.jpegQuality = lastRead.image->jpegQuality;
            image.orientation = lastRead.image->orientation;
            image.thumbnail = resized(kept, size.width, size.height);
            return image;
        }
    }
    auto image = read(path, maxSide);
    lastRead.path = path;
    lastRead.status = status;
    lastRead.image = image;
    return image;
}

namespace {

// The file opened at its start with the format its first bytes name; nothing when it cannot be
// opened or is no image of a known format. The photo search reads pictures whose last use the
// clutter scan reports: their access times must stay as they were.
std::optional<std::pair<File, ImageFormat>> openImage(const std::string& path) {
    int fd = platform::openKeepingAccessTime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    File file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return std::nullopt;
    }
    unsigned char head[16] = {};
    const std::size_t got = std::fread(head, 1, sizeof(head), file.get());
    const auto format = sniffImageFormat(std::span<const unsigned char>(head, got));
    if (!format || std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;
    return std::pair<File, ImageFormat>(std::move(file), *format);
}

std::optional<DecodedImage> read(const std::string& path, int maxSide) {
    auto opened = openImage(path);
    if (!opened) return std::nullopt;
    const File file = std::move(opened->first);
    switch (opened->second) {
    case ImageFormat::jpeg:
        return readJpeg(file.get(), maxSide);
    case ImageFormat::png:
        return readPng(file.get(), maxSide);
    case ImageFormat::webp:
        return readWebp(file.get(), maxSide);
    case ImageFormat::heif:
        return readHeif(file.get(), maxSide);
    }
    return std::nullopt;
}

} // namespace

namespace {

// How many sampled blocks a picture's luma is judged by: enough for its statistics, few enough
// that a PNG's DCT stays cheap.
constexpr std::int64_t kSampledBlocks = 6000;

// The orthonormal 8 × 8 DCT-II basis JPEG codes with: basis[u][x] = C(u) / 2 · cos((2x + 1)uπ / 16).
const std::array<std::array<float, 8>, 8>& dctBasis() {
    static const auto basis = [] {
        std::array<std::array<float, 8>, 8> rows{};
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                const double c = u == 0 ? std::sqrt(0.5) : 1.0;
                rows[u][x] = static_cast<float>(c / 2 * std::cos((2 * x + 1) * u * M_PI / 16));
            }
        }
        return rows;
    }();
    return basis;
}

// JPEG's DCT of one block of luma values (0 to 255, level-shifted here), appended to `out`.
void appendDct(const float (&block)[8][8], std::vector<float>& out) {
    const auto& basis = dctBasis();
    float rows[8][8];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int x = 0; x < 8; ++x) sum += basis[u][x] * (block[y][x] - 128.0f);
            rows[y][u] = sum;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y) sum += basis[v][y] * rows[y][u];
            out.push_back(sum);
        }
    }
}

struct JpegBlocksState : JpegReading {
    LumaBlocks blocks;
};

// Makes the decompressor of a JPEG reader's state and reads a JPEG's header, under the
// caller's setjmp on `state->jump`; false for a picture past the whole-picture limit or one coded
// without luma (CMYK).
template <class State>
bool startLumaJpeg(State* state, std::FILE* file) {
    jpeg_decompress_struct* info = &state->info;
    info->err = jpeg_std_error(&state->manager);
    state->manager.error_exit = jpegFail;
    state->manager.output_message = jpegQuiet;
    info->client_data = static_cast<JpegReading*>(state);
    jpeg_create_decompress(info);
    state->created = true;
    info->mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_stdio_src(info, file);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (!withinLimits(info->image_width, info->image_height, ImageDecoder::maximumWholePixels)) return false;
    return info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_GRAYSCALE;
}

bool readJpegBlocks(JpegBlocksState* state, std::FILE* file) {
    jpeg_decompress_struct* info = &state->info;
    if (setjmp(state->jump)) return false;
    if (!startLumaJpeg(state, file)) return false;
    const std::int64_t width = info->image_width, height = info->image_height;
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(info);
    if (!coefficients) return false;
    const jpeg_component_info& luma = info->comp_info[0];
    if (!luma.quant_table) return false;
    LumaBlocks& blocks = state->blocks;
    blocks.width = static_cast<int>(width);
    blocks.height = static_cast<int>(height);
    std::copy(std::begin(luma.quant_table->quantval), std::end(luma.quant_table->quantval), blocks.steps.begin());
    // Only whole blocks: the padding of the last ones is each encoder's own.
    const int across = blocks.width / 8, down = blocks.height / 8;
    const int stride = LumaBlocks::stride(blocks.width, blocks.height);
    for (int by = 0; by < down; by += stride) {
        JBLOCKARRAY row = (*info->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(info), coefficients[0],
                                                           static_cast<JDIMENSION>(by), 1, FALSE);
        for (int bx = 0; bx < across; bx += stride) {
            for (int k = 0; k < 64; ++k) blocks.values.push_back(static_cast<float>(row[0][bx][k] * blocks.steps[k]));
        }
    }
    if (info->num_components == 3 && info->jpeg_color_space == JCS_YCbCr) {
        const jpeg_component_info* chroma = info->comp_info + 1;
        auto halves = [&](const jpeg_component_info& c) {
            return luma.h_samp_factor == 2 * c.h_samp_factor && luma.v_samp_factor == 2 * c.v_samp_factor;
        };
        auto full = [&](const jpeg_component_info& c) {
            return luma.h_samp_factor == c.h_samp_factor && luma.v_samp_factor == c.v_samp_factor;
        };
        blocks.chromaHalved = halves(chroma[0]) && halves(chroma[1]);
        // A full-resolution picture's colour blocks lie on its luma's: the same sample of them.
        if (full(chroma[0]) && full(chroma[1]) && chroma[0].quant_table && chroma[1].quant_table) {
            for (int c = 0; c < 2; ++c) {
                std::copy(std::begin(chroma[c].quant_table->quantval), std::end(chroma[c].quant_table->quantval),
                          blocks.chromaSteps[c].begin());
            }
            for (int by = 0; by < down; by += stride) {
                JBLOCKARRAY rows[2];
                for (int c = 0; c < 2; ++c) {
                    rows[c] =
                        (*info->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(info), coefficients[c + 1],
                                                         static_cast<JDIMENSION>(by), 1, FALSE);
                }
                for (int bx = 0; bx < across; bx += stride) {
                    for (int c = 0; c < 2; ++c) {
                        for (int k = 0; k < 64; ++k) {
                            blocks.chromaValues.push_back(
                                static_cast<float>(rows[c][0][bx][k] * blocks.chromaSteps[c][k]));
                        }
                    }
                }
            }
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

struct PngBlocksState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRows rows;
    std::vector<float> band; // the luma of one row of blocks
    LumaBlocks blocks;
};

bool readPngBlocks(PngBlocksState* state, std::FILE* file) {
    if (!createPng(state)) return false;
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png))) return false;
    if (!startPng(png, state->info, file, state->rows)) return false;
    const std::int64_t width = state->rows.width;
    LumaBlocks& blocks = state->blocks;
    blocks.width = static_cast<int>(width);
    blocks.height = static_cast<int>(state->rows.height);
    blocks.lossless = true;
    blocks.steps.fill(1);
    const int across = blocks.width / 8, down = blocks.height / 8;
    const int stride = LumaBlocks::stride(blocks.width, blocks.height);
    state->band.resize(static_cast<std::size_t>(width) * 8);
    // JPEG's luma of each row, as its encoders compute it from RGB; a finished row of sampled
    // blocks becomes their DCT.
    readPngRows(png, state->rows, static_cast<std::int64_t>(down) * 8, [&](int y, const std::uint8_t* rgb) {
        if ((y / 8) % stride != 0) return;
        float* out = state->band.data() + static_cast<std::size_t>(y % 8) * width;
        for (std::int64_t x = 0; x < width; ++x) {
            out[x] = 0.299f * rgb[3 * x] + 0.587f * rgb[3 * x + 1] + 0.114f * rgb[3 * x + 2];
        }
        if (y % 8 != 7) return;
        for (int bx = 0; bx < across; bx += stride) {
            float block[8][8];
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) block[r][c] = state->band[static_cast<std::size_t>(r) * width + bx * 8 + c];
            }
            appendDct(block, blocks.values);
        }
    });
    return true;
}

// Sums |second difference| of luma rows given top to bottom: across each row into its columns,
// and down each column into the middle one of three rows.
class BendSums {
public:
    BendSums(int width, int height) : bends_{width, height, std::vector<float>(width), std::vector<float>(height)} {
        for (auto& row : window_) row.resize(static_cast<std::size_t>(width));
        across_.resize(static_cast<std::size_t>(width));
    }

    float* nextRow() { return window_[static_cast<std::size_t>(given_ % 3)].data(); }

    // After the row from nextRow() is filled.
    void addRow() {
        const int width = bends_.width;
        const float* now = window_[static_cast<std::size_t>(given_ % 3)].data();
        for (int x = 1; x + 1 < width; ++x) across_[x] += std::abs(now[x - 1] - 2 * now[x] + now[x + 1]);
        if (given_ >= 2 && width > 0) {
            const float* above = window_[static_cast<std::size_t>((given_ - 2) % 3)].data();
            const float* middle = window_[static_cast<std::size_t>((given_ - 1) % 3)].data();
            double down = 0;
            for (int x = 0; x < width; ++x) down += std::abs(above[x] - 2 * middle[x] + now[x]);
            bends_.rows[static_cast<std::size_t>(given_ - 1)] = static_cast<float>(down / width);
        }
        ++given_;
    }

    LumaBends finish() {
        for (int x = 0; x < bends_.width; ++x) {
            bends_.columns[x] = given_ > 0 ? static_cast<float>(across_[x] / given_) : 0.0f;
        }
        return std::move(bends_);
    }

private:
    LumaBends bends_;
    std::array<std::vector<float>, 3> window_;
    std::vector<double> across_;
    int given_ = 0;
};

struct JpegBendsState : JpegReading {
    std::vector<std::uint8_t> row;
    std::optional<BendSums> sums;
};

// A JPEG's stored planes, row by row, for every reader that wants whole rows: the luma alone
// (`components` 1: no colour conversion, no chroma upsampling) or luma and both colour differences
// (3: each value beside the others, the colour upsampled as the decoder does). `begin(width, height)`
// is told the size before any row, then `take(y, row)` gets each row top to bottom. A library error
// ends the read with false.
template <class State, class Begin, class Take>
bool readJpegRows(State* state, std::FILE* file, int components, Begin&& begin, Take&& take) {
    jpeg_decompress_struct* info = &state->info;
    if (setjmp(state->jump)) return false;
    if (!startLumaJpeg(state, file)) return false;
    if (components == 3 && info->jpeg_color_space != JCS_YCbCr) return false;
    const std::int64_t width = info->image_width, height = info->image_height;
    info->out_color_space = components == 3 ? JCS_YCbCr : JCS_GRAYSCALE;
    if (!jpeg_start_decompress(info)) return false;
    if (info->output_components != components || static_cast<std::int64_t>(info->output_width) != width) return false;
    begin(static_cast<int>(width), static_cast<int>(height));
    state->row.resize(static_cast<std::size_t>(width) * components);
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        JSAMPROW rows[1] = {state->row.data()};
        if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
        take(y, static_cast<const std::uint8_t*>(state->row.data()));
    }
    jpeg_finish_decompress(info);
    return true;
}

bool readJpegBends(JpegBendsState* state, std::FILE* file) {
    return readJpegRows(
        state, file, 1, [state](int width, int height) { state->sums.emplace(width, height); },
        [state](int, const std::uint8_t* row) {
            float* out = state->sums->nextRow();
            const int width = static_cast<int>(state->row.size());
            for (int x = 0; x < width; ++x) out[x] = row[x];
            state->sums->addRow();
        });
}

struct PngBendsState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRows rows;
    std::optional<BendSums> sums;
};

bool readPngBends(PngBendsState* state, std::FILE* file) {
    if (!createPng(state)) return false;
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png))) return false;
    if (!startPng(png, state->info, file, state->rows)) return false;
    const std::int64_t width = state->rows.width, height = state->rows.height;
    if (!withinLimits(width, height, ImageDecoder::maximumWholePixels)) return false;
    state->sums.emplace(static_cast<int>(width), static_cast<int>(height));
    readPngRows(png, state->rows, height, [&](int, const std::uint8_t* rgb) {
        float* out = state->sums->nextRow();
        for (std::int64_t x = 0; x < width; ++x) {
            out[x] = 0.299f * rgb[3 * x] + 0.587f * rgb[3 * x + 1] + 0.114f * rgb[3 * x + 2];
        }
        state->sums->addRow();
    });
    return true;
}

// The whole stored luma plane, row by row.
struct JpegPlaneState : JpegReading {
    std::vector<std::uint8_t> row;
    GreyImage plane;
};

bool readJpegPlane(JpegPlaneState* state, std::FILE* file) {
    GreyImage& plane = state->plane;
    return readJpegRows(
        state, file, 1,
        [&plane](int width, int height) {
            plane.width = width;
            plane.height = height;
            plane.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        },
        [&plane](int y, const std::uint8_t* row) {
            std::copy_n(row, plane.width, plane.pixels.data() + static_cast<std::size_t>(y) * plane.width);
        });
}

struct PngPlaneState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRows rows;
    GreyImage plane;
};

bool readPngPlane(PngPlaneState* state, std::FILE* file) {
    if (!createPng(state)) return false;
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png))) return false;
    if (!startPng(png, state->info, file, state->rows)) return false;
    const std::int64_t width = state->rows.width, height = state->rows.height;
    if (!withinLimits(width, height, ImageDecoder::maximumWholePixels)) return false;
    GreyImage& plane = state->plane;
    plane.width = static_cast<int>(width);
    plane.height = static_cast<int>(height);
    plane.pixels.resize(static_cast<std::size_t>(width * height));
    readPngRows(png, state->rows, height, [&](int y, const std::uint8_t* rgb) {
        std::uint8_t* out = plane.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int64_t x = 0; x < width; ++x) {
            const float luma = 0.299f * rgb[3 * x] + 0.587f * rgb[3 * x + 1] + 0.114f * rgb[3 * x + 2];
            out[x] = static_cast<std::uint8_t>(std::clamp(std::lround(luma), 0L, 255L));
        }
    });
    return true;
}

// Both colour difference planes at full size.
struct JpegChromaState : JpegReading {
    std::vector<std::uint8_t> row;
    std::array<GreyImage, 2> planes;
};

bool readJpegChroma(JpegChromaState* state, std::FILE* file) {
    auto& planes = state->planes;
    return readJpegRows(
        state, file, 3,
        [&planes](int width, int height) {
            for (GreyImage& plane : planes) {
                plane.width = width;
                plane.height = height;
                plane.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            }
        },
        [&planes](int y, const std::uint8_t* row) {
            const int width = planes[0].width;
            for (int c = 0; c < 2; ++c) {
                std::uint8_t* out = planes[c].pixels.data() + static_cast<std::size_t>(y) * width;
                for (int x = 0; x < width; ++x) out[x] = row[3 * x + 1 + c];
            }
        });
}

// Colour planes come from JPEGs only.
bool readPngChroma(PngPlaneState*, std::FILE*) { return false; }

// A JPEG decoded as editors decode it and saved again with its own tables and colour sampling, in
// memory, then both read back as coefficients: three more libjpeg objects that share the reader's
// error handler, each made before the setjmp's jump can reach it.
struct JpegResaveState : JpegReading {
    jpeg_compress_struct saving{};
    bool savingCreated = false;
    std::array<jpeg_decompress_struct, 2> readers{}; // the file's coefficients, the saved copy's
    std::array<bool, 2> readersCreated{};
    unsigned char* saved = nullptr; // libjpeg's own buffer for the saved copy, grown as it fills
    unsigned long savedSize = 0;
    std::vector<std::uint8_t> row;
    // Per plane: its blocks across and down, its sampling and the whole blocks compared.
    struct Shape {
        JDIMENSION width = 0, height = 0;
        int h = 0, v = 0;
        JDIMENSION across = 0, down = 0;
    };
    std::array<Shape, MAX_COMPONENTS> shapes{};
    // The file's whole blocks, plane after plane: where each block's non-zero values end, and each
    // value's place in its block.
    std::vector<std::uint32_t> starts;
    std::vector<std::uint8_t> places;
    std::vector<JCOEF> values;
    std::size_t kept = 0; // of places and values, the rest being room
    std::int64_t counted = 0, changed = 0, colourChanged = 0;

    ~JpegResaveState() {
        if (savingCreated) jpeg_destroy_compress(&saving);
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (readersCreated[i]) jpeg_destroy_decompress(&readers[i]);
        }
        std::free(saved);
    }
};

bool resaveJpeg(JpegResaveState* state, std::FILE* file) {
    jpeg_decompress_struct* info = &state->info;
    if (setjmp(state->jump)) return false;
    if (!startLumaJpeg(state, file)) return false;
    const bool colour = info->jpeg_color_space == JCS_YCbCr;
    if (info->num_components != (colour ? 3 : 1)) return false;
    jpeg_compress_struct* saving = &state->saving;
    saving->err = &state->manager;
    saving->client_data = static_cast<JpegReading*>(state);
    jpeg_create_compress(saving);
    state->savingCreated = true;
    // The file's tables, sampling and colour model; the pixels come as an editor hands them on.
    jpeg_copy_critical_parameters(info, saving);
    saving->in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_mem_dest(saving, &state->saved, &state->savedSize);
    info->out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    if (!jpeg_start_decompress(info)) return false;
    if (info->output_components != (colour ? 3 : 1)) return false;
    jpeg_start_compress(saving, TRUE);
    state->row.resize(static_cast<std::size_t>(info->output_width) * static_cast<std::size_t>(info->output_components));
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[1] = {state->row.data()};
        if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
        jpeg_write_scanlines(saving, rows, 1);
    }
    jpeg_finish_compress(saving);
    jpeg_finish_decompress(info);

    // The file's coefficients are read first and kept as their non-zero values only, then let go
    // before the saved copy's are read: a large photograph's whole coefficients are many.
    std::rewind(file);
    const int components = info->num_components;
    for (std::size_t i = 0; i < 2; ++i) {
        jpeg_decompress_struct* reader = &state->readers[i];
        reader->err = &state->manager;
        reader->client_data = static_cast<JpegReading*>(state);
        jpeg_create_decompress(reader);
        state->readersCreated[i] = true;
        reader->mem->max_memory_to_use = 512L * 1024 * 1024;
        if (i == 0) {
            jpeg_stdio_src(reader, file);
        } else {
            jpeg_mem_src(reader, state->saved, state->savedSize);
        }
        if (jpeg_read_header(reader, TRUE) != JPEG_HEADER_OK) return false;
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(reader);
        if (!coefficients || reader->num_components != components) return false;
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info& component = reader->comp_info[c];
            auto& shape = state->shapes[static_cast<std::size_t>(c)];
            if (i == 0) {
                // Only whole blocks: the padding of the last ones is each encoder's own. A plane
                // stored at less than the luma's resolution covers the picture with fewer, larger blocks.
                const auto whole = [](JDIMENSION side, int factor, int largest) {
                    return static_cast<JDIMENSION>(static_cast<std::uint64_t>(side) * static_cast<unsigned>(factor) /
                                                   (8U * static_cast<unsigned>(largest)));
                };
                shape = {component.width_in_blocks,
                         component.height_in_blocks,
                         component.h_samp_factor,
                         component.v_samp_factor,
                         std::min(component.width_in_blocks,
                                  whole(reader->image_width, component.h_samp_factor, reader->max_h_samp_factor)),
                         std::min(component.height_in_blocks,
                                  whole(reader->image_height, component.v_samp_factor, reader->max_v_samp_factor))};
            } else if (shape.width != component.width_in_blocks || shape.height != component.height_in_blocks ||
                       shape.h != component.h_samp_factor || shape.v != component.v_samp_factor) {
                return false;
            }
        }
        std::size_t block = 0;
        for (int c = 0; c < components; ++c) {
            const auto& shape = state->shapes[static_cast<std::size_t>(c)];
            std::int64_t& changed = c == 0 ? state->changed : state->colourChanged;
            for (JDIMENSION by = 0; by < shape.down; ++by) {
                const JBLOCKARRAY rows = (*reader->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(reader),
                                                                            coefficients[c], by, 1, FALSE);
                for (JDIMENSION bx = 0; bx < shape.across; ++bx, ++block) {
                    const JCOEF* values = rows[0][bx];
                    if (i == 0) {
                        // Every value written, only the non-zero ones kept: no branch per value.
                        if (state->values.size() < state->kept + 64) {
                            state->values.resize(std::max<std::size_t>(2 * state->values.size(), 1 << 16));
                            state->places.resize(state->values.size());
                        }
                        for (int k = 0; k < 64; ++k) {
                            state->places[state->kept] = static_cast<std::uint8_t>(k);
                            state->values[state->kept] = values[k];
                            state->kept += values[k] != 0;
                        }
                        state->starts.push_back(static_cast<std::uint32_t>(state->kept));
                        continue;
                    }
                    std::array<JCOEF, 64> before{};
                    for (std::uint32_t n = block == 0 ? 0 : state->starts[block - 1]; n < state->starts[block]; ++n) {
                        before[state->places[n]] = state->values[n];
                    }
                    int differ = 0;
                    for (int k = 0; k < 64; ++k) differ += before[static_cast<std::size_t>(k)] != values[k];
                    changed += differ;
                }
                if (i == 1 && c == 0) state->counted += static_cast<std::int64_t>(shape.across) * 64;
            }
        }
        jpeg_finish_decompress(reader);
        jpeg_destroy_decompress(reader);
        state->readersCreated[i] = false;
    }
    return true;
}

} // namespace

int LumaBlocks::stride(int width, int height) {
    const std::int64_t whole = static_cast<std::int64_t>(std::max(0, width / 8)) * std::max(0, height / 8);
    int stride = 1;
    while (whole / (static_cast<std::int64_t>(stride) * stride) > kSampledBlocks) ++stride;
    return stride;
}

namespace {

// A JPEG's or a PNG's luma read by the reader of its format, each with a fresh state that is
// released whatever happens; `take` makes the result of a finished read. Nothing for other formats.
template <class JpegState, class PngState, class Take>
auto readLuma(const std::string& path, bool (*readJpeg)(JpegState*, std::FILE*), bool (*readPng)(PngState*, std::FILE*),
              Take take) -> decltype(take(std::declval<JpegState&>())) {
    auto opened = openImage(path);
    if (!opened) return std::nullopt;
    const File file = std::move(opened->first);
    if (opened->second == ImageFormat::jpeg) {
        auto state = std::make_unique<JpegState>();
        const bool read = readJpeg(state.get(), file.get());
        if (state->created) jpeg_destroy_decompress(&state->info);
        if (!read) return std::nullopt;
        return take(*state);
    }
    if (opened->second == ImageFormat::png) {
        auto state = std::make_unique<PngState>();
        const bool read = readPng(state.get(), file.get());
        if (state->png) png_destroy_read_struct(&state->png, state->info ? &state->info : nullptr, nullptr);
        if (!read) return std::nullopt;
        return take(*state);
    }
    return std::nullopt;
}

} // namespace

std::optional<LumaBlocks> ImageDecoder::lumaBlocks(const std::string& path) {
    return readLuma(path, readJpegBlocks, readPngBlocks,
                    [](auto& state) -> std::optional<LumaBlocks> { return std::move(state.blocks); });
}

std::optional<LumaBends> ImageDecoder::lumaBends(const std::string& path) {
    return readLuma(path, readJpegBends, readPngBends, [](auto& state) -> std::optional<LumaBends> {
        if (!state.sums) return std::nullopt;
        return state.sums->finish();
    });
}

std::optional<GreyImage> ImageDecoder::luma(const std::string& path) {
    return readLuma(path, readJpegPlane, readPngPlane, [](auto& state) -> std::optional<GreyImage> {
        if (state.plane.pixels.empty()) return std::nullopt;
        return std::move(state.plane);
    });
}

std::optional<ImageDecoder::Resave> ImageDecoder::resaveChange(const std::string& path) {
    auto opened = openImage(path);
    if (!opened || opened->second != ImageFormat::jpeg) return std::nullopt;
    const File file = std::move(opened->first);
    auto state = std::make_unique<JpegResaveState>();
    const bool read = resaveJpeg(state.get(), file.get());
    if (state->created) jpeg_destroy_decompress(&state->info);
    if (!read || state->counted == 0) return std::nullopt;
    return Resave{state->counted, state->changed, state->colourChanged};
}

std::optional<std::array<GreyImage, 2>> ImageDecoder::chroma(const std::string& path) {
    return readLuma(path, readJpegChroma, readPngChroma, [](auto& state) -> std::optional<std::array<GreyImage, 2>> {
        if constexpr (requires { state.planes; }) {
            if (state.planes[0].pixels.empty()) return std::nullopt;
            return std::move(state.planes);
        } else {
            return std::nullopt;
        }
    });
}

} // namespace daziru::clutter
