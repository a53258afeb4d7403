// The list of process-wide hooks and singletons: every entry is registered by its library, and one reset puts
// each back as a fresh process has it.

#include "kaframework/ios/ProcessHooks.h"
#include "common/classes/EventBus/EventBus.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/SoundManagerBridge.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/CrashReporter.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/QuitRequest.h"
#include "kaframework/core/platform/TextInput.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/LinkOpener.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/media/SoundMgrImpl.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/ParticleEffectParams.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "kaframework/visual/text/SystemFont.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/kaframework/core/RecordingApplication.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The reset test installs one only so that ResourceProvider::installed() has something other than
// null to lose; both lookups answer null, as no resource is asked of it.
class NoResources : public ResourceProvider {
public:
    Texture2D* getTextureResource(int) override { return nullptr; }
    BaseElement* getElementResource(int) override { return nullptr; }
};

// Shows by its count whether it is still registered: added before the reset, it must stay at zero
// when update(0.1f) is driven afterwards.
class Ticks : public UpdateTickProviderListener {
public:
    void update(float) override { ++ticks; }
    int ticks = 0;
};

// It overrides nothing, because only its address matters: the test compares it with that of
// TextServices::current() after the reset.
class OwnServices : public KaF::TextServices {};

// Makes no sound manager, so the other three calls have nothing to act on and stay empty.
class NoSound : public KaF::SoundManagerBridge {
public:
    SoundMgr* newSoundManager() override { return nullptr; }
    void suspend(SoundMgr*) override {}
    void resume(SoundMgr*) override {}
    void release(SoundMgr*) override {}
};

class Gamepad : public KaF::InputManager::GamepadObserver {
public:
    bool onButtonPressed(int) override { return false; }
    bool onButtonReleased(int) override { return false; }
    bool onAxisChanged(int, float) override { return false; }
};

// The unnamed namespace makes this an event type of this file alone, so a count of posted probes
// can come only from the subscription made in the test below.
struct HookProbe {
    int ping = 0;
};

} // namespace

TEST(ProcessHooks, EveryEntryIsRegisteredByItsLibrary) {
    // Reach every library's registering file, as a program that uses them does.
    (void)sharedEventBus();
    (void)KaF::ParticleSystem::generatorA();
    (void)FxFactory::shared();
    (void)KaF::IcuData::load();
    (void)KaF::InputManager::instance();
    BaseElement::create();
    (void)KaNative::MainThreadQueue::pendingCount();
    (void)KaNative::CloudKeyValueStore::defaultStore();
    (void)KaNative::GameKit::Service::shared();
    (void)KaNative::TextInput::focused();
    (void)KaNative::QuitRequest::pending();
    (void)KaNative::Http::inFlightCount();
    (void)KaNative::ServiceSettings::configSalt();
    (void)KaNative::LinkOpener::canOpen("https://example.org");
    (void)KaNative::AudioDevice::shared();
    (void)KaF::SoundManagerBridge::installed();
    // Setting a hook reaches its library as well as reading one does; null leaves no loader behind
    // for a later test.
    ResourceMgr::setSoundLoader(nullptr);
    FEW_SOUND_SOURCES = false;
    // The entries of the layers this program links: up to the application shell's, and the sound layer's. The
    // layers above check theirs in their own tests.
    for (int i = 0; i <= static_cast<int>(ProcessHook::SaveFailureNotice); ++i) {
        // The index is cast straight to the enum, so the entries up to SaveFailureNotice have to
        // stay numbered from 0 without gaps. EXPECT rather than ASSERT lets one run name every
        // entry that is not registered.
        EXPECT_TRUE(isProcessHookRegistered(static_cast<ProcessHook>(i))) << "entry " << i << " of ProcessHook";
    }
    // Checked by name, because the loop above ends at SaveFailureNotice.
    EXPECT_TRUE(isProcessHookRegistered(ProcessHook::FewSoundSources));
}

