// Byte form of a whole enrolment environment, filled by enrolling generated
// impressions: it reads back into the same bytes, and damaged or truncated
// bytes are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FingerprintGenerator.h"
#include "MatchFixture.h"
#include "base/G3Image.h"
#include "base/KSAlloc.h"
#include "g3_enroll_env.h"
#include "g3_merge.h"
#include "g3_persist.h"

namespace {

// Frees the result template before the environment that holds it, and does nothing for null.
struct EnvDeleter {
	void operator()(g3_enroll_environment *env) const
	{
		if (!env)
			return;
		g3_free_enroll_feature(env->result);
		g3_free_enroll_environment(env);
	}
};
using Env = std::unique_ptr<g3_enroll_environment, EnvDeleter>;

std::vector<uint8_t> pack(const g3_enroll_environment *env, const g3_option *opt)
{
	uint8_t *bytes = nullptr;
	int length = 0;
	EXPECT_EQ(g3_compress_enroll_environment(env, &bytes, &length, opt), 0);
	// A null buffer yields an empty vector, so there is no pointer arithmetic on null.
	std::vector<uint8_t> out(bytes, bytes + (bytes ? length : 0));
	KSFree(bytes);
	return out;
}

// Enrols impressions 0 to images - 1 of finger 4 (seed 0xe4). They are placed within 8 pixels and
// 6 degrees, and g3_enroll_result runs only when merged is set.
Env enrolled(const g3_option *opt, int images, bool merged)
{
	Env env(g3_enroll_init(opt));
	kvfpgen::FingerprintGenerator gen(0xe4, opt->opt_sensor_type);
	for (int i = 0; i < images; ++i) {
		const kvfpgen::Impression im = gen.impression(4, uint32_t(i), 8.0, 6.0);
		uint8_t **image = G3AllocByteImage(im.width, im.height);
		// All pixels are copied through the first row pointer as one block.
		std::memcpy(image[0], im.pixels.data(), im.pixels.size());
		int out = 0;
		EXPECT_GE(g3_enroll_add_image(image, im.width, im.height, env.get(), &out, opt), 0);
		// The image is freed here only when opt_free_source_image is clear.
		if (!opt->opt_free_source_image)
			G3FreeImage(image);
	}
	if (merged)
		g3_enroll_result(env.get(), opt);
	return env;
}

int present(g3_feature *const *slots, int n)
{
	int count = 0;
	// A null slot array counts as zero samples.
	for (int i = 0; slots && i < n; ++i)
		count += slots[i] != nullptr;
	return count;
}

// Sensor type 19 keeps its first samples apart and cross-tests them, so
// every section of the environment is filled before the merge takes the
// samples into the template.
TEST(EnvironmentBytes, ReadsBackIntoTheSameBytes)
{
	auto opt = g3test::optionFor(19);
	for (bool merged : { false, true }) {
		Env env = enrolled(opt.get(), 5, merged);
		ASSERT_GT(env->sample_count, 1);
		const int samples = present(env->samples, env->capacity);
		// More than one sample stays apart exactly when no merge has run.
		EXPECT_EQ(samples > 1, !merged);
		const std::vector<uint8_t> bytes = pack(env.get(), opt.get());
		// More than 44 bytes keeps bytes 42 and 43, read below, in range.
		ASSERT_GT(bytes.size(), 44u);
		EXPECT_EQ(bytes[0], 'R');
		// The head's int32 fields from byte 5, little-endian; the sections
		// from byte 42, the first the merge levels, one byte per slot.
		auto le32 = [&](size_t at) {
			// The top byte is widened to uint32 before the 24-bit shift so it never shifts into an
			// int's sign bit.
			return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
		};
		EXPECT_EQ(le32(5), env->sample_count);
		EXPECT_EQ(le32(9), int32_t(env->image_width));
		EXPECT_EQ(le32(13), int32_t(env->image_height));
		EXPECT_EQ(le32(17), env->capacity);
		EXPECT_EQ(le32(21), env->template_area);
		EXPECT_EQ(le32(29), env->image_count);
		EXPECT_EQ(bytes[42] | bytes[43] << 8, env->capacity);

		g3_enroll_environment *raw = nullptr;
		// The reader returns 0 on success and allocates the environment into raw.
		ASSERT_EQ(g3_decompress_enroll_environment(&raw, bytes.data(), bytes.size(), opt.get()), 0);
		Env back(raw);
		EXPECT_EQ(back->sample_count, env->sample_count);
		EXPECT_EQ(back->capacity, env->capacity);
		EXPECT_EQ(back->image_count, env->image_count);
		EXPECT_EQ(present(back->samples, back->capacity), samples);
		EXPECT_EQ(back->result != nullptr, merged);
		if (!merged) {
			int details = 0;
			// The cross details form a capacity by capacity matrix; at least one cell is filled
			// before the merge.
			for (int r = 0; r < back->capacity; ++r)
				for (int c = 0; c < back->capacity; ++c)
					details += back->cross_details[r][c] != nullptr;
			EXPECT_GT(details, 0);
		}
		// Packing the read-back environment must give the original bytes exactly.
		EXPECT_EQ(pack(back.get(), opt.get()), bytes) << merged;
	}
}

TEST(EnvironmentBytes, DamagedBytesAreRefused)
{
	auto opt = g3test::optionFor(19);
	Env env = enrolled(opt.get(), 3, false);
	const std::vector<uint8_t> bytes = pack(env.get(), opt.get());
	ASSERT_FALSE(bytes.empty());
	g3_enroll_environment *raw = nullptr;
	auto wrongTag = bytes;
	// The leading tag must be 'R'.
	wrongTag[0] = 'E';
	EXPECT_EQ(g3_decompress_enroll_environment(&raw, wrongTag.data(), wrongTag.size(), opt.get()), -1001);
	auto hugeCapacity = bytes;
	// These bytes overwrite the capacity field at offset 17, and the reader must refuse them.
	hugeCapacity[17] = 0x01;
	hugeCapacity[18] = 0x01; // capacity 65536 + ...
	EXPECT_EQ(g3_decompress_enroll_environment(&raw, hugeCapacity.data(), hugeCapacity.size(), opt.get()), -1001);
	// The step 1 + cut / 8 tries every cut up to 8 and then spreads out: 8, 10, 12, and so on.
	for (size_t cut = 1; cut < bytes.size(); cut += 1 + cut / 8) {
		std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
		EXPECT_LT(g3_decompress_enroll_environment(&raw, part.data(), part.size(), opt.get()), 0) << cut;
		// Each refused read must leave raw null.
		EXPECT_EQ(raw, nullptr);
	}
}

} // namespace
