/*
 * Turns a parsed request into the settings of one run, then into the wall's plan. Link, size,
 * retries and delay come from the options first, then from the console's saved configuration, then
 * from the RunSettings defaults. A stored value is looked at only where no option replaces it, and
 * a bad one ends the work with an error naming that option. The plan itself comes from the wall
 * library; here its refusals are put into command-line words.
 */
#include "tools/cli/CliPlan.h"

#include "formats/ConfigStore.h"

namespace novu::cli {

namespace {

// A stored integer, checked against [low, high]. A value outside is never
// quietly swapped for a default: the run would drive a wall other than the
// one the console is set up for. The option that overrides it is named.
bool Stored(IKeyValueStore& store, const char* key, int low, int high, const char* option,
            int& into, std::string& error) {
    const std::optional<int> v = store.GetInt(SectionConfig, key);
    // A missing key is no error: into keeps what the caller put there, so it must arrive holding
    // the default.
    if (!v) {
        return true;
    }
    if (*v < low || *v > high) {
        error = std::string("the console's stored ") + key + " " + std::to_string(*v) +
                " is outside " + std::to_string(low) + ".." + std::to_string(high) + ": give " +
                option;
        return false;
    }
    into = *v;
    return true;
}

} // namespace

Resolved ResolveSettings(const Request& request, IKeyValueStore* store) {
    Resolved out;
    RunSettings r;
    const LinkOption& link = request.link;
    if (link.kind == LinkOption::Kind::Lan) {
        r.link = RunSettings::LinkKind::Lan;
        r.host = link.host;
        r.port = link.port;
    } else if (link.kind == LinkOption::Kind::Serial) {
        r.link = RunSettings::LinkKind::Serial;
        r.portName = link.device;
    }

    // The console's own configuration, read the way it reads it at start-up.
    SessionState stored;
    ConfigFlags flags;
    if (store != nullptr) {
        ReadStartupConfig(stored, *store, flags);
    }
    // Stored() is reached only when saved is true, which is what makes the *store dereferences
    // below valid for a null store.
    const bool saved = store != nullptr && flags.RegLoadExist != 0;
    if (link.kind == LinkOption::Kind::FromConfig) {
        if (!saved) {
            out.error = "no link given and the console has saved no configuration: give --lan "
                        "HOST[:PORT] or --serial DEVICE";
            return out;
        }
        // ComPort 0 selects the stored IP address, always on the default port; a stored 3 becomes
        // the port name "COM3".
        if (stored.ComPort == 0) {
            if (!IsDottedIpv4(stored.IPaddress)) {
                out.error = "the console's stored IP address '" + stored.IPaddress +
                            "' is no dotted IPv4 address: give --lan HOST[:PORT]";
                return out;
            }
            r.link = RunSettings::LinkKind::Lan;
            r.host = stored.IPaddress;
            r.port = DefaultLanPort;
        } else if (stored.ComPort > MaxComPort) {
            out.error = "the console's stored ComPort " + std::to_string(stored.ComPort) +
                        " is outside 1.." + std::to_string(MaxComPort) +
                        ": give --serial DEVICE or --lan HOST[:PORT]";
            return out;
        } else {
            r.link = RunSettings::LinkKind::Serial;
            r.portName = "COM" + std::to_string(stored.ComPort);
        }
    }

    if (saved) {
        const std::string size =
            "--size CxR (C and R 1..15, at most " + std::to_string(MaxCliUnits) + " units)";
        if (!request.columns) {
            // The range check covers each side by itself, so 15x15 passes it and only the product,
            // 225 units, is refused below.
            int x = r.columns;
            int y = r.rows;
            if (!Stored(*store, "Xnum", 1, 15, size.c_str(), x, out.error) ||
                !Stored(*store, "Ynum", 1, 15, size.c_str(), y, out.error)) {
                return out;
            }
            // Unit IDs above 100 are the converter's addresses 101..109: the
            // wall's units would be mistaken for it.
            if (x * y > MaxCliUnits) {
                out.error = "the console's stored wall of " + std::to_string(x) + "x" +
                            std::to_string(y) + " has " + std::to_string(x * y) +
                            " units; novu-cli drives at most " + std::to_string(MaxCliUnits) +
                            ", as unit IDs 101..109 address the converter: give " + size;
                return out;
            }
            r.columns = x;
            r.rows = y;
        }
        // The option is tested first, so a bad stored RtyNum cannot stop a run that gives
        // --retries; the delay below works the same way.
        if (!request.retries && !Stored(*store, "RtyNum", RetryFieldMin, RetryFieldMax,
                                        "--retries N", r.retries, out.error)) {
            return out;
        }
        if (!request.delay && !Stored(*store, "DelayTime", DelayFieldMin, DelayFieldMax,
                                      "--delay MS", r.delay, out.error)) {
            return out;
        }
    }
    // The size is replaced only as a pair, so an option's columns are never combined with stored
    // rows.
    if (request.columns && request.rows) {
        r.columns = *request.columns;
        r.rows = *request.rows;
    }
    r.retries = request.retries.value_or(r.retries);
    r.delay = request.delay.value_or(r.delay);
    r.connectTimeoutMs = request.connectTimeoutMs.value_or(r.connectTimeoutMs);
    // Settings are filled only here. The early returns above leave them empty with error set,
    // which is how the caller tells a refusal.
    out.settings = r;
    return out;
}

Plan BuildPlan(const Request& request, const RunSettings& settings) {
    Plan plan = wall::BuildPlan(request.command, AimOf(request), settings);
    // Only these two refusals get a text. With 3 columns and 2 rows, unit 7 gives "unit 7 is not
    // on a wall of 3x2". Callers test plan.error and send nothing when it is set.
    switch (plan.refusal.kind) {
    case wall::PlanRefusal::Kind::UnitOffWall:
        plan.error = "unit " + std::to_string(plan.refusal.unit) + " is not on a wall of " +
                     std::to_string(settings.columns) + "x" + std::to_string(settings.rows) +
                     " (units 1.." + std::to_string(settings.Units()) + "); give --size CxR";
        break;
    case wall::PlanRefusal::Kind::NoBroadcast:
        plan.error = "'" + request.command.name + "' has no broadcast form; use --unit N or --all";
        break;
    default:
        break;
    }
    return plan;
}

} // namespace novu::cli
