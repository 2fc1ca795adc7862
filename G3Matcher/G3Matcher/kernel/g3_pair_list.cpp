/*
 * Owns the three parallel arrays of a pair record (distances, reference keypoints, probe
 * keypoints) together with the capacity set by allocate. append fills the arrays in order until
 * that capacity is reached. compact drops rejected pairs, and handOver moves the arrays into a
 * caller's record, leaving the list empty so that its destructor frees nothing. A rejected pair is
 * marked by the G3_PAIR_REJECTED bit inside its distance, and G3_PAIR_DISTANCE_MASK strips that
 * bit whenever a pair is kept.
 */
#include "g3_pair_list.h"

#include "g3_base.h"
#include "g3_pair.h"

namespace g3pair {

void *allocZero(size_t count, size_t size)
{
	// At least one byte, so that an empty list still has its arrays.
	return KSCAlloc(count ? count : 1, size);
}

PairList::~PairList()
{
	release();
}

int PairList::allocate(int n)
{
	// Any earlier arrays are freed first, so allocate can be called again on the same list.
	release();
	if (n < 0)
		return -1000;
	d.distances = static_cast<int32_t *>(allocZero(size_t(n), sizeof(int32_t)));
	d.reference_points = static_cast<g3_keypoint **>(allocZero(size_t(n), sizeof(g3_keypoint *)));
	d.probe_points = static_cast<g3_keypoint **>(allocZero(size_t(n), sizeof(g3_keypoint *)));
	// If only some arrays were obtained, release frees those and leaves count and capacity at
	// zero.
	if (!d.distances || !d.reference_points || !d.probe_points) {
		release();
		return -1000;
	}
	capacity = n;
	return 0;
}

void PairList::release()
{
	g3_free_match_detail(&d);
	// Zeroing the record resets count, so the next append writes at index 0.
	d = g3_match_detail{};
	capacity = 0;
}

bool PairList::append(g3_keypoint *reference, g3_keypoint *probe, int distance)
{
	// When the list is full the pair is dropped and false is returned; callers that ignore the
	// result simply lose that pair.
	if (d.count >= capacity)
		return false;
	d.reference_points[d.count] = reference;
	d.probe_points[d.count] = probe;
	d.distances[d.count] = distance;
	++d.count;
	return true;
}

int PairList::findProbe(const g3_keypoint *probe) const
{
	for (int i = 0; i < d.count; ++i)
		if (d.probe_points[i] == probe)
			return i;
	return -1;
}

void PairList::compact()
{
	int kept = 0;
	for (int i = 0; i < d.count; ++i) {
		// A pair whose probe pointer was set to null, as candidatePairs does for a voided
		// ambiguous pair, is dropped here as well.
		if ((d.distances[i] & G3_PAIR_REJECTED) || !d.probe_points[i] || !d.reference_points[i])
			continue;
		d.distances[kept] = d.distances[i] & G3_PAIR_DISTANCE_MASK;
		d.reference_points[kept] = d.reference_points[i];
		d.probe_points[kept] = d.probe_points[i];
		++kept;
	}
	d.count = kept;
}

int PairList::unmarked() const
{
	int n = 0;
	for (int i = 0; i < d.count; ++i)
		n += !(d.distances[i] & G3_PAIR_REJECTED);
	return n;
}

void PairList::handOver(g3_match_detail *out)
{
	*out = d;
	d = g3_match_detail{};
	capacity = 0;
}

} // namespace g3pair