// Works in three phases: move each hook away from its starting value, reset once, then look at the
// hooks through their public accessors. Several hooks are given addresses of locals, so the reset
// has to come while those locals are still in scope.
TEST(ProcessHooks, OneResetPutsEveryHookBackAsAFreshProcessHasIt) {
    // Installed, changed or made, as a test might leave them.
    KaLog::setSink([](KaLog::Level, const std::string&) {});
    Ticks ticks;
    UpdateTickProvider::instance()->addListener(&ticks);
    int posted = 0;
    // The handle is a local that outlives the reset, which is how the last line can end a
    // subscription whose bus was already put back.
    SubscriptionHandle subscription = sharedEventBus().subscribe<HookProbe>([&](HookProbe) { ++posted; });
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
    // Here null is the disturbed state: the fresh process has an accessor, so the check after the
    // reset asks for anything but null.
    ScreenSizeMgr::setElementAccess(nullptr);
    Device::setScreenScale(2);
    KaGLBatch::applyAndPushColor(RGBAColor(1, 0, 0, 1));
    Texture2D::defaultMinFilter = GL_NEAREST;
    NoResources resources;
    ResourceProvider::install(&resources);
    ElementFactory::setTextElementMaker([](XMLNode*) { return BaseElement::create(); });
    // Drawing one number moves the generator on, so the state of 1 expected below shows that it
    // was seeded again.
    KaF::ParticleSystem::generatorA().next();
    FxFactory::shared()->alwaysReload = true;
    OwnServices services;
    KaF::TextServices::install(&services);
    KaF::SystemFont::setScreenScale(3);
    KaF::IcuData::setDisabledForTesting(true);
    KaF::Application::setFactory([] { return std::make_unique<brixtest::RecordingApplication>(); });
    // The result is dropped; the call is there to have the factory's application made, so that
    // existingInstance() has something to lose.
    KaF::Application::instance();
    // Without the spelled-out return type the lambda would be deduced to return std::nullptr_t
    // instead of an empty unique_ptr.
    ApplicationDelegate::setLaunchServicesFactory([]() -> std::unique_ptr<LaunchServices> { return nullptr; });
    Gamepad gamepad;
    KaF::InputManager::instance()->addGamepadObserver(&gamepad);
    bool ran = false;
    KaNative::MainThreadQueue::post([&] { ran = true; });
    // One call is due at once and one after a delay, so both ways of queuing must be emptied by
    // the reset. Both lambdas write to the local ran and must not run once this test has returned.
    KaNative::MainThreadQueue::postAfter(1, [&] { ran = true; });
    KaNative::GameKit::Service::shared().failNext(KaNative::GameKit::Operation::Authenticate);
    KaNative::GameKit::Service::shared().present(KaNative::GameKit::ViewController{});
    NoSound noSound;
    KaF::SoundManagerBridge::install(&noSound);
    FEW_SOUND_SOURCES = true;
    struct Field : KaNative::TextInputReceiver {
        void insertText(const std::string&) override {}
        void deleteBackward() override {}
        void insertNewline() override {}
    } field;
    KaNative::TextInput::setFocus(&field);
    // The fault ignores the path and answers ENOSPC for any write, so writeBytes() can succeed
    // below only if the reset removed it.
    KaNative::FileManager::setWriteFault([](const std::string&) { return ENOSPC; });
    // The notice does nothing, since only its presence is read back, through
    // hasSaveFailureNotice().
    Preferences::setSaveFailureNotice([] {});
    KaNative::QuitRequest::post();

    resetProcessHooks();

    // A listener that survived would be counted here, making ticks 1. The provider is asked for
    // again instead of being kept from before the reset.
    UpdateTickProvider::instance()->update(0.1f);
    EXPECT_EQ(0, ticks.ticks);
    sharedEventBus().post(HookProbe{});
    EXPECT_EQ(0, posted);
    EXPECT_EQ(Vector(), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_NE(nullptr, ScreenSizeMgr::getElementAccess()) << "the element tree's accessor is back";
    EXPECT_FLOAT_EQ(64, Device::getDensity());
    // The depth goes back to 1, not 0: the pushed red is gone while the bottom entry of the stack
    // stays.
    EXPECT_EQ(1u, KaGLBatch::colorDepth());
    // GL_LINEAR is a plain int literal, so the cast keeps the comparison between two unsigned
    // values.
    EXPECT_EQ(static_cast<unsigned>(GL_LINEAR), Texture2D::defaultMinFilter.load());
    EXPECT_EQ(nullptr, ResourceProvider::installed());
    EXPECT_EQ(1u, KaF::ParticleSystem::generatorA().state());
    EXPECT_FALSE(FxFactory::shared()->alwaysReload);
    // The local services object is still alive here, so a different address proves that another
    // object is in use.
    EXPECT_NE(&services, &KaF::TextServices::current());
    EXPECT_FLOAT_EQ(1, KaF::SystemFont::platformScreenScale());
    // Asks for the existing instance and not for instance(), which could make a new application
    // and hide the answer.
    EXPECT_EQ(nullptr, KaF::Application::existingInstance());
    EXPECT_EQ(nullptr, ApplicationDelegate::launchServicesFactory());
    EXPECT_TRUE(KaF::InputManager::instance()->gamepadObservers.empty());
    EXPECT_EQ(0u, KaNative::MainThreadQueue::pendingCount());
    // The empty queue alone would not tell dropped calls from calls the reset had run, so ran is
    // checked as well. The 2 passed here is more than the delay of 1 given to postAfter().
    KaNative::MainThreadQueue::deliver(2);
    EXPECT_FALSE(ran) << "a call of the test before is dropped, never run";
    EXPECT_EQ(nullptr, KaNative::GameKit::Service::shared().presentedScreen());
    EXPECT_EQ(nullptr, KaF::SoundManagerBridge::installed());
    EXPECT_FALSE(FEW_SOUND_SOURCES);
    EXPECT_EQ(nullptr, KaNative::TextInput::focused()) << "no field of the test before has the keyboard";
    EXPECT_TRUE(KaNative::FileManager::writeBytes("x", 1, brixtest::homePath("written"))) << "the disk is whole again";
    EXPECT_FALSE(Preferences::hasSaveFailureNotice());
    EXPECT_FALSE(KaNative::QuitRequest::pending()) << "no quit of the test before ends the next one's shell";
    // The subscription left over ends without touching the bus it was made on.
    subscription.unsubscribe();
}

TEST(ProcessHooks, TheCloudStoreStartsOverWithNothingWaitingAndNobodyListening) {
    // The same reference is used on both sides of the reset, so the reset has to empty this store
    // in place; replacing the object would leave the reference dangling.
    KaNative::CloudKeyValueStore& store = KaNative::CloudKeyValueStore::defaultStore();
    store.setPollInterval(0);
    int heard = 0;
    store.addObserver([&] { ++heard; });
    store.startWatching();
    Json::Value value(Json::objectValue);
    value["n"] = 1;
    store.setDictionary(value, "waiting");
    // A precondition of the check after the reset: if the value had never been there, finding it
    // null later would prove nothing.
    ASSERT_FALSE(store.dictionaryForKey("waiting").isNull());

    resetProcessHooks();

    EXPECT_TRUE(store.dictionaryForKey("waiting").isNull()) << "a value the test before never wrote is gone";
    // That answer may have asked the store's thread to read the file again: done before the file changes, so that
    // the look below is the one that finds the change.
    store.waitUntilIdle();
    // Another process changes the file: the store notices, but nobody of the test before hears it, neither from
    // a look nor from the return to the foreground that a watching store answers.
    Json::Value other(Json::objectValue);
    // The file becomes {"elsewhere": {"n": 1}}, content this store did not write.
    other["elsewhere"] = value;
    ASSERT_TRUE(KaNative::JsonFile::write(KaNative::CloudKeyValueStore::filePath(), other));
    EXPECT_TRUE(store.checkForExternalChange());
    // Writes {"n": 1}, which differs from the content just noticed, so the return to the
    // foreground has a fresh change to find.
    ASSERT_TRUE(KaNative::JsonFile::write(KaNative::CloudKeyValueStore::filePath(), value));
    KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::DidBecomeActive);
    EXPECT_EQ(0, heard);
}
