/*
 * Checks how image files become thumbnails, sharpness, quality, date and burst values, and
 * comparable prints. Where a test needs a file, it writes one with the encoders from ImageWriter.h
 * or libheif into its own TempDir, then reads it back through ImageMetrics::photo,
 * ImageDecoder::decode or PerceptualFeatureProvider and compares the result with what went in. The
 * sharpness, shrinking, date and distance checks also run on values built in memory, so their
 * expected numbers can be worked out by hand. Broken input must come back as an empty optional or
 * an ImageFeatureError.
 */
#include "DaziruClutter/ImageFeature.h"
#include "DaziruClutter/ImageMetrics.h"
#include "tests/DaziruClutter/ImageWriter.h"
#include "tests/Support/TempDir.h"

#include <zlib.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <libheif/heif.h>

namespace daziru::clutter {
namespace {

using test::TempDir;

GreyImage greyImage(int width, int height, std::uint8_t value) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, value)};
}

// Squares of two pixels: the finest pattern that is more than the one-pixel ringing that a
// re-saved JPEG leaves, which the sharpness measure does not count.
RGBImage checkerboard(int side) {
    RGBImage image = test::solidImage(side, side, 0, 0, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Halving both coordinates gives cells of 2 × 2: pixel (2, 0) sums to 1 and turns
            // white, (2, 2) sums to 2 and stays black. The three bytes set are one RGB pixel.
            if ((x / 2 + y / 2) % 2) std::memset(&image.pixels[(static_cast<std::size_t>(y) * side + x) * 3], 255, 3);
        }
    }
    return image;
}

// The stream is a temporary, so it is flushed and closed before the function returns and a decoder
// can open the finished file straight away.
void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> readBytes(const std::filesystem::path& path) {
    // Stream-buffer iterators hand over raw bytes. The formatted iterators would skip bytes that
    // happen to be whitespace and so spoil the image data.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ImageMetrics, SharpnessIsTheStrongestEdgesAfterAMedian) {
    struct Case {
        const char* name;
        int width, height;
        std::function<std::uint8_t(int x, int y)> pixel;
        double sharpness;
    };
    // In the step, the gradient is 400 around columns 1 and 2 but 0 around column 3, where both
    // neighbours are 100. A mean over the whole picture would therefore fall below 160,000; the
    // expected value holds because the strongest edges decide.
    const std::vector<Case> cases = {
        // Sobel's weights 1, 2, 1 on either side of a step of 100: (4 × 100)².
        {"a straight step", 5, 4, [](int x, int) { return x < 2 ? 0 : 100; }, 160'000},
        // A lone speck is no edge: the median takes it out before any gradient is taken.
        {"a lone bright pixel", 5, 5, [](int x, int y) { return x == 2 && y == 2 ? 255 : 0; }, 0},
    };
    for (const Case& c : cases) {
        GreyImage image = greyImage(c.width, c.height, 0);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) image.pixels[static_cast<std::size_t>(y) * c.width + x] = c.pixel(x, y);
        }
        // The measure gives an optional, and an empty one is unequal to any number, so a picture
        // refused as too small would fail here too.
        EXPECT_EQ(ImageMetrics::sharpness(image), c.sharpness) << c.name;
    }
}

TEST(ImageMetrics, SavingAgainAtALowerQualityRaisesNoSharpnessButABlurLowersIt) {
    TempDir dir;
    for (int seed = 0; seed < 3; ++seed) {
        const auto original = (dir / "original.jpg").string();
        const auto copy = (dir / "copy.jpg").string();
        const auto blurred = (dir / "blurred.jpg").string();
        const RGBImage picture = test::photoLikeImage(256, 192, seed);
        test::writeJpeg(original, picture, 80);
        // The picture is 256 wide, so a bound of 256 keeps it at full size. The copy and the
        // blurred picture both start from these decoded pixels and so differ from the original's
        // content only by what is done to them next.
        const RGBImage decoded = ImageDecoder::decode(original, 256)->thumbnail;
        test::writeJpeg(copy, decoded, 50);
        // Saved at the original's quality of 80, so that the drop in sharpness comes from the blur
        // and not from coarser quantisation.
        test::writeJpeg(blurred, test::blurredOnce(decoded), 80);
        const double sharp = ImageMetrics::photo(original)->sharpness;
        // Within the measure's own noise of a few per cent.
        EXPECT_LE(ImageMetrics::photo(copy)->sharpness, sharp * 1.03) << seed;
        // The blur must cost more than 10 per cent, well outside the 3 per cent allowed to the
        // copy, so noise alone cannot satisfy both checks.
        EXPECT_LT(ImageMetrics::photo(blurred)->sharpness, sharp * 0.9) << seed;
    }
}

