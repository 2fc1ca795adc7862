/*
 * Maps device progress codes onto the framework's device status, operation result and notification
 * id, and gives the text for a notification id. Each callback gets its context through user. A
 * non-final status only sets the notification, while a final one goes through finalStatus. The
 * enrolment path also stores the new finger with kvbio_db_write and marks the context ended, so
 * kvbio_enroll_unreported_end does not report a second end.
 */
#include "kvbio_callbacks.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/rand.h>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/DeviceManager.h"
#include "devices/FingerDevice.h"
#include "devices/KvLog.h"
#include "kvbio_bios_finger.h"
#include "kvbio_database.h"

namespace {

constexpr uint64_t kNoticePauseMs = 1500;

// Status is cleared first, then the result is set, then the notification.
void finalStatus(bio_dev *dev, int result, int notify)
{
	bio_set_dev_status(dev, 0);
	bio_set_ops_abs_result(dev, result);
	bio_set_notify_abs_mid(dev, notify);
}

void pauseMs(uint64_t ms)
{
	cosapi::seam::clock().sleepUs(ms * 1000);
}

/* The shared final mapping of verification-like operations. */
int finalVerifyResult(int status, int base)
{
	// Offsets from base are OK 0, common error 1, cancel 3, timeout 4 and anything else 2; with
	// verify's base of 300, a timeout gives 304.
	switch (static_cast<COSRet>(status)) {
	case COS_OK:
		return base;
	case COS_DEV_FP_COMMON_ERROR:
		return base + 1;
	case COS_DEV_OP_CANCEL:
		return base + 3;
	case COS_DEV_TIMEOUT:
		return base + 4;
	default:
		return base + 2;
	}
}

/* The operation result of an enrolment that ended with a failure. */
int enrollFailureResult(COSRet status)
{
	switch (status) {
	case COS_DEV_OP_CANCEL:
		return OPS_ENROLL_STOP_BY_USER;
	case COS_DEV_TIMEOUT:
		return OPS_ENROLL_TIMEOUT;
	default:
		return OPS_ENROLL_ERROR;
	}
}

struct FixedText {
	int id;
	const char *text;
};

// Ids with fixed texts, searched by a linear scan before the code names and the guidance texts.
const FixedText kFixedTexts[] = {
	{ 1005, "成功" },
	{ 1006, "未知错误" },
	{ 1007, "参数错误" },
	{ 1008, "通信错误" },
	{ 1009, "权限错误" },
	{ 1010, "文件未找到" },
	{ 1011, "加载第三方库失败" },
	{ 1012, "初始化第三方库失败" },
	{ 1013, "缓冲区过小" },
	{ 1014, "内存不足" },
	{ 1015, "设备连接失败" },
	{ 1016, "互斥量错误" },
	{ 1017, "不支持的操作" },
	{ 1018, "指令无效" },
	{ 1019, "传入数据无效" },
	{ 1020, "设备返回数据无效" },
	{ 1021, "注册失败" },
	{ 1022, "设备枚举失败" },
	{ 1023, "设备名称过长" },
	{ 1024, "设备名称解析失败" },
	{ 1025, "设备类型无效" },
	{ 1026, "输入缓冲区不足" },
	{ 1027, "固件类型不支持" },
	{ 1028, "磁盘格式化失败" },
	{ 1029, "函数未实现" },
	{ 1030, "密码操作错误" },
	{ 1031, "操作超时" },
	{ 1033, "设备忙" },
	{ 1034, "函数无效" },
	{ 1035, "验证指纹失败" },
	{ 1043, "存储已满" },
	{ 1044, "传感器错误" },
	{ 1045, "存储错误" },
	{ 1046, "PIN码验证失败" },
	{ 1047, "操作取消" },
	{ 1048, "权限错误" },
	{ 1049, "PIN码已死锁" },
	{ 1050, "设备状态错误" },
	{ 1091, "正在打开设备" },
	{ 1094, "按压的指纹与已有的指纹模板重复" },
};

const char *const kCodeNames[] = {
	"BIO_DEV_RUN_COMMAND_FAIL", "BIO_DEV_AUTH_FAIL", "BIO_DEV_PIN_CONFIRM_FAIL",
	"BIO_DEV_CHECKDATA_FAIL", "BIO_DEV_DEV_OPERATING", "BIO_DEV_PIN_UNINIT",
	"BIO_DEV_ALREADY_AVAILABLE", "BIO_DEV_DATA_NOT_FOUND", "BIO_DATA_LEN_ERROR",
	"BIO_BASEAPI_INVALID", "BIO_DEV_TYPE_UNSUPPORT", "BIO_CMD_COMPOSER_INVALID",
	"BIO_DEV_STRUCT_INVALID", "BIO_DEV_P1P2_INVALID", "BIO_DEV_LE_INVALID", "BIO_SM_OBJ_ERROR",
	"BIO_APP_NOT_OPEN", "BIO_APP_EXISTS", "BIO_APP_REOPEN", "BIO_APP_NOT_FOUND",
	"BIO_SYM_KEY_NOT_FOUND", "BIO_APP_MUTLIOPEN_ERROR", "BIO_CONT_NOT_FOUND", "BIO_FILE_EXISTS",
	"BIO_CONT_KEYPAIR_NOT_FOUND", "BIO_CERT_NOT_FOUND", "BIO_DATA_WRITE_ERROR",
	"BIO_ASYM_VERIFY_ERROR", "BIO_SESSKEY_ALG_INVALID", "BIO_ASYM_ENC_ERROR",
	"BIO_ASYM_DEC_ERROR", "BIO_ASYM_SIG_ERROR", "BIO_HASH_ALG_INVALID", "BIO_NEED_MORE_DATA",
	"BIO_KEY_NOT_FOUND", "BIO_FILE_OFFSET_OVERFLOW", "BIO_KEYAGREE_DATA_GEN_ERROR",
	"BIO_KEYAGREE_ERROR", "BIO_CON_EXISTS", "BIO_FILE_SIZE_OVERFLOW",
};
// 40 names cover ids 1051 to 1090, so id - 1051 always indexes inside the array.
static_assert(sizeof(kCodeNames) / sizeof(kCodeNames[0]) == 1090 - 1051 + 1, "id names");

const char kPress[] = "请按压传感器";

/* Capture guidance: plain text and whether the enrolment form is random. */
const char *guidanceText(int id)
{
	// Capture guidance ids; nullptr marks an id that has no text at all.
	switch (id) {
	case 1032:
	case 1041:
	case 1092:
		return kPress;
	case 1036:
		return "按压过短，请稳定放置手指";
	case 1037:
	case 1093:
		return "图像不全，请按压传感器中心区域";
	case 1038:
		return "按压过短，请再次按压";
	case 1039:
		return "图像不佳，请清洁手指或传感器";
	case 1040:
	case 1042:
		return "图像重复过多，请平移手指以更换采集区域";
	default:
		return nullptr;
	}
}

const char *const kGoodTouch[] = {
	"很好，请继续放下和抬起手指",
	"很好，每次触摸时移动一下你的手指",
	"很好，请继续录入",
};

// One random byte modulo 3 picks a kGoodTouch entry, and if RAND_bytes fails the first entry is
// used.
unsigned pickGoodTouch()
{
	unsigned char byte = 0;
	if (RAND_bytes(&byte, 1) != 1)
		return 0;
	return byte % 3;
}

/* Each calling thread reads its own text. */
thread_local char t_text[512];

} /* namespace */

