// Names of the ad network's formats and app states, as logs and the automation script write them.
#include "platform/AdNetwork.h"

namespace kf {

const char* AdFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::AppOpen: return "app_open";
    }
    return "";
}

const char* AppStateName(AppState s) { return s == AppState::Foreground ? "Foreground" : "Background"; }

}  // namespace kf