TEST(ImageMetrics, JpegQualityIsEstimatedFromTheQuantisationTables) {
    TempDir dir;
    const auto path = (dir / "q.jpg").string();
    // libjpeg scales its tables by 5000 / quality per cent below 50 and by 200 - 2 × quality from
    // 50 up: 10 gives 500, 50 gives 100 and 95 gives 10. The list has values on both sides of that
    // change, since an estimate has to invert both formulas. Each round overwrites the same path,
    // so a result held over from the round before would fail.
    for (int quality : {10, 30, 50, 60, 75, 80, 90, 95}) {
        test::writeJpeg(path, test::patternImage(64, 48, 1), quality);
        EXPECT_EQ(ImageMetrics::photo(path)->jpegQuality, quality);
    }
    // PNG is lossless and has no quantisation tables, so the quality must be absent and not some
    // default number.
    const auto png = (dir / "p.png").string();
    test::writePng(png, test::patternImage(64, 48, 1));
    EXPECT_EQ(ImageMetrics::photo(png)->jpegQuality, std::nullopt);
}

TEST(ImageMetrics, ShrinkingAveragesEachBinRoundingHalvesUp) {
    // 5 x 3 to 2 x 2: bins of 3 + 2 columns and 2 + 1 rows, so 6, 4, 3 and 2 pixels.
    RGBImage source = test::solidImage(5, 3, 0, 255, 0);
    for (int y = 0; y < 3; ++y) {
        // Red holds the column plus ten times the row, so each bin has its own sum; green stays
        // 255 and blue 0.
        for (int x = 0; x < 5; ++x) source.pixels[(static_cast<std::size_t>(y) * 5 + x) * 3] = std::uint8_t(x + 10 * y);
    }
    const RGBImage small = resized(source, 2, 2);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 2);
    // The first bin is columns 0 to 2 of rows 0 and 1: 0 + 1 + 2 + 10 + 11 + 12 = 36. The second
    // gives 34 / 4 = 8.5 and the last 47 / 2 = 23.5, which must become 9 and 24; plain integer
    // division would give 8 and 23.
    const std::uint8_t red[4] = {6, 9, 21, 24}; // 36 / 6, 34 / 4, 63 / 3, 47 / 2
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(small.pixels[3 * i], red[i]) << i;
        // A constant channel must come through unchanged: 255 shows that the sums do not overflow
        // a byte, and the 0 beside it that no channel leaks into another.
        EXPECT_EQ(small.pixels[3 * i + 1], 255) << i;
        EXPECT_EQ(small.pixels[3 * i + 2], 0) << i;
    }
}