// Lookup order is fixed texts, then code names, then guidance, and only guidance is formatted.
// While enrolling, ids 1041 and 1092 swap their text for a random kGoodTouch line, and the
// percentage goes in front: progress 40 with id 1036 gives "40%", a newline and that id's text.
// The returned buffer holds until the same thread's next call.
const char *kvbio_notify_text(int id, bool enrolling, size_t progress)
{
	for (const FixedText &fixed : kFixedTexts)
		if (fixed.id == id)
			return fixed.text;
	if (id >= 1051 && id <= 1090)
		return kCodeNames[id - 1051];
	const char *guidance = guidanceText(id);
	if (!guidance)
		return nullptr;
	if (enrolling) {
		if (id == 1041 || id == 1092)
			guidance = kGoodTouch[pickGoodTouch()];
		snprintf(t_text, sizeof(t_text), "%zu%%\n%s", progress, guidance);
	} else {
		snprintf(t_text, sizeof(t_text), "%s", guidance);
	}
	return t_text;
}

const char *ops_get_notify_mid_mesg(bio_dev *dev)
{
	if (!dev)
		return nullptr;
	int id = bio_get_notify_mid(dev);
	/* A shared reference: the device may be dropped by another thread. */
	std::shared_ptr<FingerDevice> device;
	// The private pointer is used only if it is the manager's current device, and holding the
	// shared pointer keeps that device alive while its progress is read.
	if (dev->dev_priv) {
		std::shared_ptr<FingerDevice> current = DeviceManager::getInstance()->currentDevice();
		if (current.get() == dev->dev_priv)
			device = current;
	}
	bool enrolling = device && device->isOPEnroll();
	return kvbio_notify_text(id, enrolling, enrolling ? device->getEnrollProgress() : 0);
}

