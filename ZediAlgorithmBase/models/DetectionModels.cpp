/*
 * Puts the detection, translation and latent networks behind fixed-size input preparation: each
 * entry point checks sizes, copies or rescales the caller's pixels into an int32 vector, runs its
 * network and turns the result into a clamped score or a code. translate serves the image-to-image
 * models, centralWindow the 108 x 20 classifiers, fakeFingerCrop the 70 x 57 fake-finger tests and
 * palm the classifiers that report a percentage; the filters at the end also prepare input for
 * MLfake_fingerprint_test_516_int16_2.
 */
#include "DetectionModels.h"

#include "../nets/OtherNetworks.h"
#include "../nets/ResidualNetworks.h"
#include "../nets/VariantNetworks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Vec = std::vector<int32_t>;

// Widens src to int32, runs net into a zeroed buffer and writes dst only on success, outputs of
// 256 or more saturating at 255.
int translate(int (*net)(const int32_t *, int32_t *, int, int, const ml_weight_table *), const uint8_t *src,
              uint8_t *dst, int w, int h, const ml_weight_table *weights)
{
    if (src == nullptr || dst == nullptr || w < 1 || h < 1)
        return ML_ERR_PARAM;
    const size_t n = size_t(w) * size_t(h);
    Vec in(src, src + n), out(n, 0);
    const int rc = net(in.data(), out.data(), w, h, weights);
    if (rc != ML_OK)
        return rc;
    for (size_t i = 0; i < n; ++i)
        dst[i] = uint8_t(out[i] >= 256 ? 255 : out[i]);
    return ML_OK;
}


// The central 108 x 20 window, each pixel p as scale * p + offset.
bool centralWindow(const uint8_t *image, int width, int height, int scale, int offset, Vec &out)
{
    if (image == nullptr || width < 108 || height < 20)
        return false;
    // E.g. a 120 x 30 image gives x0 6 and y0 5.
    const int x0 = (width - 108) / 2, y0 = (height - 20) / 2;
    out.resize(108 * 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 108; ++x)
            out[size_t(y * 108 + x)] = scale * image[(y0 + y) * width + x0 + x] + offset;
    return true;
}

// Rows 0 .. height - 2 and columns 3 .. width - 4 of the 70 x 57 image:
// the 64 x 56 input of the fake-finger networks, unscaled.
bool fakeFingerCrop(const uint8_t *image, int width, int height, Vec &out)
{
    // Rows 0..55 and columns 3..66 give 56 rows of 64 values, 3584 in all.
    if (image == nullptr || width != 70 || height != 57)
        return false;
    out.clear();
    for (int y = 0; y <= height - 2; ++y)
        for (int x = 3; x <= width - 4; ++x)
            out.push_back(image[y * width + x]);
    return true;
}

using PalmNet = int (*)(const int32_t *, int, int, const ml_weight_table *, int32_t *, int);

// Passes the network's second output to out only when the run did not fail, and returns the
// network's own result.
int palm(PalmNet net, const int32_t *in, int w, int h, const ml_weight_table *weights, int *out, int threshold)
{
    int32_t pct[2] = {0, 0};
    const int r = net(in, w, h, weights, pct, threshold);
    if (out != nullptr && r >= 0)
        *out = pct[1];
    return r;
}

}  // namespace

