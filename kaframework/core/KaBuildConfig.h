#pragma once
// Build constants of the program: the design area, the languages it ships and its store identifier.

struct KaBuildConfig {
    static constexpr float DESIGN_WIDTH = 640.0f;
    static constexpr float DESIGN_HEIGHT = 960.0f;
    // The application's numeric identifier at the store (store and review pages).
    static constexpr int SELF_APP = 900000105;
    static constexpr int SUPPORTED_LANGS_COUNT = 14;
    static constexpr const char* SUPPORTED_LANGS[SUPPORTED_LANGS_COUNT] = {"en",  "de", "fr", "es", "nl", "ko", "zh",
                                                                           "tzh", "ja", "it", "br", "tr", "ar", "ru"};
};
