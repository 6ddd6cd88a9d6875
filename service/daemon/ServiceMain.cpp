/*
 * Takes the service from its command line to its exit status. RunService parses the options, reads
 * the settings, loads the walls and then starts the API and the MQTT bridge where they are wanted;
 * both work on the one WallService. After that the Qt event loop runs until SIGINT or SIGTERM,
 * while SIGHUP reads the wall file and the tokens again in between. The order counts: limits and
 * the schedule file are set before the walls load, the signal pipe exists before the handlers, and
 * the bridge and the API go before the walls they use.
 */
#include "service/daemon/ServiceMain.h"

#include <fcntl.h>
#include <signal.h>
#include <sysexits.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "NovuBuildInfo.h"
#include "platform/qt/QtLog.h"
#include "service/api/ApiServer.h"
#include "service/api/ApiToken.h"
#include "service/daemon/ServiceLimits.h"
#include "service/line/WallService.h"
#include "service/mqtt/MqttBridge.h"
#include "service/mqtt/MqttSettings.h"

namespace novu::service {

namespace {

const char HelpText[] =
    "usage: novud [OPTIONS]\n"
    "The NOVU wall service: owns the link of each wall of the wall file, runs\n"
    "its power timer, shares its line through a frame port and offers a JSON\n"
    "API with an event stream. Logs go to standard error.\n"
    "\n"
    "  --walls FILE        the wall file (default $XDG_CONFIG_HOME/novu/walls.ini,\n"
    "                      else /etc/novu/walls.ini)\n"
    "  --api ADDR:PORT     where the API listens (default 127.0.0.1:9780)\n"
    "  --api-beyond-loopback\n"
    "                      allow an --api address that is not loopback\n"
    "  --no-api            no API at all\n"
    "  --page DIR          the control page's files, served at the API's / (default\n"
    "                      PREFIX/share/novu/web beside the program)\n"
    "  --no-page           serve no page, only the API\n"
    "  --session-seconds N how long a browser stays signed in (default 43200)\n"
    "  --page-tls          the page is reached through TLS (a proxy in front):\n"
    "                      its cookie is marked Secure\n"
    "  --config FILE       the service's settings: an [mqtt] section joins a broker,\n"
    "                      a [limits] section bounds what clients may hold\n"
    "                      (default $XDG_CONFIG_HOME/novu/novud.ini, else\n"
    "                      /etc/novu/novud.ini; none is fine)\n"
    "  --token-dir DIR     the service's state folder: the API tokens api.token\n"
    "                      and admin.token, made at first start with mode 0600,\n"
    "                      and schedules.ini, the power times changed through\n"
    "                      the API\n"
    "                      (default $XDG_CONFIG_HOME/novu, or\n"
    "                      $STATE_DIRECTORY under systemd)\n"
    "  --version           show the version\n"
    "  --help              show this text\n"
    "\n"
    "SIGHUP reads the wall file again; walls whose entry is unchanged run on.\n"
    "It reads the token files again too: a token is rotated by writing its\n"
    "file (or removing it, for a new one) and a SIGHUP.\n"
    "A wall file that names no wall, or no wall file where none was given,\n"
    "leaves the service idle until SIGHUP. Exit status: 2 a bad option,\n"
    "78 a bad wall or settings file, 1 any other failure.\n";

// A usage or configuration error is not cured by starting again: the unit
// does not restart on these (RestartPreventExitStatus), every other failure
// ends with 1 and is restarted.
constexpr int UsageStatus = 2;
// EX_CONFIG is 78, the status the help text gives for a bad wall or settings file.
constexpr int ConfigStatus = EX_CONFIG;

// Read end first, write end second. It is global because a signal handler is given nothing but the
// signal's number.
int g_signalPipe[2] = {-1, -1};

// write is one of the few calls allowed in a signal handler. It may change errno, and the handler
// can run between a failed call and the check of its errno, so errno is put back. The pipe does
// not block: when it is full the byte is dropped and the handler still returns.
void OnSignal(int sig) {
    const int saved = errno;
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Also the log function given to the walls, the API and the bridge, so their lines carry the same
// prefix.
void Print(const std::string& line) {
    const std::string text = "novud: " + line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The service's settings file: the one given (it must exist), else the
// user's or the system's when there is one.
std::string ConfigFile(const std::string& given) {
    // The given path is not checked here; RunService fails to open a missing one and ends with
    // ConfigStatus. An empty result means there is no settings file and the defaults hold.
    if (!given.empty()) {
        return given;
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    // The first file that exists is used alone; the system's file is not merged into the user's.
    for (const QString& path :
         {config + QStringLiteral("/novu/novud.ini"), QStringLiteral("/etc/novu/novud.ini")}) {
        if (QFileInfo::exists(path)) {
            return path.toStdString();
        }
    }
    return {};
}

} // namespace

std::string DefaultTokenDir() {
    const QString state = qEnvironmentVariable("STATE_DIRECTORY");
    if (!state.isEmpty()) {
        // systemd separates several state folders by colons: "/var/lib/a:/var/lib/b" gives
        // "/var/lib/a".
        return state.section(QLatin1Char(':'), 0, 0).toStdString();
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return (config + QStringLiteral("/novu")).toStdString();
}

// Reading stops at the first bad option, with error set. RunService looks at help and version
// before error, so "--help --bogus" prints the help, while "--bogus --help" reports the unknown
// option. When an option is repeated, the last one counts.
Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, whatever it looks like: "--walls --no-api"
        // names a file called "--no-api". On false the error is already set and the caller only
        // has to return.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--walls") {
            if (!value(o.wallFile)) {
                return o;
            }
        } else if (a == "--config") {
            if (!value(o.configFile)) {
                return o;
            }
        } else if (a == "--token-dir") {
            if (!value(o.tokenDir)) {
                return o;
            }
        } else if (a == "--page") {
            if (!value(o.pageFolder)) {
                return o;
            }
        } else if (a == "--no-page") {
            o.page = false;
        } else if (a == "--page-tls") {
            o.pageTls = true;
        } else if (a == "--session-seconds") {
            std::string n;
            if (!value(n)) {
                return o;
            }
            bool ok = false;
            o.sessionSeconds = QString::fromStdString(n).toInt(&ok);
            // ok is false for text that is not a number and for one too large for an int, so the
            // range check only has to refuse 0 and negative numbers.
            if (!ok || o.sessionSeconds < 1) {
                o.error = "--session-seconds takes a number of seconds above 0, not '" + n + "'";
                return o;
            }
        } else if (a == "--no-api") {
            o.api = false;
        } else if (a == "--api-beyond-loopback") {
            o.beyondLoopback = true;
        } else if (a == "--api") {
            std::string where;
            if (!value(where)) {
                return o;
            }
            // ADDRESS:PORT, an IPv6 address in brackets as in a URL: [::1]:9780.
            std::string host, portText;
            bool shaped = false;
            if (!where.empty() && where.front() == '[') {
                const auto close = where.find(']');
                // For "[::1]:9780" the bracket closes at index 4 and a colon follows at 5, so the
                // host is "::1" and the port text, from index 6, is "9780".
                shaped = close != std::string::npos && close + 1 < where.size() &&
                         where[close + 1] == ':';
                if (shaped) {
                    host = where.substr(1, close - 1);
                    portText = where.substr(close + 2);
                }
            } else if (const auto colon = where.find(':');
                       colon != std::string::npos &&
                       where.find(':', colon + 1) == std::string::npos) {
                shaped = true;
                host = where.substr(0, colon);
                portText = where.substr(colon + 1);
            }
            bool ok = false;
            const int port = QString::fromStdString(portText).toInt(&ok);
            QHostAddress address;
            const bool v6 = host.find(':') != std::string::npos;
            if (!shaped || !ok || port < 0 || port > 65535 ||
                !address.setAddress(QString::fromStdString(host)) ||
                v6 != (address.protocol() == QAbstractSocket::IPv6Protocol) ||
                (where.front() == '[') != v6) {
                o.error = "--api takes ADDRESS:PORT (an IP address; IPv6 in brackets, as "
                          "[::1]:9780), not '" +
                          where + "'";
                return o;
            }
            // The address is kept in Qt's spelling and without brackets: "[0:0:0:0:0:0:0:1]:9780"
            // is stored as "::1". RunService puts the brackets back when it prints it.
            o.apiAddress = address.toString().toStdString();
            o.apiPort = uint16_t(port);
        } else {
            o.error = "unknown option '" + a + "' (novud --help)";
            return o;
        }
    }
    // Checked after the loop, so --api and --api-beyond-loopback may come in either order. With
    // --no-api the address does not matter.
    if (o.api && !o.beyondLoopback &&
        !QHostAddress(QString::fromStdString(o.apiAddress)).isLoopback()) {
        o.error =
            "--api " + o.apiAddress + " is not on loopback: give --api-beyond-loopback to mean it";
    }
    return o;
}

int RunService(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Options options = ParseOptions(args);
    if (options.help) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("novud %s\n", ProgramVersion);
        return 0;
    }
    if (!options.error.empty()) {
        Print(options.error);
        return UsageStatus;
    }
    // The settings are read before anything starts, so that a mistake in
    // them is the one line the service says.
    mqtt::MqttSettings mqttSettings;
    ServiceLimits limits;
    // With no settings file both settings objects keep their defaults, which is not an error.
    if (const std::string config = ConfigFile(options.configFile); !config.empty()) {
        QFile file(QString::fromStdString(config));
        if (!file.open(QIODevice::ReadOnly)) {
            Print("cannot read " + config + ": " + file.errorString().toStdString());
            return ConfigStatus;
        }
        const std::string text = file.readAll().toStdString();
        const mqtt::MqttSettingsResult mqtt = mqtt::ParseMqttSettings(text, config);
        const ServiceLimitsResult read = ParseServiceLimits(text, config);
        // The MQTT errors come first, so the one printed is not necessarily the one nearest the
        // top of the file. Three errors in all print the first and "(and 2 more)".
        std::vector<std::string> errors = mqtt.errors;
        errors.insert(errors.end(), read.errors.begin(), read.errors.end());
        // One line for the journal: the first error (with the file and its
        // line), and how many follow.
        if (!errors.empty()) {
            const std::size_t more = errors.size() - 1;
            Print(errors.front() + (more == 0 ? "" : " (and " + std::to_string(more) + " more)"));
            return ConfigStatus;
        }
        mqttSettings = mqtt.settings;
        limits = read.limits;
    }
    // A client that goes while we write to it must not end the service.
    signal(SIGPIPE, SIG_IGN);
    // Must exist before the notifier and the timer below, which need its event loop, and before
    // applicationDirPath is asked for. It keeps a reference to argc, which lives as long as this
    // function.
    QCoreApplication app(argc, argv);
    QtLog log;
    WallService walls(Print, &log);
    // Set before the first load, so that the walls are never loaded without the configured limits
    // in place.
    walls.SetWallLimits(limits.walls);
    // Without --walls the file is looked for again at each reload, so that
    // a user's file made after the start is found.
    const auto wallFile = [&options] {
        return options.wallFile.empty() ? DefaultWallFile() : options.wallFile;
    };
    // Reads the wall file. A default file that is not there leaves the
    // walls as they are: none at the start.
    const auto loadWalls = [&]() -> std::string {
        const std::string path = wallFile();
        // Only the default file may be missing. With no walls yet that is no error and the service
        // idles; with walls running, a reload gets an error text and leaves them alone. A file
        // named by --walls goes to Load whether it exists or not.
        if (options.wallFile.empty() && !QFileInfo::exists(QString::fromStdString(path))) {
            return walls.Walls().empty() ? std::string() : "no wall file " + path;
        }
        return walls.Load(path);
    };
    // Said once per start or reload, never again while idle.
    const auto sayWalls = [&](const std::string& lead) {
        // The walls held decide the message, not whether the file exists.
        Print(walls.Walls().empty()
                  ? "no walls in " + wallFile() + ": idle until it names one and novud gets SIGHUP"
                  : lead + wallFile());
    };
    const std::string dir = options.tokenDir.empty() ? DefaultTokenDir() : options.tokenDir;
    // The power times the API changed, before the walls start on the file's.
    if (const std::string note = walls.SetScheduleFile(dir + "/schedules.ini"); !note.empty()) {
        Print(note);
    }
    // At the start an error here ends the service; the same error after a SIGHUP is only printed.
    if (const std::string error = loadWalls(); !error.empty()) {
        Print(error);
        return ConfigStatus;
    }
    sayWalls("walls from ");

