#pragma once
// The sound manager's class belongs to the media layer, above the application shell. The shell makes it in
// Application::createSoundManager, suspends and resumes it from the facade and releases it through this bridge,
// which the media layer provides (SoundMgr::installInApplication) and the program installs before launch.
// Without a bridge the application has no sound manager. Main thread only.

class SoundMgr;

namespace KaF {

class SoundManagerBridge {
public:
    virtual ~SoundManagerBridge() = default;
    // A new, initialised sound manager, owned by the caller.
    virtual SoundMgr* newSoundManager() = 0;
    virtual void suspend(SoundMgr* manager) = 0;
    virtual void resume(SoundMgr* manager) = 0;
    // Gives up the caller's reference.
    virtual void release(SoundMgr* manager) = 0;

    // Not owned; null removes it.
    static void install(SoundManagerBridge* bridge);
    static SoundManagerBridge* installed();
};

} // namespace KaF
