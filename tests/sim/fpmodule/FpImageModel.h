/* The image side of a module that leaves matching to the host, for tests:
 * capture start (0x20), image fetch (0x21), abort (0xF2), calibration
 * (0x40), sensor images (0x43..0x45, 0x22) and the three sensor parameters
 * (0x46/0x47). Each fetch takes the next presented frame: an image, the
 * waiting status, "no finger" or "bad image"; with none left the module is
 * waiting. It sits in front of an FpDeviceModel as the simulator's handler;
 * scripted replies of the simulator still come first (silence, bad CRC,
 * dropped connection).
 *
 *   FpImageModel images(sim, &device);
 *   images.present({ Frame::waiting(), Frame::image(pixels) });
 *
 * The images themselves come from FpImageSource (generated fingers). */
#ifndef TESTS_SIM_FPMODULE_FPIMAGEMODEL_H
#define TESTS_SIM_FPMODULE_FPIMAGEMODEL_H

#include <deque>
#include <mutex>
#include <vector>

#include "sim/fpmodule/FpModuleSim.h"

namespace cosapi {
namespace sim {

class FpDeviceModel;

struct Frame {
	enum class Kind { Image, Waiting, NoFinger, BadImage };
	Kind kind = Kind::Waiting;
	Bytes pixels;

	static Frame image(Bytes pixels) { return Frame{ Kind::Image, std::move(pixels) }; }
	static Frame waiting() { return Frame{ Kind::Waiting, {} }; }
	static Frame noFinger() { return Frame{ Kind::NoFinger, {} }; }
	static Frame badImage() { return Frame{ Kind::BadImage, {} }; }
};

class FpImageModel
{
public:
	static constexpr uint8_t kOk = 0x00;
	static constexpr uint8_t kWaiting = 0xD0;
	static constexpr uint8_t kNoFinger = 0xD4;
	static constexpr uint8_t kBadImage = 0xE6;
	static constexpr uint8_t kRefused = 0xFC;

	FpImageModel(FpModuleSim &sim, FpDeviceModel *device);
	~FpImageModel();

	void present(const std::vector<Frame> &frames);
	size_t framesLeft() const;
	void discardFrames();
	/* The image of the sensor-image commands (kinds 0, 1, 2 and 4). */
	void setSensorImage(const Bytes &image);

	size_t starts() const;
	size_t aborts() const;
	size_t calibrations() const;
	Bytes sensorParams() const;

	FpReply answer(const FpRequest &request);

private:
	FpModuleSim &sim_;
	FpDeviceModel *device_;
	mutable std::mutex mutex_;
	std::deque<Frame> frames_;
	Bytes sensorImage_;
	Bytes params_ = Bytes(16, 0);
	size_t starts_ = 0;
	size_t aborts_ = 0;
	size_t calibrations_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
