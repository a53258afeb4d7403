#pragma once
// Build constants of the program: the design area and the languages it ships.

struct KaBuildConfig {
    static constexpr float DESIGN_WIDTH = 640.0f;
    static constexpr float DESIGN_HEIGHT = 960.0f;
    static constexpr int SUPPORTED_LANGS_COUNT = 14;
    static constexpr const char* SUPPORTED_LANGS[SUPPORTED_LANGS_COUNT] = {"en",  "de", "fr", "es", "nl", "ko", "zh",
                                                                           "tzh", "ja", "it", "br", "tr", "ar", "ru"};
};
