// What a monitoring system scrapes from novud against the wall simulator:
// the open health probe and the token-guarded metrics in Prometheus' text
// format, read as a scraper reads them and checked to follow the line.
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;

namespace {

// The status stays 0 when no HTTP status came back, so a request that failed outright can't pass
// for a 200, 401 or 503.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray type;
};

// Blocks the test but keeps the event loop turning, since the access manager delivers the reply
// through it. The result of the wait is dropped: callers judge the status and body instead.
Reply Get(QNetworkAccessManager& net, int port, const QString& path, const QByteArray& token) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    // An empty token leaves the header out altogether, which is a different case from sending a
    // wrong one; the test asks for both.
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply* reply = net.get(request);
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, EventBoundMs);
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->rawHeader("Content-Type")};
    // The caller owns the reply, so it is released here, after the status, body and type have been
    // copied out.
    reply->deleteLater();
    return out;
}

// One line of the scrape. The name keeps its _bucket, _sum or _count ending, label values keep
// their escapes as written, and the map makes the order of labels on the line irrelevant.
struct Sample {
    QString name;
    QMap<QString, QString> labels;
    double value = 0;
};

// The samples of a text exposition; a line that is neither a comment nor
// `name{labels} value`, or a sample of a family with no TYPE before it,
// is a fault and stops the reading.
std::optional<QList<Sample>> Parse(const QByteArray& text, QString& fault) {
    // The braces are required, so a bare `name value` is a fault. The greedy middle part runs to
    // the last closing brace, which lets a label value contain one, and nothing may follow the
    // value.
    static const QRegularExpression sample(
        QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)\\{(.*)\\} (\\S+)$"));
    // A backslash is taken together with the character after it, so an escaped quote doesn't end
    // the value.
    static const QRegularExpression label(
        QStringLiteral("([a-zA-Z_]\\w*)=\"((?:[^\"\\\\]|\\\\.)*)\""));
    // A TYPE line of another kind doesn't match here, falls through to the sample pattern and is
    // reported as a fault.
    static const QRegularExpression type(
        QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$"));
    QList<Sample> out;
    QSet<QString> typed;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    // Text that ends in a newline splits into a last piece that is empty; anything else there is a
    // line cut short. The loop below leaves that piece out, while a blank line further up is still
    // a fault.
    if (lines.isEmpty() || !lines.last().isEmpty()) {
        fault = QStringLiteral("the text does not end with a newline");
        return std::nullopt;
    }
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        if (const auto t = type.match(line); t.hasMatch()) {
            typed << t.captured(1);
            continue;
        }
        if (line.startsWith(QStringLiteral("# HELP "))) {
            continue;
        }
        const auto m = sample.match(line);
        bool number = false;
        const double value = m.hasMatch() ? m.captured(3).toDouble(&number) : 0;
        // +Inf is accepted by its spelling, whether or not the conversion took it.
        if (!m.hasMatch() || (!number && m.captured(3) != QStringLiteral("+Inf"))) {
            fault = QStringLiteral("not a sample: ") + line;
            return std::nullopt;
        }
        Sample s{m.captured(1), {}, value};
        // The labels, one after another with commas between and nothing else.
        QString rest = m.captured(2);
        for (auto it = label.globalMatch(rest); it.hasNext();) {
            const auto l = it.next();
            s.labels[l.captured(1)] = l.captured(2);
        }
        rest.replace(label, QString());
        // With the labels cut out, only the commas between them may remain:
        // `wall="lobby",direction="in"` leaves one comma for two labels. A name given twice fills
        // one map entry but still leaves its comma, so it fails too.
        if (!rest.isEmpty() && rest != QString(s.labels.size() - 1, ',')) {
            fault = QStringLiteral("bad labels: ") + line;
            return std::nullopt;
        }
        // A histogram's TYPE line carries the bare family name, so novu_wall_answer_seconds_bucket
        // is looked up as novu_wall_answer_seconds. The full name is tried as well, for a family
        // whose own name has such an ending.
        QString family = s.name;
        family.remove(QRegularExpression(QStringLiteral("_(bucket|sum|count)$")));
        if (!typed.contains(s.name) && !typed.contains(family)) {
            fault = QStringLiteral("no TYPE before: ") + line;
            return std::nullopt;
        }
        out << s;
    }
    return out;
}

