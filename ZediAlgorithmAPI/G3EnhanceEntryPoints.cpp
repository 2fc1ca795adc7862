/*
 * Image-enhancement and quality-reference entry points working over the shared options and sensor
 * type. Two converters run a weight table chosen by the kind of conversion and the sensor type.
 * Super resolution is a bracket: init swaps the extract size and resampling options for fixed
 * ones, the conversion reads the source at the saved original size, and uninit puts everything
 * back. The quality path extracts features from generated reference impressions into the global
 * g_qfeat slots, either a batch at a time in g3api_match_mlq or all at once in mlq_rundb_init. A
 * probe's features are then scored against each reference extracted so far.
 */
#include <cstring>

#include "G3AlgoState.h"
#include "G3AlgoTrace.h"
#include "G3ExtraEntryPoints.h"
#include "G3ExtraState.h"
#include "G3ImageNetTables.h"
#include "G3PixelExtract.h"
#include "g3_extract.h"
#include "g3_fixed.h"
#include "g3_img_normalize.h"
#include "g3_pair.h"
#include "models/DetectionModels.h"

namespace {

// Only this sensor type may use super resolution. Its scale value 1330 is also what the enrolment
// duplicate check reads as super resolution being active.
constexpr int kSuperResolutionType = 23;
constexpr int kSuperResolutionScale = 1330;
constexpr int kSuperResolutionBoundary = 3;
// References are extracted lazily: five per match call until 25 exist, then all the rest at once.
constexpr int kFirstBatch = 5;
constexpr int kBatchBelow = 25;
constexpr size_t kReferenceBytes = size_t(G3_MLQ_WIDTH) * G3_MLQ_HEIGHT;

// Reference impressions: curved ridges around a centre that moves with the
// index (mostly outside the window), at periods of 6 to 9 pixels. Made once,
// integer arithmetic only, so every build holds the same bytes.
class ReferenceImages {
public:
	ReferenceImages()
	{
		for (int i = 0; i < G3_MLQ_REFERENCES; ++i)
			draw(i, pixels_ + size_t(i) * kReferenceBytes);
	}
	const uint8_t *image(int i) const { return pixels_ + size_t(i) * kReferenceBytes; }

private:
	// Bitwise integer square root: it settles one result bit per step, from bit 30 down, and
	// returns the floor of the root; e.g. 25600 gives 160.
	static uint32_t isqrt(uint32_t v)
	{
		uint32_t r = 0;
		for (uint32_t bit = 1u << 30; bit; bit >>= 2)
			if (v >= r + bit) {
				v -= r + bit;
				r = (r >> 1) + bit;
			} else {
				r >>= 1;
			}
		return r;
	}
	// Multiplying by 256 under the root gives 16 times the distance, and period16 is the ridge
	// period in sixteenths of a pixel. E.g. distance 10 with period16 96 (6 pixels): r16 = 160,
	// 160*360/96 = 600, and 600 mod 360 = 240 degrees.
	static int ringDegrees(int x, int y, int cx, int cy, int period16)
	{
		const int dx = x - cx, dy = y - cy;
		const uint32_t r16 = isqrt(uint32_t(dx * dx + dy * dy) * 256u);
		return int((r16 * 360u / uint32_t(period16)) % 360u);
	}
	// Two families of curved ridges whose interference splits and ends
	// ridges, plus short breaks at seeded places.
	static void draw(int i, uint8_t *out)
	{
		// For i = 0 the centres are (-76, -50) and (184, 71). period16 runs from 96 up to 176, and
		// the second family is always 24 sixteenths wider.
		const int cx = (i * 47) % 260 - 76, cy = (i * 29) % 120 - 50;
		const int ex = 108 - cx + (i * 13) % 40, ey = 21 - cy + (i * 7) % 30;
		const int period16 = 16 * (6 + i % 4) + 8 * (i % 3);
		for (int y = 0; y < G3_MLQ_HEIGHT; ++y)
			for (int x = 0; x < G3_MLQ_WIDTH; ++x) {
				const int a = ringDegrees(x, y, cx, cy, period16);
				const int b = ringDegrees(x, y, ex, ey, period16 + 24);
				out[y * G3_MLQ_WIDTH + x] = uint8_t(128 + (55 * SIN_2E16[a] + 55 * SIN_2E16[b]) / 65536);
			}
		// A seeded LCG picks 24 two-by-two blocks and inverts them. Taking x and y modulo width-2
		// and height-2 keeps every block inside the image; two blocks on the same place invert
		// back.
		uint32_t s = 2654435761u * uint32_t(i + 1);
		for (int k = 0; k < 24; ++k) {
			s = s * 1664525u + 1013904223u;
			const int x = int((s >> 8) % uint32_t(G3_MLQ_WIDTH - 2)), y = int((s >> 20) % uint32_t(G3_MLQ_HEIGHT - 2));
			for (int yy = y; yy < y + 2; ++yy)
				for (int xx = x; xx < x + 2; ++xx)
					out[yy * G3_MLQ_WIDTH + xx] = uint8_t(255 - out[yy * G3_MLQ_WIDTH + xx]);
		}
	}
	uint8_t pixels_[G3_MLQ_REFERENCES * kReferenceBytes];
};

const ReferenceImages &references()
{
	// Built on first use and kept for the life of the process, so every later call returns the
	// same pixels.
	static const ReferenceImages r;
	return r;
}

int extractReference(int i, g3_feature **out)
{
	return g3_extract_pixels(references().image(i), G3_MLQ_WIDTH, G3_MLQ_HEIGHT, out, g_opt);
}

// Nulls g_qfeat afterwards, so matching refuses to run until a new slot array exists.
void freeReferences(int count)
{
	if (!g_qfeat)
		return;
	for (int i = 0; i < count && i < G3_MLQ_REFERENCES; ++i)
		g3_free_features(g_qfeat[i]);
	KSFree(g_qfeat);
	g_qfeat = nullptr;
}

int convert(const uint8_t *src, uint8_t *dst, int width, int height, const ml_weight_table *table)
{
	if (!src || !dst || width <= 0 || height <= 0)
		return G3_ERR_NULL_ARGUMENT;
	// Any nonzero network result is reported as G3_ERR_GENERAL.
	return IMLgenerate_WettoNormal(src, dst, width, height, table) == 0 ? 0 : G3_ERR_GENERAL;
}

} // namespace

