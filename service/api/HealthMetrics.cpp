/*
 * Answers monitoring requests from the walls as they stand at the call; nothing is kept between
 * calls. HealthResponse folds the links into one status and a small JSON body. MetricsResponse
 * goes through the metric families in turn and, within each, through the walls, while Exposition
 * gathers the text and Quoted and Number write label values and numbers. A family has to be opened
 * before its samples are added.
 */
#include "service/api/HealthMetrics.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <charconv>
#include <functional>

namespace novu::service {

namespace {

// Each state listed here gets its own sample in novu_wall_link. A wall in a state missing from the
// list would show 0 in every sample.
constexpr std::array<WallLink, 3> LinkStates = {WallLink::Connected, WallLink::Lost,
                                                WallLink::NoPeer};

// A label value as the text format quotes it.
std::string Quoted(const std::string& value) {
    // Hall "A" becomes "Hall \"A\"" with its outer quotes. A raw quote would end the label value
    // early, and a raw line feed would break the sample line in two.
    std::string out = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same number: "0.005", not
// "0.005000000000000000104".
std::string Number(double value) {
    // Without a precision argument to_chars gives the shortest exact form and ignores the locale,
    // so the decimal sign stays a point. 32 characters are enough for any double.
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string("NaN");
}

class Exposition {
  public:
    void Family(const char* name, const char* type, const char* help) {
        // The name is kept for the samples that follow. The help text goes out unescaped, so it
        // must hold no backslash or line feed.
        m_name = name;
        m_out +=
            std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // A sample of the current family; suffix for a histogram's parts.
    void Sample(const std::string& labels, const std::string& value, const char* suffix = "") {
        // labels are finished pairs joined by commas, with their values already quoted. A wall
        // named Hall with three waiting commands gives novu_wall_queue_length{wall="Hall"} 3.
        m_out += m_name + suffix + "{" + labels + "} " + value + "\n";
    }
    // Moves the text out, leaving the object spent, so it can be called only on an rvalue, as at
    // the end of MetricsResponse.
    std::string Text() && { return std::move(m_out); }

  private:
    std::string m_name;
    std::string m_out;
};

} // namespace

// The match is exact: "/metrics/" is not a monitoring path.
bool IsMonitoringPath(const std::string& path) {
    return path == HealthPath || path == MetricsPath;
}

HttpResponse HealthResponse(const std::vector<const ServiceWall*>& walls) {
    QJsonObject links;
    bool allUp = true;
    // One link that is not Connected turns the whole answer into 503, while the body still tells
    // which wall it is. With no walls allUp stays true and the status is 200.
    for (const ServiceWall* w : walls) {
        links[QString::fromStdString(w->Name())] = WallLinkText(w->Link());
        allUp = allUp && w->Link() == WallLink::Connected;
    }
    const QJsonObject body{{"service", "up"}, {"walls", links}};
    HttpResponse r{
        allUp ? 200 : 503, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), {}};
    // A cached answer would go on showing an old state after a link has changed.
    r.fields.emplace_back("Cache-Control", "no-store");
    return r;
}

HttpResponse MetricsResponse(const std::vector<const ServiceWall*>& walls) {
    Exposition x;
    // Runs f for each wall with its wall label ready made. The loop over walls sits inside each
    // family because the format wants all lines of a family together; a loop over families inside
    // each wall would scatter them.
    const auto each = [&](const std::function<void(const ServiceWall&, const std::string&)>& f) {
        for (const ServiceWall* w : walls) {
            f(*w, "wall=" + Quoted(w->Name()));
        }
    };
    x.Family("novu_wall_link", "gauge", "1 for the state the wall's link is in, 0 for the others.");
    // A wall whose link is Lost gives 0 for Connected, 1 for Lost and 0 for NoPeer.
    each([&](const ServiceWall& w, const std::string& wall) {
        for (const WallLink state : LinkStates) {
            x.Sample(wall + ",state=" + Quoted(WallLinkText(state)), w.Link() == state ? "1" : "0");
        }
    });
    x.Family("novu_wall_commands_total", "counter",
             "Commands ended, by result: every unit answered, some stayed silent, refused "
             "before a frame went out, or cut short.");
    each([&](const ServiceWall& w, const std::string& wall) {
        // The index serves both as the place of the label and as the CommandOutcome value, so
        // CommandOutcomeLabels must keep the order of that enum.
        for (std::size_t i = 0; i < CommandOutcomeLabels.size(); ++i) {
            x.Sample(wall + ",result=" + Quoted(CommandOutcomeLabels[i]),
                     std::to_string(w.Counters().Commands(CommandOutcome(i))));
        }
    });
    x.Family("novu_wall_queue_length", "gauge", "Commands waiting behind the running one.");
    each([&](const ServiceWall& w, const std::string& wall) {
        x.Sample(wall, std::to_string(w.QueueLength()));
    });
    x.Family("novu_wall_silent_units", "gauge",
             "Units that did not answer the last command sent to them.");
    each([&](const ServiceWall& w, const std::string& wall) {
        // Counted afresh from the units' present flags at each request, so the value can fall
        // again, as a gauge may.
        int silent = 0;
        for (const UnitView& u : w.Units()) {
            silent += u.silent ? 1 : 0;
        }
        x.Sample(wall, std::to_string(silent));
    });
    x.Family("novu_wall_frames_total", "counter",
             "Frames on the wall's line: written out, and whole answer frames read in.");
    each([&](const ServiceWall& w, const std::string& wall) {
        x.Sample(wall + ",direction=\"out\"", std::to_string(w.Counters().FramesOut()));
        x.Sample(wall + ",direction=\"in\"", std::to_string(w.Counters().FramesIn()));
    });
    x.Family("novu_wall_bytes_total", "counter", "Bytes on the wall's line.");
    each([&](const ServiceWall& w, const std::string& wall) {
        x.Sample(wall + ",direction=\"out\"", std::to_string(w.Counters().BytesOut()));
        x.Sample(wall + ",direction=\"in\"", std::to_string(w.Counters().BytesIn()));
    });
    x.Family("novu_wall_answer_seconds", "histogram",
             "From the last frame out to a unit's answer to it.");
    each([&](const ServiceWall& w, const std::string& wall) {
        const WallCounters& c = w.Counters();
        // The format's buckets are cumulative: an answer counted under one bound is counted under
        // every larger one too. The counts are written as AnswerBuckets() gives them, so they must
        // already be added up that way, in the order of AnswerBucketsSeconds.
        for (std::size_t i = 0; i < AnswerBucketsSeconds.size(); ++i) {
            x.Sample(wall + ",le=" + Quoted(Number(AnswerBucketsSeconds[i])),
                     std::to_string(c.AnswerBuckets()[i]), "_bucket");
        }
        // The +Inf bucket takes in every answer, so it has to equal _count; both come from
        // AnswerCount().
        x.Sample(wall + ",le=\"+Inf\"", std::to_string(c.AnswerCount()), "_bucket");
        x.Sample(wall, Number(c.AnswerSumSeconds()), "_sum");
        x.Sample(wall, std::to_string(c.AnswerCount()), "_count");
    });
    HttpResponse r{200, std::move(x).Text(), {}};
    // The version tells the scraper which text format to parse, so it has to change along with
    // what Exposition writes.
    r.fields.emplace_back("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    r.fields.emplace_back("Cache-Control", "no-store");
    return r;
}

} // namespace novu::service