extern "C" {

int MLimage_type_RO616(const uint8_t *image, int width, int height, const ml_weight_table *weights)
{
    Vec in;
    if (!centralWindow(image, width, height, 2, -255, in))
        return -1;
    return ml_image_type_six_classes_616(in.data(), 108, 20, weights);
}

int MLpalm_touch_RO616(const uint8_t *image, int width, int height, const ml_weight_table *weights)
{
    Vec in;
    if (!centralWindow(image, width, height, 20, -2550, in))
        return -1;
    return ml_palm_touch_616(in.data(), 108, 20, weights);
}

int MLpalm_touch_general(const uint8_t *image, int width, int height, const ml_weight_table *weights, int *out,
                         int threshold)
{
    Vec in;
    if (!centralWindow(image, width, height, 20, -2550, in))
        return -1;
    return palm(ml_palm_touch_general, in.data(), 108, 20, weights, out, threshold);
}

int MLpalm_touch_general1C(const uint8_t *image, int width, int height, const ml_weight_table *weights, int *out,
                           int threshold)
{
    Vec in;
    if (!centralWindow(image, width, height, 20, -2550, in))
        return -1;
    return palm(ml_palm_touch_general1C, in.data(), 108, 20, weights, out, threshold);
}

// The size arguments are ignored; planes must hold what the 108 x 20 network reads.
int MLpalm_touch_general2C(const int32_t *planes, int, int, const ml_weight_table *weights, int *out, int threshold)
{
    return palm(ml_palm_touch_general2C, planes, 108, 20, weights, out, threshold);
}

int MLpalm_touch_ZE617(const int32_t *plane, int width, int height, const ml_weight_table *weights, int *out,
                       int threshold)
{
    return palm(ml_palm_touch_ZE617, plane, width, height, weights, out, threshold);
}

int MLgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights)
{
    return translate(ml_generate_WettoNormal, src, dst, width, height, weights);
}

int MLgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height,
                               const ml_weight_table *weights)
{
    return translate(ml_predict_SuperResolution, src, dst, width, height, weights);
}

int IMLgenerate_WettoNormal(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *weights)
{
    return MLgenerate_WettoNormal(src, dst, width, height, weights);
}

int IMLgenerate_SuperResolution(const uint8_t *src, uint8_t *dst, int width, int height,
                                const ml_weight_table *weights)
{
    return MLgenerate_SuperResolution(src, dst, width, height, weights);
}

int MLvdm_check(const uint8_t *image, int, int, const ml_weight_table *weights)
{
    if (image == nullptr)
        return 0;
    // Always reads 57 x 46 bytes; the size arguments are ignored.
    const Vec in(image, image + 57 * 46);
    int32_t v = 0;
    if (ml_predict_VDM(in.data(), 57, 46, weights, &v) != ML_OK)
        return 0;
    // v is clamped to 0..256 and scaled to a percentage: 128 gives 50, 256 gives 100.
    return (std::min(std::max(v, 0), 256) * 100) >> 8;
}

int MLvdm_528_check_crop_116(const uint8_t *image, int width, int height, const ml_weight_table *weights)
{
    if (image == nullptr || width < 1 || height < 1)
        return 0;
    Vec in(size_t(width) * size_t(height));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (255 * int32_t(image[i])) >> 6;
    int32_t v = 0;
    if (ml_vgg_predict_528_VDM_crop_116(in.data(), width, height, weights, &v) != ML_OK)
        return 0;
    // The network value is clamped to 0..1000 and divided by 10, giving 0..100.
    return std::min(std::max(v, 0), 1000) / 10;
}

int MLvgg_inference_predict_VDM_RE528(const int32_t *input, int width, int height, const ml_weight_table *weights)
{
    int32_t v = 0;
    return ml_inference_predict_VDM_RE528(input, width, height, weights, &v) == ML_OK ? v : 0;
}

int ML_detect_water(const int32_t *input, int width, int height, const ml_weight_table *weights, int32_t out[2])
{
    // A wrong size is refused with an ML_ERR_* code, never a class; the ZE617 variant below takes
    // only 132 x 32.
    if (width != 108 || height != 20)
        return ML_ERR_PARAM;
    int32_t v = 0;
    const int rc = ml_inference_water_detect(input, weights, out, &v);
    return rc == ML_OK ? v : rc;
}

int ML_detect_water_617(const int32_t *input, int width, int height, const ml_weight_table *weights,
                        int32_t out[2])
{
    if (width != 132 || height != 32)
        return ML_ERR_PARAM;
    int32_t v = 0;
    const int rc = ml_inference_water_detect_617(input, weights, out, &v);
    return rc == ML_OK ? v : rc;
}

int MLlatent_predict(int a, int b, int c, int d, int e, int f, const ml_weight_table *weights)
{
    // Each of the six features is multiplied by 256 before the fully connected network.
    const int32_t in[6] = {a * 256, b * 256, c * 256, d * 256, e * 256, f * 256};
    int32_t v = 0;
    return ml_fc4(in, weights, &v) == ML_OK ? v : 0;
}