extern "C" {

const uint8_t *mlq_reference_image(int index)
{
	if (index < 0 || index >= G3_MLQ_REFERENCES)
		return nullptr;
	return references().image(index);
}

int g3api_wet_to_normal(const uint8_t *src, uint8_t *dst, int width, int height)
{
	G3_TRACE("996101==>%d %d", width, height);
	G3_TRACE("996102==>%d", g_g3_sensor_type);
	const int rc = convert(src, dst, width, height, g3_image_net_table(G3_WET_TO_NORMAL, g_g3_sensor_type));
	if (rc == 0)
		G3_TRACE("9961FF==>");
	return rc;
}

int g3api_heavy_to_light(const uint8_t *src, uint8_t *dst, int width, int height)
{
	G3_TRACE("997101==>%d %d", width, height);
	G3_TRACE("997102==>%d", g_g3_sensor_type);
	// Type 23 is only traced; the conversion still runs with whatever table the lookup gives.
	if (g_g3_sensor_type == kSuperResolutionType)
		G3_TRACE("997103==>616_h2l_not_train");
	const int rc = convert(src, dst, width, height, g3_image_net_table(G3_HEAVY_TO_LIGHT, g_g3_sensor_type));
	if (rc == 0)
		G3_TRACE("9971ff==>");
	return rc;
}

void g3api_wet_to_normal_init(void)
{
	G3_TRACE("996801==>");
	// Only the option flag changes; the enrolment duplicate check reads it.
	if (g_opt)
		g_opt->opt_wet_to_normal_active = 1;
	G3_TRACE("9968FF==>");
}

void g3api_wet_to_normal_uninit(void)
{
	G3_TRACE("996901==>");
	if (g_opt)
		g_opt->opt_wet_to_normal_active = 0;
	G3_TRACE("9969FF==>");
}

// Pair each init with one uninit before the next. The saved option fields and reserved_width and
// reserved_height hold one level only, and g3api_super_resolution reads the source at that
// reserved size.
int g3api_super_resolution_init(_extract_info *info)
{
	G3_TRACE("996501==>");
	if (!info)
		return G3_ERR_NULL_ARGUMENT;
	if (!g_opt)
		return G3_ERR_STATE;
	info->reserved_width = info->width;
	info->reserved_height = info->height;
	info->width = G3_SR_WIDTH;
	info->height = G3_SR_HEIGHT;
	g_opt->opt_saved_resample_scale = g_opt->opt_resample_scale;
	g_opt->opt_resample_scale = kSuperResolutionScale;
	g_opt->opt_saved_boundary_code = g_opt->opt_boundary_code;
	g_opt->opt_boundary_code = 0;
	G3_TRACE("996502==>%d %d %d %d", info->width, info->height, g_opt->opt_resample_scale, g_opt->opt_boundary_code);
	G3_TRACE("9965FF==>");
	return 0;
}

int g3api_super_resolution_uninit(_extract_info *info)
{
	G3_TRACE("996601==>");
	if (!info)
		return G3_ERR_NULL_ARGUMENT;
	if (!g_opt)
		return G3_ERR_STATE;
	info->width = info->reserved_width;
	info->height = info->reserved_height;
	g_opt->opt_resample_scale = g_opt->opt_saved_resample_scale;
	g_opt->opt_boundary_code = g_opt->opt_saved_boundary_code;
	G3_TRACE("9966FF==>");
	return 0;
}

int g3api_super_resolution(const uint8_t *src, uint8_t *dst, _extract_info *info)
{
	G3_TRACE("996701==>");
	if (!src || !dst || !info)
		return G3_ERR_NULL_ARGUMENT;
	G3_TRACE("996702==>%d", g_g3_sensor_type);
	if (g_g3_sensor_type != kSuperResolutionType)
		return G3_ERR_NOT_AVAILABLE;
	// The source is read at the original size saved by init; dst receives the result at
	// G3_SR_WIDTH by G3_SR_HEIGHT.
	int w = info->reserved_width, h = info->reserved_height;
	if (w <= 0 || h <= 0)
		return G3_ERR_GENERAL;
	uint8_t **image = G3AllocByteImage(w, h);
	if (!image)
		return G3_ERR_GENERAL;
	std::memcpy(image[0], src, size_t(w) * size_t(h));
	G3_TRACE("996703==>");
	// Boundary extension grows w and h in place. Each intermediate image is freed as soon as the
	// next stage exists, whether or not that stage succeeded.
	uint8_t **extended = dl_predict_boundary_extend(image, &w, &h, kSuperResolutionBoundary);
	G3FreeImage(image);
	if (!extended)
		return G3_ERR_GENERAL;
	G3_TRACE("996704==>");
	uint8_t **resampled = resample_image(extended[0], w, h, G3_SR_WIDTH, G3_SR_HEIGHT);
	G3FreeImage(extended);
	if (!resampled)
		return G3_ERR_GENERAL;
	G3_TRACE("996705==>");
	const int rc = IMLgenerate_SuperResolution(resampled[0], dst, G3_SR_WIDTH, G3_SR_HEIGHT,
						   &Mar22_srz_e200_SRZ_table);
	G3FreeImage(resampled);
	if (rc != 0)
		return G3_ERR_GENERAL;
	G3_TRACE("9967FF==>");
	return 0;
}

mlq_result *g3api_mlq_init(void)
{
	G3_TRACE("996201==>");
	mlq_result *r = static_cast<mlq_result *>(KSAlloc(sizeof(mlq_result)));
	if (!r) {
		G3_FAIL("996202==>Fail");
		return nullptr;
	}
	// References from an earlier session are released before the new, empty slot array replaces
	// them.
	freeReferences(G3_MLQ_REFERENCES);
	g_qfeat = static_cast<g3_feature **>(KSCAlloc(G3_MLQ_REFERENCES, sizeof(g3_feature *)));
	if (!g_qfeat) {
		G3_FAIL("996203==>Fail");
		KSFree(r);
		return nullptr;
	}
	// A score of -1 marks a reference not yet compared; scores beyond ref_count keep it.
	for (int32_t &s : r->scores)
		s = -1;
	G3_TRACE("9962FF==>");
	return r;
}

int g3api_match_mlq(mlq_result *result, const uint8_t *probe, int width, int height)
{
	G3_TRACE("996301==>");
	if (!result || !probe || !g_qfeat)
		return G3_ERR_NULL_ARGUMENT;
	if (width != G3_MLQ_WIDTH || height != G3_MLQ_HEIGHT)
		return G3_ERR_LENGTH;
	if (!g_opt)
		return G3_ERR_STATE;
	g3_feature *features = nullptr;
	int rc = g3_extract_pixels(probe, width, height, &features, g_opt);
	if (rc != 0) {
		G3_FAIL("996302==>Extract Fail %d", rc);
		return rc;
	}
	G3_TRACE("996303==>");
	// E.g. ref_count 0 gives a batch of 5, and from 25 on the batch is everything left. The loop
	// also stops at G3_MLQ_REFERENCES.
	const int batch = result->ref_count < kBatchBelow ? kFirstBatch : G3_MLQ_REFERENCES - result->ref_count;
	for (int done = 0; done < batch && result->ref_count < G3_MLQ_REFERENCES; ++done) {
		rc = extractReference(result->ref_count, &g_qfeat[result->ref_count]);
		if (rc != 0) {
			G3_FAIL("996305==>Extract Fail %d", rc);
			g3_free_features(features);
			return rc;
		}
		++result->ref_count;
	}
	G3_TRACE("996306==>%d", result->ref_count);
	// Only references extracted so far are scored, each against its own clone of the probe
	// features. The matcher's return code is not checked, so the stored score and alignment are
	// whatever it left.
	for (int j = 0; j < result->ref_count; ++j) {
		g3_feature *copy = g3_clone_features(features);
		if (!copy) {
			G3_FAIL("996307==>Fail");
			g3_free_features(features);
			return G3_ERR_MEMORY;
		}
		g3_match_detail detail{};
		int32_t score = 0;
		g3_match(g_qfeat[j], copy, g_opt, &detail, &score);
		result->scores[j] = score;
		result->shift_x[j] = detail.shift_x;
		result->shift_y[j] = detail.shift_y;
		result->rotation[j] = detail.rotation;
		g3_free_match_detail(&detail);
		g3_free_features(copy);
	}
	g3_free_features(features);
	G3_TRACE("9963FF==>");
	return 0;
}

int g3api_mlq_uninit(mlq_result *result)
{
	G3_TRACE("996401==>");
	if (!result)
		return G3_ERR_NULL_ARGUMENT;
	G3_TRACE("996402==>%d", result->ref_count);
	// Frees only the ref_count slots that were filled.
	freeReferences(result->ref_count);
	KSFree(result);
	G3_TRACE("9964FF==>");
	return 0;
}

// Extracts every reference up front; any failure releases all slots and returns the extraction
// error.
int mlq_rundb_init(void)
{
	if (!g_opt)
		return G3_ERR_STATE;
	freeReferences(G3_MLQ_REFERENCES);
	g_qfeat = static_cast<g3_feature **>(KSCAlloc(G3_MLQ_REFERENCES, sizeof(g3_feature *)));
	if (!g_qfeat)
		return G3_ERR_MEMORY;
	for (int i = 0; i < G3_MLQ_REFERENCES; ++i) {
		const int rc = extractReference(i, &g_qfeat[i]);
		if (rc != 0) {
			freeReferences(G3_MLQ_REFERENCES);
			return rc;
		}
	}
	return 0;
}

void mlq_rundb_uninit(void)
{
	freeReferences(G3_MLQ_REFERENCES);
}

} // extern "C"
