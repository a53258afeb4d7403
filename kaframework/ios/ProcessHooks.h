#pragma once
// Every process-wide hook and singleton of the program, in one list, lowest layer first. A hook is a pointer or a
// function that a higher layer (or a test) installs into a lower one; a singleton is made on first use. The
// library of each entry registers, at static initialisation, how to put it back as a fresh process has it, and
// resetProcessHooks() does that for every entry whose library the program links, in this order. The test main
// calls it after every test, so that no test inherits another's hooks or state.
//
// A new hook or singleton gets an entry here, in its layer's place, and registers its reset with
// PROCESS_HOOK_RESET in its own source file.
//
// Kept for the process, with nothing a test could leave behind: the autorelease pools (the test main drains them),
// the math tables, XML's white-space setting, the live-texture list and the shader list (registries of live
// objects), the shaders, the GL extension answers and the glyph shader (objects of the one GL context), the text
// layout engines, the FreeType and fontconfig handles, the null font and the atlas packer factory (stateless), the
// pointers that objects set and clear themselves (Preferences::instance, RootViewController::instance, the resource
// manager that answers the element tree, the sound manager's back end that hears of freed sounds), the sounds
// waiting for an audio context, the buffers waiting for their deletion and the running timer elements (registries
// of live objects), the OpenAL device, its quietened libraries and libcurl's worker (made once, holding no test's
// state), the sound manager's bridge object and the loading threads' counter (stateless or counting live threads),
// the image batch loader's task queues (they drain themselves), and the main-thread guard's strictness (the test
// main sets it once for the whole run).
//
// Resets run lowest layer first, so an owner that a higher entry tears down may still call the lower hooks it was
// made with; within a layer an entry whose reset releases objects comes before the hooks those objects use.

