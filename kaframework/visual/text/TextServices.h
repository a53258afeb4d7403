#pragma once
// What the text classes need of the application shell, which sits above them: the glyph atlas, the table of
// callbacks run after the GL context is recreated, the font and string resources. The shell installs a subclass
// that answers from the application object and the resource manager; until then (and in tests) this base keeps
// its own callback table and atlas and knows no resources. Main thread only.

#include <functional>
#include <memory>
#include <unordered_map>

class KaString;

namespace KaF {

class Font;
class FontTextureManager;

class TextServices {
public:
    virtual ~TextServices() = default;

    // The application's glyph atlas; the base one is made on first use with 512-pixel pages.
    virtual std::shared_ptr<FontTextureManager> fontTextureManager();
    // Entries of the application's context-loss table, keyed by owner (a later entry replaces an earlier one).
    virtual void addContextLossCallback(const void* owner, std::function<void()> callback);
    virtual void removeContextLossCallback(const void* owner);
    // A font resource of the catalogue (borrowed), or null.
    virtual Font* getFont(int resourceId);
    // A text of the strings resource (borrowed), or null.
    virtual KaString* getString(int stringId);

    // Runs every callback of the table (on a copy): what the shell's context rebuild does with its own table.
    void runContextLossCallbacks();
    size_t contextLossCallbackCount() const { return contextLossCallbacks.size(); }

    // The installed services, or the base ones.
    static TextServices& current();
    // Not owned; null goes back to the base services.
    static void install(TextServices* services);

protected:
    std::unordered_map<const void*, std::function<void()>> contextLossCallbacks;
    std::shared_ptr<FontTextureManager> manager;
};

} // namespace KaF
