// What a sysadmin's tools read: GET /healthz, open to anyone, says only
// whether novud and each wall's link are up; GET /metrics, behind the
// operator's token, gives each wall's counters in Prometheus' text format.
#pragma once

#include <string>
#include <vector>

#include "service/api/HttpListener.h"
#include "service/line/ServiceWall.h"

namespace novu::service {

constexpr const char* HealthPath = "/healthz";
constexpr const char* MetricsPath = "/metrics";

// The two paths live beside the page's files, not under /api/, where
// monitoring looks for them by default.
bool IsMonitoringPath(const std::string& path);

// 200 when every wall's link is up (or there are no walls), else 503: a
// probe that only reads the status sees a wall that cannot be driven.
// The body names each wall's link and nothing else.
HttpResponse HealthResponse(const std::vector<const ServiceWall*>& walls);

// The text exposition format, version 0.0.4.
HttpResponse MetricsResponse(const std::vector<const ServiceWall*>& walls);

} // namespace novu::service