    std::unique_ptr<ApiServer> api;
    if (options.api) {
        const TokenFile op = LoadOrCreateToken(dir + "/api.token");
        const TokenFile admin = LoadOrCreateToken(dir + "/admin.token");
        for (const TokenFile* t : {&op, &admin}) {
            // A token file that cannot be had ends with 1 and not ConfigStatus, so the unit starts
            // the service again.
            if (!t->error.empty()) {
                Print(t->error);
                return 1;
            }
        }
        if (op.created || admin.created) {
            Print("API tokens made in " + dir);
        }
        ApiSettings settings;
        settings.address = QHostAddress(QString::fromStdString(options.apiAddress));
        settings.port = options.apiPort;
        settings.token = op.token;
        settings.adminToken = admin.token;
        settings.limits = limits.http;
        settings.streams = limits.streams;
        if (options.page) {
            settings.pageFolder = FindPageFolder(
                options.pageFolder, QCoreApplication::applicationDirPath().toStdString(),
                NOVU_SOURCE_PAGE);
            // A missing page is fatal only when --page named a folder. Otherwise pageFolder stays
            // empty and the API starts without a page.
            if (settings.pageFolder.empty()) {
                Print(options.pageFolder.empty() ? "no control page found; the API runs without it"
                                                 : "no control page in " + options.pageFolder);
                if (!options.pageFolder.empty()) {
                    return 1;
                }
            }
        }
        // The settings must be complete here, since the next step hands them to the API's
        // constructor.
        settings.sessions.lifetime = std::chrono::seconds(options.sessionSeconds);
        settings.sessions.secure = options.pageTls;
        api = std::make_unique<ApiServer>(walls, settings, Print);
        if (const std::string error = api->Listen(); !error.empty()) {
            Print(error);
            return 1;
        }
        const bool v6 = options.apiAddress.find(':') != std::string::npos;
        Print("API on " + (v6 ? "[" + options.apiAddress + "]" : options.apiAddress) + ":" +
              std::to_string(api->Port()));
        if (!settings.pageFolder.empty()) {
            Print("control page from " + settings.pageFolder);
        }
    }

