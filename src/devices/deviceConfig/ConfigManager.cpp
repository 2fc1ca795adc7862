#include "devices/deviceConfig/ConfigManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"

const char ConfigManager::kConfigPath[] =
	"/usr/lib/biometric-authentication/drivers/tq38wn//com.korvenith.tq38wn.json";

namespace {

class Fd
{
public:
	explicit Fd(int fd) : m_fd(fd) {}
	~Fd()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	int get() const { return m_fd; }
	int release()
	{
		int fd = m_fd;
		m_fd = -1;
		return fd;
	}

private:
	int m_fd;
};

/* Removes the temporary file unless the rename took it. */
class TempFile
{
public:
	explicit TempFile(std::string path) : m_path(std::move(path)) {}
	~TempFile()
	{
		if (!m_kept)
			::unlink(m_path.c_str());
	}
	void keep() { m_kept = true; }

private:
	std::string m_path;
	bool m_kept = false;
};

bool writeAll(int fd, const char *data, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t n = ::write(fd, data + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false; /* no progress: disk full or an error */
		done += static_cast<size_t>(n);
	}
	return true;
}

/* The configuration in a log line: its start, where the settings are; a
 * line per load and store must not copy a whole large file into the log. */
std::string logExcerpt(const std::string &text)
{
	constexpr size_t kLogged = 4096;
	if (text.size() <= kLogged)
		return text;
	return text.substr(0, kLogged) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string directoryOf(const std::string &path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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
	Fd fd(::open(configPath().c_str(), O_RDONLY | O_CLOEXEC));
	if (fd.get() < 0)
		return COS_FILE_NOT_FOUND;
	struct stat st;
	if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
		return COS_FILE_NOT_FOUND;
	if (static_cast<uint64_t>(st.st_size) > kMaxConfigSize)
		return COS_FILE_SIZE_OVERFLOW;
	size_t size = static_cast<size_t>(st.st_size);
	std::vector<char> buffer(size);
	size_t done = 0;
	while (done < size) {
		ssize_t n = ::read(fd.get(), buffer.data() + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return COS_DATA_LEN_ERROR; /* shrank after it was measured */
		done += static_cast<size_t>(n);
	}
	text.assign(buffer.data(), size);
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
	const std::string path = configPath();
	/* A crash mid-write must leave the old file whole: write a sibling,
	 * sync it, then rename it into place. */
	std::string tempPath = path + ".XXXXXX";
	std::vector<char> name(tempPath.begin(), tempPath.end());
	name.push_back('\0');
	Fd fd(::mkostemp(name.data(), O_CLOEXEC));
	if (fd.get() < 0)
		return COS_FILE_NOT_FOUND;
	TempFile temp(name.data());
	if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), text, std::strlen(text)) ||
	    ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0)
		return COS_DATA_WRITE_ERROR;
	if (::rename(name.data(), path.c_str()) != 0)
		return COS_FILE_NOT_FOUND;
	temp.keep();
	Fd dir(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (dir.get() >= 0)
		(void)::fsync(dir.get());
	return COS_OK;
}

COSRet ConfigManager::loadLocked()
{
	std::string text;
	COSRet ret = readWhole(text);
	if (ret != COS_OK) {
		CFGLOG("leave function readFile, return code 0x%x", static_cast<unsigned>(ret));
		return ret;
	}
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
	if (force)
		m_config.reset();
	else if (m_config)
		return COS_OK;
	return loadLocked();
}

COSRet ConfigManager::appendOpLog(const char *deviceSn, const char *operation)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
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