TEST(ImageMetrics, SharpnessIsZeroForFlatGreyAndHugeForAFineCheckerboard) {
    EXPECT_EQ(ImageMetrics::sharpness(greyImage(64, 48, 0)), 0.0);
    EXPECT_EQ(ImageMetrics::sharpness(greyImage(64, 48, 128)), 0.0);
    GreyImage board = greyOf(checkerboard(64));
    // An empty result counts as 0 here, so it fails the comparison.
    EXPECT_GT(ImageMetrics::sharpness(board).value_or(0), 100'000.0);
    // Too narrow or too low for the 3 × 3 kernel.
    EXPECT_EQ(ImageMetrics::sharpness(greyImage(2, 50, 10)), std::nullopt);
    EXPECT_EQ(ImageMetrics::sharpness(greyImage(50, 2, 10)), std::nullopt);

    TempDir dir;
    const auto grey = (dir / "grey.jpg").string();
    const auto board_png = (dir / "board.png").string();
    const auto thin = (dir / "thin.png").string();
    test::writeJpeg(grey, test::solidImage(800, 600, 128, 128, 128));
    test::writePng(board_png, checkerboard(256));
    test::writePng(thin, test::solidImage(2, 40, 9, 9, 9));
    EXPECT_EQ(ImageMetrics::photo(grey)->sharpness, 0.0);
    EXPECT_GT(ImageMetrics::photo(board_png)->sharpness, 100'000.0);
    auto narrow = ImageMetrics::photo(thin);
    ASSERT_TRUE(narrow);
    // Where sharpness() itself gives nothing for a picture two pixels wide, photo() still succeeds
    // and states 0, so a thin picture is not mistaken for an unreadable one.
    EXPECT_EQ(narrow->sharpness, 0.0);
    EXPECT_EQ(narrow->pixelWidth, 2);
}

TEST(ImageMetrics, ExifDateIsReadInLocalTimeAndOnlyInItsLayout) {
    auto date = ImageMetrics::exifDate("2023:07:14 18:30:05");
    ASSERT_TRUE(date);
    // Going back through localtime_r makes the expected fields the same in whatever time zone the
    // test runs. In std::tm years count from 1900 and months from 0, so 2023 is 123 and July is 6.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*date);
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(local.tm_year, 123);
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 18);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_sec, 5);
    // Each text breaks one rule: separators, a missing time, a trailing space, a day or month that
    // does not exist, letters, nothing at all. 30 February needs a check of its own, because
    // mktime accepts it and rolls it over to 2 March.
    for (const char* text : {"2023-07-14 18:30:05", "2023:07:14", "2023:07:14 18:30:05 ", "2023:02:30 10:00:00",
                             "2023:13:01 10:00:00", "abcd:07:14 18:30:05", ""}) {
        EXPECT_EQ(ImageMetrics::exifDate(text), std::nullopt) << text;
    }
}

TEST(ImageMetrics, PhotoReadsSizeDateBurstAndTheFileSize) {
    TempDir dir;
    const auto path = (dir / "burst.jpg").string();
    test::writeJpeg(path, test::patternImage(640, 480, 3), 90,
                    test::exifBlock({.dateTimeOriginal = "2023:07:14 18:30:05",
                                     .appleBurst = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}));
    auto photo = ImageMetrics::photo(path);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->url, path);
    EXPECT_EQ(photo->pixelWidth, 640);
    EXPECT_EQ(photo->pixelHeight, 480);
    EXPECT_EQ(photo->captureDate, ImageMetrics::exifDate("2023:07:14 18:30:05"));
    EXPECT_TRUE(photo->captureDateFromImage);
    EXPECT_EQ(photo->burstIdentifier, std::optional<std::string>("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    // file_size is unsigned, so it is cast to compare with the signed field without a sign
    // mismatch.
    EXPECT_EQ(photo->fileSize, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_GT(photo->sharpness, 0.0);
    EXPECT_FALSE(photo->isInPhotosLibrary);

    // Without an EXIF date the file's birth time stands in, where the file system keeps one.
    const auto plain = (dir / "plain.png").string();
    test::writePng(plain, test::patternImage(64, 64, 1));
    auto undated = ImageMetrics::photo(plain);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->burstIdentifier, std::nullopt);
    EXPECT_FALSE(undated->captureDateFromImage);
    // The date may be missing here, as not every file system records a birth time. When there is
    // one, it must lie within five minutes of now, since the file was written a moment ago; abs
    // allows for it being on either side of the clock.
    if (undated->captureDate) {
        EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *undated->captureDate), std::chrono::minutes(5));
    }
}