int kvbio_enroll_callback(int status, unsigned long progress, const _COSAPI_FPRecord *record,
			  void *user)
{
	KVLOG_ENTER();
	KVLOG("devStatus = 0x%x, progress = %zd, newRecord = 0x%x", static_cast<unsigned>(status),
	      static_cast<size_t>(progress), record ? 1u : 0u);
	auto *ctx = static_cast<KvEnrollContext *>(user);
	if (!ctx) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return static_cast<int>(COS_ARGUMENTBAD);
	}
	bio_dev *dev = ctx->dev;
	int ret = 0;
	bool final = true;
	// Capture statuses update the notification and keep the enrolment open; the next three keep it
	// open without changing the notification.
	switch (static_cast<COSRet>(status)) {
	case COS_DEV_WAITING:
	case COS_DEV_FP_NOT_FULL_FINGER:
	case COS_DEV_FP_NO_FINGER_FEATURE:
	case COS_DEV_FP_REDUNDANT:
	case COS_DEV_FP_GOOD_FINGER:
	case COS_DEV_FP_NOT_FULL_FINGER_ACCEPT:
	case COS_DEV_FP_SIMILAR:
		bio_set_notify_abs_mid(dev, static_cast<int>(KVBio_Util_GetNotifyIdFromCOSRet(status)));
		final = false;
		break;
	case COS_DEV_FP_NO_FINGER:
	case COS_DEV_FP_BAD_IMAGE:
	case COS_DEV_FP_WAIT_FINGEROFF:
		final = false;
		break;
	case COS_OK: {
		// Success is reported only after the database accepts the entry; otherwise 202 is reported
		// and the storage code is returned.
		COSRet stored = kvbio_db_write(dev, ctx->uid, ctx->index, ctx->name, record);
		if (stored == COS_OK) {
			ctx->stored = true;
			finalStatus(dev, OPS_ENROLL_SUCCESS, NOTIFY_ENROLL_SUCCESS);
		} else {
			/* Nothing refers to the new slot: free it again. */
			auto *device = static_cast<FingerDevice *>(dev->dev_priv);
			// The single new record goes to deleteFPList so that the device slot is not left
			// behind.
			if (device && record)
				device->deleteFPList(record, 1);
			finalStatus(dev, 202, 202);
			ret = static_cast<int>(stored);
		}
		break;
	}
	case COS_DEV_STORAGE_FULL:
		bio_set_notify_abs_mid(dev, 1043);
		// The storage-full and duplicate notices are held for 1.5 s before status and result
		// change. The notification is not set again, so it still reads 1043 or 1094 next to result
		// 202.
		pauseMs(kNoticePauseMs);
		bio_set_dev_status(dev, 0);
		bio_set_ops_abs_result(dev, 202);
		break;
	case KV_FINGER_ALREADY_ENROLLED:
		bio_set_notify_abs_mid(dev, 1094);
		pauseMs(kNoticePauseMs);
		bio_set_dev_status(dev, 0);
		bio_set_ops_abs_result(dev, 202);
		break;
	default: {
		int result = enrollFailureResult(static_cast<COSRet>(status));
		finalStatus(dev, result, result);
		break;
	}
	}
	// Every branch not marked non-final sets ended, failures included.
	if (final)
		ctx->ended = true;
	KVLOG_LEAVE(ret);
	return ret;
}

void kvbio_enroll_unreported_end(KvEnrollContext *ctx, int status)
{
	KVLOG_ENTER();
	KVLOG("devStatus = 0x%x", static_cast<unsigned>(status));
	// Reports only if no final result was given yet, so a call after the callback's own end
	// changes nothing.
	if (ctx && ctx->dev && !ctx->ended) {
		int result = enrollFailureResult(static_cast<COSRet>(status));
		finalStatus(ctx->dev, result, result);
		ctx->ended = true;
	}
	KVLOG_LEAVE(0);
}

