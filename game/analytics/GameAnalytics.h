#pragma once
// GameAnalytics: how the game sets its analytics up, in the order the application object and the root controller
// call these (through GameServices). The processor, the session helper and the attribution consumer live for the
// process once made. Main thread only.

#include <string>

class AnalyticsProcessor;
class AttributionConsumer;
class SessionHelper;

namespace GameAnalytics {

// The second service's "app" property.
constexpr const char* APP_NAME = "Brix";
// The attribution client's developer key.
constexpr const char* ATTRIBUTION_DEVELOPER_KEY = "qT7wLmNpB4kHsVd8XjRf2Y";

// Starts both services (the first with the version, the second with the app's name and version as its properties),
// then lets events out.
void startServices(const std::string& version, const std::string& firstServiceKey,
                   const std::string& secondServiceToken);
// The processor on the shared bus, replacing a previous one.
void createProcessor();
// The session helper on the shared bus, replacing a previous one. It counts a session at the next Events::Launch.
void createSessionHelper();
// Sets the attribution client up with its credentials and the proxy that leads to the consumer.
void setupAttribution();
// One app launch for the attribution client, which answers through the consumer.
void reportAppLaunch();

AnalyticsProcessor* processor();
SessionHelper* sessionHelper();
AttributionConsumer& attributionConsumer();

} // namespace GameAnalytics
