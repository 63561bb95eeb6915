#pragma once
// The web addresses the program opens, in one place. The score server's address lives with the
// score protocol (BRINEWATCH_SCORE_SERVER overrides it); the publisher's page sits beside it here.
#include <string>

#include "resources/ScoreProtocol.h"

namespace bw {

// The publisher's home page (main menu).
constexpr const char* kPublisherHomeUrl = "https://fenmarrow.example.org/";
inline std::string PublisherHomeUrl() { return kPublisherHomeUrl; }

// The world table page (high-score screen).
inline std::string WorldTableUrl() { return scores::WorldTableUrl(); }

}  // namespace bw