// Used by the verify callback; ctx is not checked here because the caller checks user. With
// commNotice, a communication failure shows notification 1008 while the result stays base + 2.
static int verifyLike(int status, unsigned char final, void *user, int base, bool commNotice)
{
	auto *ctx = static_cast<KvVerifyContext *>(user);
	bio_dev *dev = ctx->dev;
	if (!final) {
		bio_set_notify_abs_mid(dev, static_cast<int>(KVBio_Util_GetNotifyIdFromCOSRet(status)));
		return 0;
	}
	int result = finalVerifyResult(status, base);
	int notify = result;
	if (commNotice && static_cast<COSRet>(status) == COS_COMMUNICATE_FAIL)
		notify = 1008;
	finalStatus(dev, result, notify);
	return 0;
}

int kvbio_verify_callback(int status, unsigned char final, const _COSAPI_VerifyFPResult *results,
			  unsigned long count, void *user)
{
	(void)results;
	(void)count;
	KVLOG_ENTER();
	KVLOG("devStatus = 0x%x, finalStatus = %d", static_cast<unsigned>(status), final);
	if (!user) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return static_cast<int>(COS_ARGUMENTBAD);
	}
	int ret = verifyLike(status, final, user, 300, true);
	KVLOG_LEAVE(ret);
	return ret;
}

int kvbio_identify_callback(int status, unsigned char final,
			    const _COSAPI_VerifyFPResult *results, unsigned long count, void *user)
{
	KVLOG_ENTER();
	KVLOG("devStatus = 0x%x, finalStatus = %d", static_cast<unsigned>(status), final);
	auto *ctx = static_cast<KvIdentifyContext *>(user);
	if (!ctx) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return static_cast<int>(COS_ARGUMENTBAD);
	}
	if (!final) {
		bio_set_notify_abs_mid(ctx->dev,
				       static_cast<int>(KVBio_Util_GetNotifyIdFromCOSRet(status)));
		KVLOG_LEAVE(0);
		return 0;
	}
	// In firmware-finger mode the match is taken as the requested user's without looking at
	// results. Otherwise, and also when the settings cannot be read, results are matched against
	// the user's database entries and the first kept entry's uid is taken. matchedUid is left
	// untouched on a non-zero status or a failed match.
	DriverSettings settings;
	if (status == 0 && DeviceManager::getInstance()->support().settings(settings) == COS_OK &&
	    settings.biosFingerMode) {
		/* The firmware's finger is the requested user's own. */
		ctx->matchedUid = ctx->uid;
	} else if (status == 0) {
		feature_info *list = nullptr;
		if (kvbio_db_read_infolist_from_verify_result(ctx->dev, ctx->uid, ctx->first,
							      ctx->last, results, count,
							      &list) == COS_OK &&
		    list)
			ctx->matchedUid = list->uid;
		if (list)
			bio_sto_free_feature_info_list(list);
	}
	int result = finalVerifyResult(status, 400);
	finalStatus(ctx->dev, result, result);
	KVLOG_LEAVE(0);
	return 0;
}

int kvbio_search_callback(int status, unsigned char final, const _COSAPI_VerifyFPResult *results,
			  unsigned long count, void *user)
{
	KVLOG_ENTER();
	KVLOG("devStatus = 0x%x, finalStatus = %d", static_cast<unsigned>(status), final);
	auto *ctx = static_cast<KvSearchContext *>(user);
	if (!ctx) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return static_cast<int>(COS_ARGUMENTBAD);
	}
	if (!final) {
		bio_set_notify_abs_mid(ctx->dev,
				       static_cast<int>(KVBio_Util_GetNotifyIdFromCOSRet(status)));
		KVLOG_LEAVE(0);
		return 0;
	}
	int ret = 0;
	int result;
	if (status == 0) {
		DriverSettings settings;
		// A successful device status still gives 602 when the settings cannot be read or the list
		// cannot be built, and that code is returned. ctx->list then belongs to the caller.
		COSRet built = DeviceManager::getInstance()->support().settings(settings);
		if (built == COS_OK && settings.biosFingerMode)
			built = kvbio_bios_verify_results_2_infolist(ctx->dev, ctx->uid, results,
								     count, &ctx->list);
		else if (built == COS_OK)
			built = kvbio_db_read_infolist_from_verify_result(
				ctx->dev, ctx->uid, ctx->first, ctx->last, results, count,
				&ctx->list);
		result = built == COS_OK ? 600 : 602;
		ret = static_cast<int>(built);
	} else {
		result = finalVerifyResult(status, 600);
	}
	finalStatus(ctx->dev, result, result);
	KVLOG_LEAVE(ret);
	return ret;
}