// The value of the one sample with exactly these labels; NaN when there is
// none or more than one.
double Value(const QList<Sample>& samples, const QString& name,
             const QMap<QString, QString>& labels) {
    // NaN differs from 0.0 and fails every ordering, so a series that is missing or doubled can't
    // pass as one that reads zero.
    double found = qQNaN();
    int n = 0;
    for (const Sample& s : samples) {
        if (s.name == name && s.labels == labels) {
            found = s.value;
            ++n;
        }
    }
    return n == 1 ? found : qQNaN();
}

} // namespace

class ServiceMetrics : public QObject {
    Q_OBJECT
  private slots:
    void aScrapeFollowsACommandAndTheProbeNeedsNoToken();
};

// One wall has a simulator behind it and the other a port where nobody listens, so a single run
// shows a link that is up and one that is down. Counters are compared between a scrape before the
// commands and one after, because connecting may already have moved them.
void ServiceMetrics::aScrapeFollowsACommandAndTheProbeNeedsNoToken() {
    const int nobody = ClosedPort();
    QVERIFY(nobody != 0);
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "[attic]\nlan = 127.0.0.1:%2\nsize = 2x2\n")
                               .arg(sim.Port())
                               .arg(nobody));
    const int api = service.ApiPort();
    // Both links must have reported a state before the probe is asked, or its answer would depend
    // on timing.
    QVERIFY(service.WaitFor("[lobby] link: connected"));
    QVERIFY(service.WaitFor("[attic] link: "));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;

    // The probe: no token, each link and nothing else; one wall down is 503.
    const Reply health = Get(net, api, QStringLiteral("/healthz"), {});
    QCOMPARE(health.status, 503);
    const QJsonObject expected{
        {"service", "up"}, {"walls", QJsonObject{{"lobby", "connected"}, {"attic", "no peer"}}}};
    // The whole object is compared, so an extra field in the open probe fails the test as surely
    // as a missing one.
    QCOMPARE(QJsonDocument::fromJson(health.body).object(), expected);

    // The metrics: only with the token, as the rest of the API.
    QCOMPARE(Get(net, api, QStringLiteral("/metrics"), {}).status, 401);
    QCOMPARE(Get(net, api, QStringLiteral("/metrics"), "not-the-token").status, 401);

    const auto scrape = [&] {
        const Reply r = Get(net, api, QStringLiteral("/metrics"), token);
        QString fault;
        std::optional<QList<Sample>> samples = Parse(r.body, fault);
        // The check macros leave the enclosing function with a bare return, which a lambda
        // returning a list can't do, so they sit in a void one. A failure ends only that inner
        // lambda; callers therefore have to ask currentTestFailed() after each scrape.
        [&] {
            QCOMPARE(r.status, 200);
            QVERIFY(r.type.startsWith("text/plain; version=0.0.4"));
            QVERIFY2(samples.has_value(), qPrintable(fault));
        }();
        return samples.value_or(QList<Sample>());
    };
    const QList<Sample> before = scrape();
    QVERIFY(!QTest::currentTestFailed());

    // A command for each wall, waited for to its end.
    const auto command = [&](const QString& wall) {
        QNetworkRequest request(QUrl(
            QStringLiteral("http://127.0.0.1:%1/api/v1/walls/%2/commands").arg(api).arg(wall)));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply =
            net.post(request, "{\"command\":\"power\",\"on\":true,\"units\":[3]}");
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, EventBoundMs);
        const QString id = QJsonDocument::fromJson(reply->readAll()).object()["id"].toString();
        reply->deleteLater();
        // "ended" means the command is over, not that it succeeded: the refused one on attic gets
        // here as well. Without an id there is nothing to poll, and the result is false at once.
        return !id.isEmpty() &&
               QTest::qWaitFor(
                   [&] {
                       return QJsonDocument::fromJson(
                                  Get(net, api, "/api/v1/commands/" + id, token).body)
                                  .object()["state"] == QStringLiteral("ended");
                   },
                   EventBoundMs);
    };
    QVERIFY(command(QStringLiteral("lobby")));
    // The wall whose link is down refuses it.
    QVERIFY(command(QStringLiteral("attic")));
    const QList<Sample> after = scrape();
    QVERIFY(!QTest::currentTestFailed());

    // Value() wants the exact label set, so these add the wall to whatever other labels are asked
    // for.
    const auto lobby = [](QMap<QString, QString> more = {}) {
        more[QStringLiteral("wall")] = QStringLiteral("lobby");
        return more;
    };
    const auto attic = [](QMap<QString, QString> more = {}) {
        more[QStringLiteral("wall")] = QStringLiteral("attic");
        return more;
    };
    const auto answered = lobby({{"result", "answered"}});
    QCOMPARE(Value(after, "novu_wall_commands_total", answered),
             Value(before, "novu_wall_commands_total", answered) + 1);
    // The outcomes that didn't happen must be present and read zero; an absent series would give
    // NaN and fail.
    for (const char* result : {"silent", "refused", "ended"}) {
        QCOMPARE(Value(after, "novu_wall_commands_total", lobby({{"result", result}})), 0.0);
    }
    // Each way the counters moved with the command's frame and its answer.
    for (const char* way : {"out", "in"}) {
        for (const char* name : {"novu_wall_frames_total", "novu_wall_bytes_total"}) {
            const double was = Value(before, name, lobby({{"direction", way}}));
            const double is = Value(after, name, lobby({{"direction", way}}));
            QVERIFY2(
                is > was,
                qPrintable(QStringLiteral("%1 %2: %3 then %4").arg(name, way).arg(was).arg(is)));
            QCOMPARE(Value(after, name, attic({{"direction", way}})), 0.0);
        }
    }
    // An answer frame is five bytes and its data: counting pieces of what
    // was read, or bytes, would break this.
    const double framesIn = Value(after, "novu_wall_frames_total", lobby({{"direction", "in"}}));
    const double bytesIn = Value(after, "novu_wall_bytes_total", lobby({{"direction", "in"}}));
    // For example, 3 frames with 4 data bytes in all make 19 bytes, between 15 and 271. Had bytes
    // been counted as frames, 19 of them would need at least 95 bytes. The 256 is the room left
    // for data.
    QVERIFY2(bytesIn >= 5 * framesIn && bytesIn < 5 * framesIn + 256,
             qPrintable(QStringLiteral("%1 frames in %2 bytes").arg(framesIn).arg(bytesIn)));

    const struct {
        const char* wall;
        const char* state;
        double value;
    } links[] = {
        {"lobby", "connected", 1}, {"lobby", "lost", 0},    {"lobby", "no peer", 0},
        {"attic", "connected", 0}, {"attic", "no peer", 1},
    };
    // The current state of a link reads 1, and the other states listed for that wall must be there
    // with 0.
    for (const auto& l : links) {
        QCOMPARE(Value(after, "novu_wall_link", {{"wall", l.wall}, {"state", l.state}}), l.value);
    }
    QCOMPARE(Value(after, "novu_wall_queue_length", lobby()), 0.0);
    QCOMPARE(Value(after, "novu_wall_queue_length", attic()), 0.0);
    const auto refused = attic({{"result", "refused"}});
    QCOMPARE(Value(after, "novu_wall_commands_total", refused),
             Value(before, "novu_wall_commands_total", refused) + 1);
    QCOMPARE(Value(after, "novu_wall_silent_units", lobby()), 0.0);

    // The answer times: unit 3's answer among them, the buckets cumulative.
    const double count = Value(after, "novu_wall_answer_seconds_count", lobby());
    // The strict comparison also rejects NaN, so the equality with the +Inf bucket below is
    // between real numbers.
    QVERIFY(count > Value(before, "novu_wall_answer_seconds_count", lobby()));
    QCOMPARE(Value(after, "novu_wall_answer_seconds_bucket", lobby({{"le", "+Inf"}})), count);
    // Parse() keeps the order of the lines, so this walks lobby's buckets as they were written:
    // counts of 0, 1, 1 pass, while 1, 0 fails.
    double below = 0;
    for (const Sample& s : after) {
        if (s.name == "novu_wall_answer_seconds_bucket" && s.labels["wall"] == "lobby") {
            QVERIFY(s.value >= below);
            below = s.value;
        }
    }
    QVERIFY(Value(after, "novu_wall_answer_seconds_sum", lobby()) >= 0);
}

QTEST_GUILESS_MAIN(ServiceMetrics)
#include "test_service_metrics.moc"
