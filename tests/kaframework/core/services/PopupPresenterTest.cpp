// The popup presenter as the way engine services reach the player: the preferences store's news that progress
// cannot be saved.

#include "kaframework/core/services/PopupPresenter.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/services/RecordingPopupPresenter.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Makes saves fail with a disk-full error put into the file writer, and follows the news to the
// player. With a presenter installed the message waits in the main thread's queue until that is
// delivered; without one nothing is queued. Both tests reset the standard defaults at the end.
int diskFull(const std::string&) {
    return ENOSPC;
}

TEST(PopupPresenter, AFailedSaveShowsTheCannotSaveMessageOnceOnTheMainThread) {
    brixtest::RecordingPopupPresenter presenter;
    ASSERT_TRUE(Preferences::hasSaveFailureNotice());
    KaNative::FileManager::setWriteFault(diskFull);
    Preferences* prefs = kaAlloc<Preferences>()->init();
    prefs->setIntForKey(1, KaString::createWithAscii("LEVEL"), true);
    EXPECT_TRUE(presenter.messages.empty()) << "the popup waits for the main thread";
    KaNative::MainThreadQueue::deliver(0.0f);
    // Creating the preferences is already enough to fail, as the next test shows, and a set
    // follows, yet one message comes.
    ASSERT_EQ(1u, presenter.messages.size());
    EXPECT_EQ(std::make_pair(KaF::saveFailedTitleId(), KaF::saveFailedTextId()), presenter.messages[0]);
    EXPECT_EQ(std::make_pair(stringIdOf(644), stringIdOf(645)), presenter.messages[0]);
    release(prefs);
    KaNative::UserDefaults::resetStandard();
}

TEST(PopupPresenter, WithoutAPresenterAFailedSaveIsOnlyLogged) {
    { brixtest::RecordingPopupPresenter shownAndGone; }
    // A presenter that came and went leaves no notice behind.
    EXPECT_FALSE(Preferences::hasSaveFailureNotice());
    KaNative::FileManager::setWriteFault(diskFull);
    Preferences* prefs = kaAlloc<Preferences>()->init();
    // No value was set: creating the preferences has already met the fault.
    EXPECT_TRUE(prefs->isSaveFailing());
    EXPECT_EQ(0u, KaNative::MainThreadQueue::pendingCount());
    release(prefs);
    KaNative::UserDefaults::resetStandard();
}

} // namespace