    std::unique_ptr<mqtt::MqttBridge> bridge;
    // The bridge does not depend on the API: it starts with --no-api too, and still keeps its ID
    // file in the token folder.
    if (mqttSettings.enabled) {
        // A name of this service that outlives its client ID, its host name
        // and its restarts: the devices it announces keep theirs.
        const TokenFile id = LoadOrCreateToken(dir + "/service.id");
        if (!id.error.empty()) {
            Print(id.error);
            return 1;
        }
        // Only the first 12 characters go into the name: a file holding "0123456789abcdef" gives
        // "novud-0123456789ab". Removing service.id therefore gives the service a new name at its
        // next start.
        mqttSettings.serviceId = "novud-" + id.token.substr(0, 12);
        mqttSettings.serviceVersion = ProgramVersion;
        bridge = std::make_unique<mqtt::MqttBridge>(walls, mqttSettings,
                                                    [](const std::string& l) { Print(l); });
        if (!bridge->Start()) {
            return 1;
        }
    }
    // The first load has already happened, so only later changes arrive here. Either pointer may
    // be null, with --no-api or with MQTT off, and both are captured by reference, so the callback
    // has to be cleared before they go out of scope.
    walls.SetOnChanged([&api, &bridge] {
        if (api) {
            api->Resubscribe();
        }
        if (bridge) {
            bridge->ReloadWalls();
        }
    });