enum class ProcessHook {
    // kaframework/ios
    LogSink,        // KaLog::setSink, setEchoToStderr and setLevel: no sink, echo on, the level BRIX_LOG_LEVEL names
    UpdateTicks,    // UpdateTickProvider::instance(): no listener
    FileWriteFault, // FileManager::setWriteFault: none (every write goes through)
    // common/classes/EventBus
    EventBus, // sharedEventBus(): no subscription (handles left over unsubscribe nothing)
    // kaframework/core/screen
    ScreenMetrics, // ScreenSizeMgr: every size zero, no registered element or listener, no element accessor
    // kaframework/core/platform
    Notifications,   // NotificationCenter::defaultCenter(): no observer
    JsonFileRead,    // JsonFile::setReadHook: none
    UserDefaults,    // UserDefaults::standard(): opened again from the data folder at its next use
    Device,          // Device: no cached device identifier, screen scale 1, no signed-record probe
    CrashReporter,   // CrashReporter: stopped, not configured, no delegate
    MainThreadQueue, // KaNative::MainThreadQueue: no call waiting (dropped unrun)
    CloudStore,      // CloudKeyValueStore::defaultStore(): nothing waiting or known, unobserved, not watching, 10 s
    LocalGameCenter, // GameKit::Service::shared(): signed out, no handler, observer, failure, screen or presenter
    TextInputFocus,  // KaNative::TextInput: no receiver has focus
    QuitRequest,     // KaNative::QuitRequest: none waiting
    LocalStore,      // LocalStore::defaultQueue(): no observer, the transactions file read again at next use
    // kaframework/core/platform/net
    CertificateAuthority, // Http::setCertificateAuthorityFile: the system's authorities
    OfflineNotice,        // ServiceSettings: the next offline service logs its line again
    LinkOpeners,          // LinkOpener: every opener started is waited for
    // kaframework/core/platform/audio
    AudioOutput, // AudioDevice::install: the OpenAL device
    // kaframework/visual/render
    DrawingState,    // kaGLBatch, the current program and the single-texture batch as at start (no GL call)
    TextureDefaults, // Texture2D: the default texture parameters, no rebind path resolver
    // kaframework/visual
    ElementAccess,    // the element tree's accessor, installed into ScreenSizeMgr again
    ResourceProvider, // ResourceProvider::install: none
    TextElementMaker, // ElementFactory::setTextElementMaker: none
    EffectRandom,     // the effects' generators A and B: state 1
    ParticleRandom,   // the classic particles' generator: its first seed
    EffectCache,      // FxFactory::shared(): nothing loaded, no reload flag
    // kaframework/visual/text
    TextServices,    // TextServices::install: the base services
    SystemFontScale, // SystemFont::setScreenScale: 1
    IcuLayout,       // the ICU layout engine's off switch for tests: on
    // kaframework/core
    InputManager,         // KaF::InputManager::instance(): no gamepad observer
    Application,          // KaF::Application: no factory, no application object (deleted), no facade
    SoundManagerBridge,   // KaF::SoundManagerBridge::install: none (after the application, which releases through it)
    MovieControllerMaker, // MovieMgr::installControllerMaker: none (after the application, whose manager used it)
    SoundLoader,          // ResourceMgr::setSoundLoader: none
    LaunchServices,       // ApplicationDelegate::setLaunchServicesFactory: none
    SaveFailureNotice,    // Preferences::setSaveFailureNotice: none (a failed save is only logged)
    // kaframework/core/services
    PopupPresenter, // KaF::setPopupPresenter: none
    ShownAlerts,    // AlertPresenter::shownAlerts(): empty (no presenter is told)
    // kaframework/media
    FewSoundSources,      // FEW_SOUND_SOURCES: false
    MoviePlaybackThreads, // MovieController::setThreadedPlayback: on (movies decode on a worker)
    // kaframework/net
    SharedBatchLoader, // BatchLoader::sharedBatchLoader(): a new, empty one at its next use
    // kaframework/helpers/CloudStorage
    CloudListener, // CloudStorage: no listener, no delegate
    // kaframework/helpers/GameCenter
    GameCenter,        // GameCenter: no instance, no achievement records, no loaded check
    GameCenterPlayers, // GameCenterNetworkManager: none (nor its player); no downloaded player name
    // kaframework/helpers/Analytics
    AnalyticsServices,  // AnalyticsServices: neither service started (a started one writes what it holds first)
    InstallAttribution, // InstallAttribution::sharedInstance(): none (the next use makes a client without a proxy)
    // common/classes/Local/General/State
    CloudAccessor,     // setBrixCloudAccessor: none
    SecureRecord,      // SecureProps: the next secure read checks the record again; Device's probe installed again
    LevelStatus,       // StateHelper: status cache as at start, no age-question configuration source, the system clock
    CloudToday,        // BrixAnalyticsSlot::setToday: the system's date
    IntegrityWarnings, // IntegritySettings: a setting of the wrong form is logged again
    Achievements,      // Achievement: the records installed into Game Center again, no notification queued or presenter
    // common/classes/Local/General/ServerConfig
    PlayerValues,  // PlayerValues::install: none (the default values)
    Configuration, // Configuration: no instance (answers on their way dropped), 10 s time-out, no product request
    ServerClocks,  // brix::Time::setClocks: the device's clocks; a far server time is logged again
    // common/classes/Local/Store
    StoreModel, // Store::instance(): none (the next use makes one); no interface, reachability or payment hook
    // common/classes/Local/General
    ScreenBase, // Pyx2View::rootLoadingParams: none
    ScreenFlow, // ScreenFlow::install: none (the screens layer installs the root controller's flow)
    // kaframework/widgets
    ButtonLock,        // ButtonLock::instance(): open and ticked again; the click sounds' generator at its seed
    ProcessingOverlay, // Pyx2ProcessingSupervisor::instance(): no overlay, no request
    // kaframework/helpers/Banners
    BannerSystems, // BannerSystemManager::sharedInstance(): none (its systems released with it); no kept picture check
    InterstitialCounters, // InterstitialBannerSystem: no banner handed out this run, the system clock and random
    // game/resourcemgr
    CompositeFonts, // Pyx2ResourceMgr: no composite font built
    // game/analytics
    Analytics, // the sender stopped, no processor, no session helper, the attribution proxy without its consumer
    // game/ads
    InterstitialPolicy, // HouseInterstitialLogic::instance(): none (its bus handlers gone with it)
    InterstitialFlags,  // Pyx3InterstitialSystem: no session started, no after-load attempt made
    NativeAds,          // NativeAdsMgr and ExternalAdsPresenter: none (no provider, no request)
    // game/world/level
    MasterGameDesign, // MasterGameDesign::instance(): none (the next use reads the document again)
    // game/world/scene
    LevelObjectFactory, // LevelObjectFactory::install: none
    GameStateListener,  // GameStateListener::install: none
    ContactDispatch,    // ContactListener and DestructionListener: no delegate
    LoopSounds,         // LoopSoundHelper::instance(): empty
    SceneSettingUp,     // GameScene::sceneSettingUp: false
    RopeBatchDrawer,    // installSceneRopeBatchDrawer: none
    // game/world/state
    GameRandom, // game_random: the sequence from seed 1
    GameState,  // GameState::instance() and the player-action listeners: none (the scene's listener goes too)
    // game/elements
    BungeeDrawer, // MultipleBungeeDrawer: no registered strip, empty lists
    StarCounters, // Star: the breathing phase and the level's collected count at 0
    HeroGreeting, // the greeting flag the map sets for the hero: clear
    LevelObjects, // LevelObjectFactory and the rope drawer of the game's elements: not installed
    // game/promotion
    Sponsorship, // SponsorshipManager::instance(): none (the next use reads the preferences again)
    PromoWorker, // PromoBanner::workerStarts(): nothing runs before a page build
    // game/cartoons
    VideoCatalogue, // VideoPlayer::instance(): none (its loaders let go, the video view closed)
    // game/screens/popups
    NotificationRegistration, // PopupHelper::registerForRemoteNotification: none
    AchievementViews,         // the achievement notification views: none queued; no social gaming helper
    // game/screens/game
    InterstitialCarryOver, // GameController::interstitialAtNextStart: false
    PauseScreenHooks,      // PauseScreen::installedHooks(): none (no store, no banner on the pause menu)
    TutorialTimers,        // levelscripts::timers(): the timed level scripts' sums at 0
    // game/screens/root
    GameServices,    // GameServices::install: the default services, made afresh on next use; no playlist requester
    ScreenFactory,   // ViewFactory's makers: none (the stand-in screens); GameScreenHooks: the stand-in game's
    GamePacks,       // GamePacks::queued(): no pack queued for the game
    GameApplication, // BrixApplication: reminders through the platform, the phone's app name, 36 sound sources
    // game/screens/map
    MapScreenHooks, // MapHud::storeHooks and MapView::hooks: none (the map's store, settings and later panels)
    // game/screens/store
    StoreScreens, // the store's screens: the disable-ads observer gone, the store-button lock open
    Count
};

// Registers the reset of one entry (a later registration replaces an earlier one); answers true.
bool registerProcessHookReset(ProcessHook hook, void (*reset)());
// Runs every registered reset, in the order of the list. Main thread, between tests.
void resetProcessHooks();
// Whether the entry's library registered its reset (tests of the list itself).
bool isProcessHookRegistered(ProcessHook hook);

// At namespace scope in the entry's source file: PROCESS_HOOK_RESET(ProcessHook::X, [] { ... })
// clang-format off
#define PROCESS_HOOK_RESET(hook, ...) \
    namespace { \
    [[maybe_unused]] const bool PROCESS_HOOK_NAME(registered, __LINE__) = registerProcessHookReset(hook, __VA_ARGS__); \
    }
#define PROCESS_HOOK_NAME(a, b) PROCESS_HOOK_NAME_(a, b)
#define PROCESS_HOOK_NAME_(a, b) a##b
// clang-format on
