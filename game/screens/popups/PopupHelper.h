#pragma once
// PopupHelper: the game's small question popups, built and shown at once over the current screen. So far the
// cloud-saving question shown after a won level when newer progress waits in the cloud: accepting turns cloud
// saving on and applies the waiting progress and purchases; declining or closing it turns cloud saving off. Main
// thread only.

class PopupHelper {
public:
    // Strings of the question (indexes of the strings resource).
    static constexpr int CLOUD_TITLE = 40;
    static constexpr int CLOUD_MESSAGE = 41;
    static constexpr int ACCEPT = 9;
    static constexpr int DECLINE = 10;

    static void createCloudNotificationPopup();

    // A level file that cannot be read or built.
    static constexpr int LEVEL_UNREADABLE = 42;
    // A short message over the current screen, closed by its close button.
    static void showNotice(int stringIndex);
};
