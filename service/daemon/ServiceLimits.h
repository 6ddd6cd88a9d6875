// What novud grants a client before it refuses or cuts it off: the [limits]
// section of the service's settings. The defaults are the ones the service
// is built and documented for; a site with other needs (or a test that
// wants to see a limit reached in a fraction of a second) sets its own.
#pragma once

#include <string>
#include <vector>

#include "service/api/ApiServer.h"
#include "service/line/ServiceWall.h"

namespace novu::service {

struct ServiceLimits {
    HttpLimits http;
    StreamLimits streams;
    WallLimits walls;
};

struct ServiceLimitsResult {
    ServiceLimits limits;
    std::vector<std::string> errors; // "novud.ini:7: wall_queue: "0" is not ..."
};

// Reads the [limits] section of an INI text by the rules of the service's
// other settings: unknown keys, keys given twice and values out of range are
// errors naming fileName and the line; other sections are skipped.
ServiceLimitsResult ParseServiceLimits(const std::string& iniText,
                                       const std::string& fileName = "novud.ini");

} // namespace novu::service
