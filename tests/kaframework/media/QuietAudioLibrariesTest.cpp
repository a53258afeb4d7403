// A process whose OpenAL tries ALSA on a device that does not exist (so on any machine, with a sound card or not):
// the audio libraries' own complaints stay off standard error, and one line of ours says that the game runs silent.

#include "kaframework/core/platform/audio/OpenALAudioDevice.h"
#include "kaframework/media/SoundMgr.h"
#include "tests/kaframework/media/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// OpenAL reads its settings once, at its first call: they are set before any test runs.
std::string configure() {
    char folder[] = "/tmp/brix-alsoft-XXXXXX";
    if (!::mkdtemp(folder)) {
        return std::string();
    }
    const std::string file = std::string(folder) + "/alsoft.conf";
    std::ofstream(file) << "[alsa]\ndevice = brix-no-such-pcm\n";
    ::setenv("ALSOFT_DRIVERS", "alsa", 1);
    ::setenv("ALSOFT_CONF", file.c_str(), 1);
    ::unsetenv("ALSOFT_LOGLEVEL");
    ::unsetenv("BRIX_LOG_LEVEL");
    return file;
}

const std::string configuration = configure();

// Listing the tests runs no test, so the folder goes when the process ends, not at the end of the test.
const struct RemoveConfigurationFolder {
    ~RemoveConfigurationFolder() {
        if (!configuration.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(configuration).parent_path(), ignored);
        }
    }
} removeConfigurationFolder;

// What the process writes on standard error while alive.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        path_ = configuration + ".stderr";
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture() { stop(); }
    std::vector<std::string> stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        std::vector<std::string> lines;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    int saved_ = -1;
    std::string path_;
};

class QuietAudioLibrariesTest : public brixtest::SoundTest {
protected:
    QuietAudioLibrariesTest() : SoundTest(false) {}
};

} // namespace

TEST_F(QuietAudioLibrariesTest, AMissingOutputIsOneLineOnStandardError) {
    ASSERT_FALSE(configuration.empty());
    storeAudioState(7);
    StandardErrorCapture capture;
    SoundMgr* m = makeManager();
    m->play(290, 0, 1.0f);
    m->stopAllSounds();
    EXPECT_TRUE(brixtest::saysOnceItRunsSilent(capture.stop()));
    ASSERT_NE(nullptr, std::getenv("ALSOFT_LOGLEVEL"));
    EXPECT_STREQ("0", std::getenv("ALSOFT_LOGLEVEL"));
    // Once per process: a second call changes nothing.
    EXPECT_TRUE(KaNative::OpenALAudioDevice::quietenAudioLibraries());
}
