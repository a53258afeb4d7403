#pragma once
// The local Game Center service that stands in for the platform's: one local player, signed in unless
// BRIX_GAMECENTER=off, whose achievements and scores are kept in "gamecenter/<player>/" in the data folder.
// Like the platform's, every answer comes later, through the main-thread queue (MainThreadQueue), never
// from inside the call. The service has no window of its own: a screen it is asked to show is drawn by the screen
// presenter the game installs (the achievements in the game's look); a screen nobody draws is taken as seen and
// closed on the next turn. failNext and requireSignInScreen reach the error and sign-in paths from tests.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KaNative::GameKit {

// The largest player photo taken (the service sends small avatars only); a larger file is no photo, never read.
constexpr size_t MAX_PHOTO_BYTES = 1024 * 1024;

enum ErrorCode : int {
    ERROR_UNKNOWN = 1,
    ERROR_CANCELLED = 2,
    ERROR_COMMUNICATIONS_FAILURE = 3,
    ERROR_NOT_AUTHENTICATED = 6,
    ERROR_PLAYER_UNKNOWN = 8,
    ERROR_NOT_SUPPORTED = 15,
};

struct Error {
    int code = ERROR_UNKNOWN;
    std::string message;
};

struct Achievement {
    std::string identifier;
    double percentComplete = 0.0;
    bool isCompleted() const { return percentComplete >= 100.0; }
};

struct AchievementDescription {
    std::string identifier;
    std::string title;
};

struct PlayerRecord {
    std::string playerID;
    std::string alias;
};

// The operations whose next answers failNext can turn into errors.
enum class Operation {
    Authenticate,
    LoadAchievements,
    LoadDescriptions,
    ReportAchievement,
    ResetAchievements,
    ReportScore,
    LoadPlayers,
    LoadPhoto,
};

enum class ScreenKind { SignIn, GameCenter, Achievements, Leaderboards };

// A screen of the service; didFinish runs when it closes.
struct ViewController {
    ScreenKind kind = ScreenKind::GameCenter;
    int viewState = 0;
    std::function<void()> didFinish;
};

class Service {
public:
    static Service& shared();

    // "Game Center is off" when BRIX_GAMECENTER=off: the player never signs in.
    static bool isTurnedOff();

    bool isAuthenticated() const { return authenticated_; }
    // "G:" and ten digits derived from the device identifier; the same on every launch.
    std::string playerID() const;
    // The login name of the user ($USER), else "Player".
    std::string alias() const;

    // Installs the handler and starts a sign-in. The handler runs later, and again whenever the sign-in
    // changes: with a sign-in screen to show (a ViewController of kind SignIn), or null with the error
    // (null when signed in).
    using AuthenticateHandler = std::function<void(ViewController* signInScreen, const Error* error)>;
    void setAuthenticateHandler(AuthenticateHandler handler);

    // Told on every sign-in change, after the authenticate handler.
    int addAuthenticationObserver(std::function<void()> observer);
    void removeAuthenticationObserver(int token);

    void loadAchievements(std::function<void(const std::vector<Achievement>&, const Error*)> completion);
    void loadAchievementDescriptions(
        std::function<void(const std::vector<AchievementDescription>&, const Error*)> completion);
    // Keeps the higher of the stored and the reported percent of each achievement.
    void reportAchievements(const std::vector<Achievement>& achievements, std::function<void(const Error*)> completion);
    void resetAchievements(std::function<void(const Error*)> completion);
    // Keeps the best score of each leaderboard.
    void reportScore(const std::string& category, int64_t value, std::function<void(const Error*)> completion);
    // Only the local player is known here.
    void loadPlayers(const std::vector<std::string>& playerIDs,
                     std::function<void(const std::vector<PlayerRecord>&, const Error*)> completion);
    // The bytes of "gamecenter/photo.png" in the data folder; an error when there is none.
    void loadPhoto(const std::string& playerID,
                   std::function<void(const std::vector<uint8_t>&, const Error*)> completion);

    // Shows a screen (a copy is kept). The presenter draws it, and it stays until the player closes it
    // (finishPresented); without a presenter, or one that does not draw it, it is taken as seen at once and closed
    // (didFinish) on the next turn of the queue. A screen shown while another is up replaces it.
    void present(const ViewController& screen);
    // The screen shown and not yet dismissed, or null.
    const ViewController* presentedScreen() const { return presented_; }
    void dismissPresented();
    int screensShown() const { return screensShown_; }

    // Draws a screen of the service; true when it drew it. Its number (screensShown() when it was shown) goes back
    // to finishPresented when the player closes it. Sign-in screens are never handed over: they sign in.
    using ScreenPresenter = std::function<bool(const ViewController& screen, int number)>;
    // The game's presenter (empty = none); reset forgets it.
    void setScreenPresenter(ScreenPresenter presenter) { screenPresenter_ = std::move(presenter); }
    // The player closed the drawn screen of that number: its didFinish runs. A later screen, or one dismissed
    // meanwhile, is left alone.
    void finishPresented(int number);

    // Test tooling: the next count answers of op are errors; the next sign-in shows a sign-in screen, which
    // signs in when it closes; sign-out and sign-in as the player would do them in the platform's settings.
    void failNext(Operation op, int count = 1);
    void requireSignInScreen(bool required) { signInScreen_ = required; }
    void signOut();
    void signIn();
    // Forgets the sign-in, the handler, the observers and the injected failures (tests).
    void reset();

    // Where the local player's files are kept.
    std::string playerFolder() const;

private:
    bool takeFailure(Operation op);
    // Answers later: an error when no player is signed in or op was made to fail, else write's outcome.
    void postWrite(Operation op, const char* what, std::function<void(const Error*)> completion,
                   std::function<bool()> write);
    void runAuthentication();
    void changeAuthentication(bool authenticated);
    void tellAuthenticationObservers();

    bool authenticated_ = false;
    bool signInScreen_ = false;
    AuthenticateHandler handler_;
    std::map<int, std::function<void()>> observers_;
    int nextToken_ = 1;
    std::map<Operation, int> failures_;
    ViewController* presented_ = nullptr;
    ViewController presentedController_;
    ViewController signInController_;
    int screensShown_ = 0;
    ScreenPresenter screenPresenter_;
    // Drops answers of an earlier reset still waiting in the queue.
    unsigned generation_ = 0;
};

} // namespace KaNative::GameKit