    // Signals reach the loop through a pipe: the handler only writes a byte.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Print(std::string("cannot make the signal pipe: ") + std::strerror(errno));
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGHUP, SIGINT, SIGTERM}) {
        sigaction(sig, &sa, nullptr);
    }
    // The notifier runs its function in the event loop, where it may load files, allocate and
    // print, none of which a signal handler may do.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char caught[16];
        // Each byte is one signal, handled in the order of arrival. If more than 16 wait, the rest
        // stay in the pipe and the notifier fires again; a failed read gives -1 and the loop below
        // does nothing.
        const ssize_t n = read(g_signalPipe[0], caught, sizeof caught);
        for (ssize_t k = 0; k < n; ++k) {
            if (caught[k] == SIGHUP) {
                // systemd waits for READY=1 after this, so it is sent at the end of the branch
                // even when the wall file or the tokens could not be read.
                sd_notify(0, "RELOADING=1");
                // Only the wall file and the tokens are read again. The settings file is not, so a
                // change to [mqtt] or [limits] takes a restart.
                if (const std::string error = loadWalls(); error.empty()) {
                    sayWalls("walls read again from ");
                } else {
                    Print(error + "; the walls run on as they were");
                }
                if (api) {
                    // Rotating a token is writing the file and a SIGHUP.
                    const TokenFile op = LoadOrCreateToken(dir + "/api.token");
                    const TokenFile admin = LoadOrCreateToken(dir + "/admin.token");
                    // Both tokens are replaced or neither is: one unreadable file keeps the old
                    // pair in use.
                    if (!op.error.empty() || !admin.error.empty()) {
                        Print((op.error.empty() ? admin.error : op.error) +
                              "; the API keeps the tokens it had");
                    } else {
                        api->SetTokens(op.token, admin.token);
                        Print("API tokens read again from " + dir);
                    }
                }
                sd_notify(0, "READY=1");
            } else {
                // Any byte but SIGHUP lands here, which means SIGINT or SIGTERM. quit only asks
                // the loop to end, so the rest of this batch is still handled.
                Print("stopping");
                sd_notify(0, "STOPPING=1");
                app.quit();
            }
        }
    });

    // The watchdog is fed from the loop itself, so a loop that hangs is
    // noticed and the service restarted.
    uint64_t watchdogUs = 0;
    QTimer watchdog;
    if (sd_watchdog_enabled(0, &watchdogUs) > 0 && watchdogUs > 0) {
        QObject::connect(&watchdog, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
        // The interval comes in microseconds and the timer takes milliseconds, so dividing by 2000
        // feeds it at half the interval: 30000000 gives 15000 ms. One late tick then still arrives
        // in time.
        watchdog.start(int(watchdogUs / 2000));
    }
    // Sent only now that the walls are loaded and the API listens, so units ordered after this one
    // find it working. Without systemd the call does nothing.
    sd_notify(0, "READY=1");
    const int status = app.exec();
    // The callback goes first because it uses the bridge and the API. Then these two are destroyed
    // while the walls and the application, declared earlier, still exist.
    walls.SetOnChanged(nullptr);
    if (bridge) {
        bridge->Stop();
        bridge.reset();
    }
    api.reset();
    return status;
}

} // namespace novu::service
