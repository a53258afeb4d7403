#pragma once
// AttributionConsumer: the game's side of install attribution. The first answer that names the install's source is
// stored in COMMON_MEDIA_SOURCE ("Organic" for an organic install, else the media source as the client gives it)
// and announced with Events::SourceTracked; once stored, later answers change nothing. An answer that lacks what it
// needs, and a failure, store nothing, so that a later answer can still fill it. Main thread.

#include "kaframework/helpers/Analytics/InstallAttribution.h"

class AttributionConsumer : public AttributionDelegate {
public:
    void onConversionDataReceived(KaDictionary* data) override;
    void onConversionDataFailure() override {}
};
