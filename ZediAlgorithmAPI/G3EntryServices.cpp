#include "G3EntryServices.h"

#include <cstring>

#include "G3AlgoState.h"
#include "g3_base.h"
#include "g3_enroll_env.h"
#include "g3_extract.h"
#include "g3_learn.h"
#include "g3_match.h"
#include "g3_merge.h"

namespace zedi {

G3EntryServices defaultEntryServices()
{
	G3EntryServices s{};
	s.extract = g3_extract;
	s.environmentInit = g3_enroll_init;
	// The merged template is not part of what the environment releases.
	s.environmentFree = [](g3_enroll_environment *env) {
		if (env)
			g3_free_enroll_feature(env->result);
		g3_free_enroll_environment(env);
	};
	s.addFeature = g3_enroll_add_feature;
	s.enrollFinal = g3_enroll_final;
	s.matchEnroll = g3_match_enroll;
	s.learning = g3_learning;
	s.compareEnroll = g3_compare_enroll;
	return s;
}

G3EntryServices &entryServices()
{
	static G3EntryServices services = defaultEntryServices();
	return services;
}

uint8_t **copyImage(const uint8_t *pixels, int width, int height)
{
	uint8_t **image = G3AllocByteImage(width, height);
	if (image)
		std::memcpy(image[0], pixels, size_t(width) * size_t(height));
	return image;
}

int extractFromPixels(const uint8_t *pixels, int width, int height, g3_feature **out)
{
	*out = nullptr;
	uint8_t **work = copyImage(pixels, width, height);
	if (!work)
		return -1000;
	// The pipeline releases the image itself when the option asks it to.
	const bool pipelineFrees = g_opt->opt_free_source_image != 0;
	const int rc = entryServices().extract(work, width, height, out, g_opt);
	if (!pipelineFrees)
		G3FreeImage(work);
	if (rc != 0 || !*out) {
		g3_free_features(*out);
		*out = nullptr;
		return -1019;
	}
	return 0;
}

bool fingerAbsent(const g3_feature *feature, const g3_option *opt)
{
	// Without a coverage measure the figure stays at its full start value.
	return opt->opt_percentage_method > 0 && feature->percentage < kMinFingerCoverage;
}

} // namespace zedi
