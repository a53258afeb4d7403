// The list of process-wide hooks and singletons: every entry is registered by its library, and one reset puts
// each back as a fresh process has it.

#include "kaframework/ios/ProcessHooks.h"
#include "common/classes/EventBus/EventBus.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/platform/CrashReporter.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/UpdateTickProvider.h"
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

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace {

class NoResources : public ResourceProvider {
public:
    Texture2D* getTextureResource(int) override { return nullptr; }
    BaseElement* getElementResource(int) override { return nullptr; }
};

class Ticks : public UpdateTickProviderListener {
public:
    void update(float) override { ++ticks; }
    int ticks = 0;
};

class OwnServices : public KaF::TextServices {};

class Gamepad : public KaF::InputManager::GamepadObserver {
public:
    bool onButtonPressed(int) override { return false; }
    bool onButtonReleased(int) override { return false; }
    bool onAxisChanged(int, float) override { return false; }
};

struct Probe {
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
    // The entries of the layers this program links; the game's own layers check theirs in their tests.
    for (int i = 0; i <= static_cast<int>(ProcessHook::LaunchServices); ++i) {
        EXPECT_TRUE(isProcessHookRegistered(static_cast<ProcessHook>(i))) << "entry " << i << " of ProcessHook";
    }
}

TEST(ProcessHooks, OneResetPutsEveryHookBackAsAFreshProcessHasIt) {
    // Installed, changed or made, as a test might leave them.
    KaLog::setSink([](KaLog::Level, const std::string&) {});
    Ticks ticks;
    UpdateTickProvider::instance()->addListener(&ticks);
    int posted = 0;
    SubscriptionHandle subscription = sharedEventBus().subscribe<Probe>([&](Probe) { ++posted; });
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
    ScreenSizeMgr::setElementAccess(nullptr);
    Device::setScreenScale(2);
    KaGLBatch::applyAndPushColor(RGBAColor(1, 0, 0, 1));
    Texture2D::defaultMinFilter = GL_NEAREST;
    NoResources resources;
    ResourceProvider::install(&resources);
    ElementFactory::setTextElementMaker([](XMLNode*) { return BaseElement::create(); });
    KaF::ParticleSystem::generatorA().next();
    FxFactory::shared()->alwaysReload = true;
    OwnServices services;
    KaF::TextServices::install(&services);
    KaF::SystemFont::setScreenScale(3);
    KaF::IcuData::setDisabledForTesting(true);
    KaF::Application::setFactory([] { return std::make_unique<brixtest::RecordingApplication>(); });
    KaF::Application::instance();
    ApplicationDelegate::setLaunchServicesFactory([]() -> std::unique_ptr<LaunchServices> { return nullptr; });
    Gamepad gamepad;
    KaF::InputManager::instance()->addGamepadObserver(&gamepad);

    resetProcessHooks();

    UpdateTickProvider::instance()->update(0.1f);
    EXPECT_EQ(0, ticks.ticks);
    sharedEventBus().post(Probe{});
    EXPECT_EQ(0, posted);
    EXPECT_EQ(Vector(), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_NE(nullptr, ScreenSizeMgr::getElementAccess()) << "the element tree's accessor is back";
    EXPECT_FLOAT_EQ(64, Device::getDensity());
    EXPECT_EQ(1u, KaGLBatch::colorDepth());
    EXPECT_EQ(static_cast<unsigned>(GL_LINEAR), Texture2D::defaultMinFilter.load());
    EXPECT_EQ(nullptr, ResourceProvider::installed());
    EXPECT_EQ(1u, KaF::ParticleSystem::generatorA().state());
    EXPECT_FALSE(FxFactory::shared()->alwaysReload);
    EXPECT_NE(&services, &KaF::TextServices::current());
    EXPECT_FLOAT_EQ(1, KaF::SystemFont::platformScreenScale());
    EXPECT_EQ(nullptr, KaF::Application::existingInstance());
    EXPECT_EQ(nullptr, ApplicationDelegate::launchServicesFactory());
    EXPECT_TRUE(KaF::InputManager::instance()->gamepadObservers.empty());
    // The subscription left over ends without touching the bus it was made on.
    subscription.unsubscribe();
}
