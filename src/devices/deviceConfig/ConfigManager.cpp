/*
 * Keeps one parsed DevConfigAll per process behind a recursive mutex. getCurConfig and
 * withCurConfig load it lazily through loadLocked, which calls readWhole and then parseJson;
 * loadConfig reloads it, and appendOpLog changes it only in memory. storeConfig turns the tree
 * back into text with getJSON and saves it through writeFile's durable write. readFile and
 * writeFile work on the raw text. The mutex is recursive, so withCurConfig can call getCurConfig
 * and its callback can call back into the manager.
 */
#include "devices/deviceConfig/ConfigManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"

const char ConfigManager::kConfigPath[] =
	"/usr/lib/biometric-authentication/drivers/tq38wn//com.korvenith.tq38wn.json";

namespace {

// Closes the descriptor on every return path of readWhole; a negative fd is left alone.
struct ClosedAtEnd {
	int fd;
	~ClosedAtEnd()
	{
		if (fd >= 0)
			::close(fd);
	}
};

/* The configuration in a log line: its start, where the settings are; a
 * line per load and store must not copy a whole large file into the log. */
std::string logExcerpt(const std::string &text)
{
	constexpr size_t kLogged = 4096;
	if (text.size() <= kLogged)
		return text;
	// For example, a 10000-byte text is logged as its first 4096 characters followed by "...
	// (10000 bytes)".
	return text.substr(0, kLogged) + "... (" + std::to_string(text.size()) + " bytes)";
}

} /* namespace */

ConfigManager *ConfigManager::getInstance()
{
	/* Destroyed at process exit together with the configuration it owns. */
	static std::unique_ptr<ConfigManager> instance(new ConfigManager());
	return instance.get();
}

std::string ConfigManager::configPath()
{
	return cosapi::seam::sysPath(kConfigPath);
}

COSRet ConfigManager::readWhole(std::string &text)
{
	/* Opened as named: an installed configuration may be a link. */
	const ClosedAtEnd file{ ::open(configPath().c_str(), O_RDONLY | O_CLOEXEC) };
	// Every open failure, permission errors included, is reported as not found.
	if (file.fd < 0)
		return COS_FILE_NOT_FOUND;
	std::vector<uint8_t> bytes;
	const int err = cosapi::DurableFile::readAll(file.fd, kMaxConfigSize, bytes);
	if (err == ENOENT)
		return COS_FILE_NOT_FOUND;
	if (err == EFBIG)
		return COS_FILE_SIZE_OVERFLOW;
	if (err)
		return COS_DATA_LEN_ERROR; /* shrank after it was measured */
	text.assign(bytes.begin(), bytes.end());
	return COS_OK;
}

COSRet ConfigManager::readFile(char *buffer, size_t *length)
{
	CFGLOG_ENTER();
	COSRet ret = COS_OK;
	std::string text;
	if (!length)
		ret = COS_ARGUMENTBAD;
	else
		ret = readWhole(text);
	if (ret == COS_OK) {
		// The caller needs room for the text plus a NUL terminator; a 10-byte file needs 11. A
		// null buffer or a short one gets that figure in *length, and on success *length is left
		// as passed. The file mutex is not taken here.
		size_t needed = text.size() + 1;
		if (!buffer) {
			*length = needed;
		} else if (*length < needed) {
			*length = needed;
			ret = COS_BUFFER_TOO_SMALL;
		} else {
			std::memcpy(buffer, text.data(), text.size());
			buffer[text.size()] = '\0';
		}
	}
	CFGLOG_LEAVE(ret);
	return ret;
}

COSRet ConfigManager::writeFile(const char *text)
{
	if (!text)
		return COS_ARGUMENTBAD;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	/* A crash mid-write must leave the old file whole. */
	const int err = cosapi::DurableFile::write(
		configPath(), reinterpret_cast<const uint8_t *>(text), std::strlen(text));
	// Missing paths and permission errors map to not found; any other errno becomes a write error.
	// The text is written without its terminating NUL.
	if (err == ENOENT || err == ENOTDIR || err == EACCES)
		return COS_FILE_NOT_FOUND;
	return err ? COS_DATA_WRITE_ERROR : COS_OK;
}

COSRet ConfigManager::loadLocked()
{
	std::string text;
	COSRet ret = readWhole(text);
	if (ret != COS_OK) {
		CFGLOG("leave function readFile, return code 0x%x", static_cast<unsigned>(ret));
		return ret;
	}
	// Parsed into a fresh object and installed only on success, so a file that fails to parse
	// leaves any configuration already held in place.
	auto config = std::make_unique<DevConfigAll>();
	ret = config->parseJson(text.c_str());
	if (ret != COS_OK)
		return ret;
	m_config = std::move(config);
	CFGLOG("readed config: %s", logExcerpt(m_config->getJSON()).c_str());
	return COS_OK;
}

COSRet ConfigManager::getCurConfig(DevConfigAll **config)
{
	if (!config)
		return COS_ARGUMENTBAD;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// A failed load is not remembered; each call retries until one succeeds.
	if (!m_config) {
		COSRet ret = loadLocked();
		if (ret != COS_OK)
			return ret;
	}
	*config = m_config.get();
	return COS_OK;
}

COSRet ConfigManager::withCurConfig(const std::function<COSRet(DevConfigAll &)> &fn)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	DevConfigAll *config = nullptr;
	COSRet ret = getCurConfig(&config);
	if (ret != COS_OK)
		return ret;
	return fn(*config);
}

COSRet ConfigManager::loadConfig(uint8_t force)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// With force, the old tree is dropped before reading, so a failed reload leaves no
	// configuration and the next getCurConfig tries again.
	if (force)
		m_config.reset();
	else if (m_config)
		return COS_OK;
	return loadLocked();
}

COSRet ConfigManager::appendOpLog(const char *deviceSn, const char *operation)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// Does not load on demand: with nothing loaded the entry is refused, not kept.
	if (!m_config)
		return COS_IN_DATA_INVALID;
	return m_config->appendOpLog(deviceSn, operation);
}

COSRet ConfigManager::storeConfig()
{
	CFGLOG_ENTER();
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	COSRet ret = COS_OK;
	if (!m_config) {
		CFGLOG("device config not inited");
		ret = COS_IN_DATA_INVALID;
	} else {
		// The size check uses the same limit that readWhole enforces, so every file that is
		// written can be loaded again.
		std::string text = m_config->getJSON();
		/* A file the next load refuses would leave the driver without
		 * its configuration: keep the old one instead. */
		if (text.size() > kMaxConfigSize)
			ret = COS_FILE_SIZE_OVERFLOW;
		else
			ret = writeFile(text.c_str());
		if (ret == COS_OK)
			CFGLOG("written config: %s", logExcerpt(text).c_str());
	}
	CFGLOG_LEAVE(ret);
	return ret;
}