// Left half red, right half blue, stored 40 × 20 and turned right for display: red ends on top.
TEST(ImageMetrics, OrientationIsAppliedToThePictureButNotToTheStatedSize) {
    // Starts all blue; the loop then sets red and clears blue in the left 20 of the 40 columns.
    RGBImage stored = test::solidImage(40, 20, 0, 0, 255);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = &stored.pixels[(static_cast<std::size_t>(y) * 40 + x) * 3];
            p[0] = 255;
            p[2] = 0;
        }
    }
    TempDir dir;
    // Orientation 6 asks for a quarter turn clockwise, so the stored column x becomes the shown
    // row x: columns 0 to 19, the red ones, are the upper 20 rows.
    const auto exif = test::exifBlock({.orientation = 6});
    const auto jpeg = (dir / "turned.jpg").string();
    const auto png = (dir / "turned.png").string();
    test::writeJpeg(jpeg, stored, 95, exif);
    test::writePng(png, stored, exif);
    for (const auto& path : {jpeg, png}) {
        auto decoded = ImageDecoder::decode(path, 512);
        ASSERT_TRUE(decoded) << path;
        EXPECT_EQ(decoded->orientation, 6);
        EXPECT_EQ(decoded->pixelWidth, 40);
        EXPECT_EQ(decoded->pixelHeight, 20);
        const RGBImage& shown = decoded->thumbnail;
        // These must stop the test on failure, because the offsets below assume 20 × 40 and could
        // point outside a smaller buffer.
        ASSERT_EQ(shown.width, 20);
        ASSERT_EQ(shown.height, 40);
        // Rows 5 and 35 lie 15 rows from the colour boundary at row 20, clear of the smear that
        // JPEG leaves there. The loose limits of 200 and 60 absorb the rest of its loss.
        const std::uint8_t* top = &shown.pixels[(5 * 20 + 10) * 3];
        const std::uint8_t* bottom = &shown.pixels[(35 * 20 + 10) * 3];
        EXPECT_GT(top[0], 200) << path;
        EXPECT_LT(top[2], 60) << path;
        EXPECT_GT(bottom[2], 200) << path;
        EXPECT_LT(bottom[0], 60) << path;
    }
}

TEST(ImageDecoder, ReadsEveryFormatIntoABoundedThumbnail) {
    TempDir dir;
    const RGBImage picture = test::patternImage(1200, 800, 7);
    const auto jpeg = (dir / "a.jpg").string();
    const auto png = (dir / "a.png").string();
    const auto interlaced = (dir / "interlaced.png").string();
    const auto webp = (dir / "a.webp").string();
    test::writeJpeg(jpeg, picture);
    test::writePng(png, picture);
    test::writePng(interlaced, picture, {}, true);
    test::writeWebp(webp, picture);
    // Taken from the pixels before any encoding, so each format is measured against the source and
    // not against another decoder's output.
    const ImageFeature reference = PerceptualFeatureProvider::print(picture);
    for (const auto& path : {jpeg, png, interlaced, webp}) {
        auto decoded = ImageDecoder::decode(path, 512);
        ASSERT_TRUE(decoded) << path;
        EXPECT_EQ(decoded->pixelWidth, 1200);
        EXPECT_EQ(decoded->pixelHeight, 800);
        EXPECT_EQ(decoded->thumbnail.width, 512) << path;
        // 800 × 512 / 1200 is 341.3, so the height is cut to 341 and the shape is kept.
        EXPECT_EQ(decoded->thumbnail.height, 341) << path;
        // Every format's print of the same picture is a near duplicate of the original's.
        EXPECT_LT(PerceptualFeatureProvider().feature(path).distance(reference), 0.1f) << path;
    }
    // A small image keeps its own size.
    auto small = ImageDecoder::decode(png, 4000);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->thumbnail.width, 1200);
}

// The decoder keeps its last picture for the next, smaller request of the same file only.
TEST(ImageDecoder, ALaterReadOfTheSameFileIsServedOrReadAgain) {
    TempDir dir;
    const auto path = (dir / "a.png").string();
    test::writePng(path, test::patternImage(1000, 500, 1));
    ASSERT_EQ(ImageDecoder::decode(path, 512)->thumbnail.width, 512);
    auto smaller = ImageDecoder::decode(path, 100);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->thumbnail.width, 100);
    EXPECT_EQ(smaller->thumbnail.height, 50);
    // The stated size must still be the file's own 1000, even when a smaller thumbnail is served
    // from an earlier read.
    EXPECT_EQ(smaller->pixelWidth, 1000);
    // 800 is more than both earlier requests, so no thumbnail made so far has enough pixels to
    // answer it and the file has to be read again.
    EXPECT_EQ(ImageDecoder::decode(path, 800)->thumbnail.width, 800);
    test::writePng(path, test::patternImage(300, 600, 2)); // replaced under the same name
    auto replaced = ImageDecoder::decode(path, 100);
    ASSERT_TRUE(replaced);
    // Both the size and the picture must come from the new file. Its longer side is now the
    // height, so 600 becomes 100.
    EXPECT_EQ(replaced->pixelWidth, 300);
    EXPECT_EQ(replaced->thumbnail.height, 100);
}