int MLlatent_predict_G5_diagonal_pixels(const uint16_t *a, const uint16_t *b, int side, int rows, int offset,
                                        int divisor, const ml_weight_table *weights)
{
    // Any shape but 200 x 200 maps, or a zero divisor, gives the neutral 127.
    if (a == nullptr || b == nullptr || side != 200 || rows < side || divisor == 0)
        return 127;
    Vec in(800);
    const uint16_t *maps[2] = {a, b};
    for (int m = 0; m < 2; ++m)
        for (int t = 0; t < side; ++t) {
            // Index t * 201 is (t, t) on the main diagonal; (t + 1) * 199 = t * 200 + 199 - t is
            // row t, column 199 - t, running from top-right to bottom-left.
            const int32_t main = maps[m][t * (side + 1)];
            const int32_t anti = maps[m][(t + 1) * (side - 1)];
            // Per map, entries 0..199 hold the main diagonal and 200..399 the anti-diagonal; map b
            // starts at 400.
            in[size_t(400 * m + t)] = ((main - offset) * 256) / divisor;
            in[size_t(400 * m + 200 + t)] = ((anti - offset) * 256) / divisor;
        }
    int32_t v = 0;
    if (ml_cnn_latent_2x400(in.data(), weights, &v) != ML_OK)
        return 127;
    // The network value over 256, truncated, plus 127 and clamped to 0..255: -512 gives 125.
    const int r = int(float(v) / 256.0f) + 127;
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

int MLlatent_predict_G5_pair(const int32_t record[12], const ml_weight_table *weights)
{
    int32_t copy[12];
    if (record == nullptr)
        return 128;
    // The network gets a private copy, so the caller's record is only read.
    std::memcpy(copy, record, sizeof copy);
    int32_t v = 128;
    return ml_fc6_latent_12(copy, weights, &v) == ML_OK ? v : 128;
}

int MLbds_compatibility(const uint16_t *a, const uint16_t *b, int width, int height, int divisor,
                        const ml_weight_table *weights)
{
    // The 100 x 100 windows fill the two planes only for 200 x 200 maps.
    if (a == nullptr || b == nullptr || width != 200 || height != 200 || divisor == 0)
        return 0;
    // The central 100 x 100 window of each map, starting at (50, 50).
    const int pw = width / 2, ph = height / 2, x0 = width / 4, y0 = height / 4;
    Vec planes(2 * size_t(pw) * size_t(ph));
    const uint16_t *maps[2] = {a, b};
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                planes[size_t(p * pw * ph + y * pw + x)] = ((int32_t(maps[p][(y0 + y) * width + x0 + x]) + 16) >> 3) / divisor;
    int32_t v = 0;
    return ml_vgg6_linear(planes.data(), pw, ph, weights, &v) == ML_OK ? v : 0;
}

int MLfake_fingerprint_test_516_int16(const uint8_t *image, int width, int height, const ml_weight_table *weights)
{
    Vec in;
    if (!fakeFingerCrop(image, width, height, in))
        return 0;
    int32_t v = 0;
    return ml_inference_predict_DU516_int16(in.data(), 64, 56, weights, &v) == ML_OK ? v : 0;
}

int MLfake_fingerprint_test_516_int8(const uint8_t *image, int width, int height, const ml_scaled_weight_table *table)
{
    Vec in;
    int32_t v = 0;
    if (!fakeFingerCrop(image, width, height, in) || ml_inference_predict_DU516_int8(in.data(), 64, 56, table, &v) != ML_OK)
        v = 0;
    // The network value plus 5000, added as unsigned 32-bit values; a bad crop or failed run gives
    // 5000.
    return int32_t(uint32_t(v) + 5000u);
}

int MLfake_fingerprint_test_516_int16_2(const uint8_t *image, int width, int height,
                                        const ml_weight_table *weights)
{
    if (image == nullptr || width != 70 || height != 57)
        return 0;
    // Filtering works on a copy, so the caller's image is unchanged.
    std::vector<uint8_t> copy(image, image + size_t(width) * size_t(height));
    MLimage_median_filter_2x2(copy.data(), width, height);
    MLcontrast_stretching(copy.data(), width, height, 2);
    Vec in;
    // Rows 1..56 and columns 7..62 give the 56 x 56 input.
    for (int y = 1; y <= height - 1; ++y)
        for (int x = 7; x <= width - 8; ++x)
            in.push_back(copy[size_t(y * width + x)]);
    int32_t v = 0;
    return ml_inference_predict_DU516_int16_2(in.data(), 56, 56, weights, &v) == ML_OK ? v : 0;
}

// Takes each pixel with its up, left and up-left neighbours, read from an unfiltered copy so
// earlier results do not feed later ones; always returns 0.
int MLimage_median_filter_2x2(uint8_t *image, int width, int height)
{
    if (image == nullptr || width < 1 || height < 1)
        return 0;
    const std::vector<uint8_t> src(image, image + size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t v[4];
            int n = 0;
            if (y > 0 && x > 0)
                v[n++] = src[size_t((y - 1) * width + x - 1)];
            if (y > 0)
                v[n++] = src[size_t((y - 1) * width + x)];
            if (x > 0)
                v[n++] = src[size_t(y * width + x - 1)];
            v[n++] = src[size_t(y * width + x)];
            // E.g. 40, 10, 30, 20 sort to 10, 20, 30, 40 and give 30; the top-left pixel keeps its
            // value.
            std::sort(v, v + n);
            image[y * width + x] = n == 4 ? v[2] : v[n - 1];  // second largest; on an edge the larger
        }
    return 0;
}

void MLcontrast_stretching(uint8_t *image, int width, int height, int percent)
{
    if (image == nullptr || width < 1 || height < 1)
        return;
    const long n = long(width) * height;
    // c pixels, percent of the image rounded, are clipped from each tail: 3990 pixels at 2 give
    // (7980 + 50) / 100 = 80.
    const long c = (n * percent + 50) / 100;
    if (c <= 0) {
        // With nothing to clip, v becomes ((v + 1) * 255) / 257: 0 stays 0 and 255 becomes 254.
        for (long i = 0; i < n; ++i)
            image[i] = uint8_t(((image[i] + 1) * 255) / 257);
        return;
    }
    long hist[256] = {};
    for (long i = 0; i < n; ++i)
        ++hist[image[i]];
    int low = 0, high = 255;
    // low is the first level at which the count from the bottom reaches c; high is found likewise
    // from the top.
    for (long cum = 0; low < 256; ++low)
        if ((cum += hist[low]) >= c)
            break;
    for (long cum = 0; high >= 0; --high)
        if ((cum += hist[high]) >= c)
            break;
    // Levels between low and high stretch linearly, low to 0 and high to 255.
    for (long i = 0; i < n; ++i) {
        const int v = image[i];
        if (v > high)
            image[i] = 255;
        else if (v < low)
            image[i] = 0;
        else
            image[i] = high > low ? uint8_t(((v - low) * 255) / (high - low)) : uint8_t(v);  // flat: unchanged
    }
}

// Maps each level v to round(255 * pixels at or below v / n). E.g. pixels 0, 0, 100, 200: 0
// becomes 128, 100 becomes 191, 200 becomes 255.
void histogram_equalize(uint8_t *image, int width, int height)
{
    if (image == nullptr || width < 1 || height < 1)
        return;
    const long n = long(width) * height;
    long cum[256] = {};
    for (long i = 0; i < n; ++i)
        ++cum[image[i]];
    for (int v = 1; v < 256; ++v)
        cum[v] += cum[v - 1];
    for (long i = 0; i < n; ++i)
        image[i] = uint8_t((255 * cum[image[i]] + n / 2) / n);
}

// Copies the fixed version text with its terminator, 9 bytes, so buffer must hold 9; a null buffer
// writes nothing.
void get_ML_lib_version(char *buffer)
{
    if (buffer != nullptr)
        std::memcpy(buffer, "1.0.2.31", 9);
}

}