TEST(ImageDecoder, ReadsHeifWhenAnEncoderIsThere) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // libheif may be built without an AV1 encoder. The test is then skipped, not failed, and the
    // context is freed first because GTEST_SKIP returns at once.
    if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "no AV1 encoder";
    }
    const RGBImage picture = test::patternImage(320, 240, 2);
    heif_image* image = nullptr;
    heif_image_create(320, 240, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 320, 240, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The library may pad its rows, so the stride can exceed 320 × 3 = 960 bytes; one copy of the
    // whole picture would then shift every row after the first.
    for (int y = 0; y < 240; ++y) std::memcpy(plane + y * stride, &picture.pixels[y * 320 * 3], 320 * 3);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    TempDir dir;
    const auto path = (dir / "a.avif").string();
    heif_context_write_to_file(context, path.c_str());
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);

    auto decoded = ImageDecoder::decode(path, 512);
    ASSERT_TRUE(decoded);
    // An AVIF file is reported as heif: both use the same container and are read through the same
    // library.
    EXPECT_EQ(decoded->format, ImageFormat::heif);
    EXPECT_EQ(decoded->thumbnail.width, 320);
    EXPECT_LT(PerceptualFeatureProvider().feature(path).distance(PerceptualFeatureProvider::print(picture)), 0.1f);
}

// Hostile and broken files: each gives no photo, and none may crash or read out of bounds.
TEST(ImageDecoder, CorruptFilesAndHugeHeadersGiveNoPhoto) {
    TempDir dir;
    const RGBImage picture = test::patternImage(300, 200, 4);
    test::writeJpeg((dir / "good.jpg").string(), picture);
    test::writePng((dir / "good.png").string(), picture);
    test::writeWebp((dir / "good.webp").string(), picture);
    const auto jpeg = readBytes(dir / "good.jpg");
    const auto png = readBytes(dir / "good.png");
    const auto webp = readBytes(dir / "good.webp");
    // The size is capped at the length, so asking for more than there is gives the whole file and
    // not a range past its end.
    auto head = [](const std::vector<unsigned char>& bytes, std::size_t size) {
        return std::vector<unsigned char>(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
    };

    // A PNG whose header states 100,000 × 100,000 pixels, with a correct checksum.
    std::vector<unsigned char> huge = head(png, 33);
    auto putBE = [](std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
        // Highest byte first, as PNG stores its numbers: 100,000 is written as 00 01 86 A0.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    putBE(huge, 16, 100'000);
    putBE(huge, 20, 100'000);
    // The 33 bytes kept are the 8 of the signature and the 25 of the IHDR chunk, with the width at
    // 16, the height at 20 and the checksum at 29. The checksum covers the 17 bytes of type and
    // data from 12, so it is computed after both sizes are in place. With a wrong one, the file
    // could be refused for that and the size would go untested.
    putBE(huge, 29, static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17)));
    huge.insert(huge.end(), png.begin() + 33, png.end());

    // A JPEG whose frame header states 65,000 × 65,000 pixels.
    std::vector<unsigned char> hugeJpeg = jpeg;
    // The search starts behind the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. Marker, length and precision take five bytes, so the height
    // is at i + 5 and the width at i + 7; the loop's bound keeps i + 8 inside the file.
    for (std::size_t i = 2; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && (hugeJpeg[i + 1] == 0xC0 || hugeJpeg[i + 1] == 0xC2)) {
            hugeJpeg[i + 5] = 0xFD;
            hugeJpeg[i + 6] = 0xE8; // height 65,000
            hugeJpeg[i + 7] = 0xFD;
            hugeJpeg[i + 8] = 0xE8; // width 65,000
            break;
        }
    }
    // A WebP whose data ends early.
    std::vector<unsigned char> shortWebp = head(webp, webp.size() / 2);
    // Garbage behind each format's signature.
    std::vector<unsigned char> junk(4096);
    // A fixed formula and not a random source, so a failing run can be repeated with the same
    // bytes.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    // The signature is passed by value, so each case extends its own copy and the junk stays as it
    // is for the next.
    auto signed_ = [&](std::vector<unsigned char> signature) {
        signature.insert(signature.end(), junk.begin(), junk.end());
        return signature;
    };
    // A well-formed ftyp box of 24 bytes, its own length field included: length, type, main brand,
    // version and two compatible brands of four bytes each. What follows it is the junk.
    std::vector<unsigned char> heifJunk = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                           0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    heifJunk.insert(heifJunk.end(), junk.begin(), junk.end());

    const std::vector<std::pair<std::string, std::vector<unsigned char>>> cases = {
        {"huge.png", huge},
        {"huge.jpg", hugeJpeg},
        {"truncated-header.jpg", head(jpeg, 40)},
        {"truncated-header.png", head(png, 20)},
        {"truncated-rows.png", head(png, png.size() / 2)},
        {"short.webp", shortWebp},
        {"junk.jpg", signed_({0xFF, 0xD8, 0xFF, 0xE0})},
        {"junk.png", signed_({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})},
        {"junk.webp", signed_({'R', 'I', 'F', 'F', 0xFF, 0x0F, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '})},
        {"junk.heic", heifJunk},
        {"empty.jpg", {}},
        {"text.jpg", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [name, bytes] : cases) {
        writeBytes(dir / name, bytes);
        // The three ways in report the same failure differently: photo gives nothing, feature
        // throws and resaveChange gives an empty optional.
        EXPECT_EQ(ImageMetrics::photo((dir / name).string()), std::nullopt) << name;
        EXPECT_THROW(PerceptualFeatureProvider().feature((dir / name).string()), ImageFeatureError) << name;
        EXPECT_FALSE(ImageDecoder::resaveChange((dir / name).string()).has_value()) << name;
    }
    // The counter-check: a sound JPEG does give a value, so the empty results above are not simply
    // what resaveChange returns for everything.
    EXPECT_TRUE(ImageDecoder::resaveChange((dir / "good.jpg").string()).has_value());
    // Damage inside the compressed data: a JPEG decodes what it can, and nothing crashes.
    std::vector<unsigned char> damaged = jpeg;
    // Flips bits in every seventh byte of the second half but spares the last two, the end marker.
    // What comes out of such data is not fixed, so the results are dropped and only surviving the
    // calls counts.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() - 2; i += 7) damaged[i] ^= 0x5A;
    writeBytes(dir / "damaged.jpg", damaged);
    (void)ImageMetrics::photo((dir / "damaged.jpg").string());
    (void)ImageDecoder::resaveChange((dir / "damaged.jpg").string());
    EXPECT_EQ(ImageMetrics::photo((dir / "missing.jpg").string()), std::nullopt);
}

TEST(ImageFeature, DistanceIsInfiniteForEmptyOrUnequalPrints) {
    const ImageFeature empty;
    const ImageFeature a{{0.0f, 3.0f}};
    const ImageFeature b{{4.0f, 0.0f}};
    // Two empty prints are infinitely far apart, not at distance 0; otherwise pictures without a
    // print would pass as duplicates of each other.
    EXPECT_TRUE(std::isinf(empty.distance(empty)));
    EXPECT_TRUE(std::isinf(a.distance(empty)));
    EXPECT_TRUE(std::isinf(a.distance(ImageFeature{{1.0f}})));
    EXPECT_EQ(a.distance(a), 0.0f);
    // The differences are 4 and 3, so the distance is the root of 16 + 9.
    EXPECT_FLOAT_EQ(a.distance(b), 5.0f);
    // 0.0f and -0.0f compare equal but differ in their sign bit, so a hash over the raw bytes
    // would put equal prints in different buckets.
    EXPECT_EQ(ImageFeatureHash()(ImageFeature{{0.0f}}), ImageFeatureHash()(ImageFeature{{-0.0f}}));
}

} // namespace
} // namespace daziru::clutter
