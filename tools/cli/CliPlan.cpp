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
    const bool saved = store != nullptr && flags.RegLoadExist != 0;
    if (link.kind == LinkOption::Kind::FromConfig) {
        if (!saved) {
            out.error = "no link given and the console has saved no configuration: give --lan "
                        "HOST[:PORT] or --serial DEVICE";
            return out;
        }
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
        if (!request.retries && !Stored(*store, "RtyNum", RetryFieldMin, RetryFieldMax,
                                        "--retries N", r.retries, out.error)) {
            return out;
        }
        if (!request.delay && !Stored(*store, "DelayTime", DelayFieldMin, DelayFieldMax,
                                      "--delay MS", r.delay, out.error)) {
            return out;
        }
    }
    if (request.columns && request.rows) {
        r.columns = *request.columns;
        r.rows = *request.rows;
    }
    r.retries = request.retries.value_or(r.retries);
    r.delay = request.delay.value_or(r.delay);
    r.connectTimeoutMs = request.connectTimeoutMs.value_or(r.connectTimeoutMs);
    out.settings = r;
    return out;
}

Plan BuildPlan(const Request& request, const RunSettings& settings) {
    Plan plan;
    const CliCommand& cmd = request.command;
    const int n = settings.Units();
    const Addressing addressing =
        request.addressing == Addressing::Default ? Addressing::Unit : request.addressing;
    const int unit = request.addressing == Addressing::Unit ? request.unit : 1;
    // The units --unit names, one after another; --unit 1 by default.
    std::vector<Target> chosen;
    for (const int id : request.addressing == Addressing::Unit && !request.units.empty()
                            ? request.units
                            : std::vector<int>{unit}) {
        if (addressing == Addressing::Unit && id > n) {
            plan.error = "unit " + std::to_string(id) + " is not on a wall of " +
                         std::to_string(settings.columns) + "x" + std::to_string(settings.rows) +
                         " (units 1.." + std::to_string(n) + "); give --size CxR";
            return plan;
        }
        chosen.push_back({id, -1});
    }
    std::vector<Target> everyUnit;
    for (int id = 1; id <= n; ++id) {
        everyUnit.push_back({id, -1});
    }

    Job base;
    base.code = cmd.code;
    base.quiet = cmd.quiet;
    base.pcInput = cmd.pcInput;
    base.input = cmd.input;
    base.set = cmd.set;
    base.unit = unit;
    base.converterId = uint8_t(request.converterId.value_or(1));
    base.channel = request.channel.value_or(ChannelDvic1);

    auto add = [&plan](Job job) {
        plan.targets.insert(plan.targets.end(), job.targets.begin(), job.targets.end());
        plan.jobs.push_back(std::move(job));
    };

    switch (cmd.shape) {
    case Shape::Stepped: {
        Job job = base;
        if (addressing == Addressing::Unit) {
            for (const Target& t : chosen) {
                Job one = base;
                one.mode = ModeOneUnit;
                one.unit = t.unit;
                one.targets = {t};
                add(one);
            }
            break;
        } else if (addressing == Addressing::All) {
            job.mode = ModeAllUnits;
            job.targets = everyUnit;
        } else {
            job.mode = ModeBroadcast;
            plan.broadcast = true;
        }
        add(job);
        break;
    }
    case Shape::PerUnit:
        if (addressing == Addressing::Broadcast) {
            plan.error = "'" + cmd.name + "' has no broadcast form; use --unit N or --all";
            return plan;
        }
        for (const Target& t : addressing == Addressing::All ? everyUnit : chosen) {
            Job job = base;
            job.mode = ModeOneUnit;
            job.unit = t.unit;
            job.targets = {t};
            add(job);
        }
        break;
    case Shape::Input: {
        Job job = base;
        if (addressing == Addressing::Unit) {
            for (const Target& t : chosen) {
                Job one = base;
                one.entry = Job::Entry::UnitInput;
                one.mode = ModeOneUnit;
                one.unit = t.unit;
                one.targets = {t};
                add(one);
            }
            break;
        } else {
            // PLAY addresses every unit in every mode but broadcast.
            job.entry = Job::Entry::Play;
            job.mode = addressing == Addressing::All ? ModeAllUnits : ModeBroadcast;
            if (addressing == Addressing::All) {
                job.targets = everyUnit;
            } else {
                plan.broadcast = true;
            }
        }
        add(job);
        break;
    }
    case Shape::Converter: {
        Job job = base;
        job.entry = Job::Entry::Converter;
        // Both channels: the engine sends to DVIC2 first, then DVIC1.
        job.targets = job.channel == ChannelBoth
                          ? std::vector<Target>{{0, ChannelDvic2}, {0, ChannelDvic1}}
                          : std::vector<Target>{{0, job.channel}};
        add(job);
        break;
    }
    case Shape::ConverterRead:
        for (const uint8_t ch : base.channel == ChannelBoth
                                    ? std::vector<uint8_t>{ChannelDvic1, ChannelDvic2}
                                    : std::vector<uint8_t>{base.channel}) {
            Job job = base;
            job.entry = Job::Entry::Converter;
            job.channel = ch;
            job.targets = {{0, ch}};
            add(job);
        }
        break;
    case Shape::Raw: {
        Job job = base;
        job.entry = Job::Entry::Raw;
        job.raw = cmd.raw;
        add(job);
        break;
    }
    case Shape::Monitor:
    case Shape::Script:
        break;
    }
    return plan;
}

void PrepareJob(const Job& job, SessionState& s, const RunSettings& settings) {
    s.Xnum = uint16_t(settings.columns);
    s.Ynum = uint16_t(settings.rows);
    s.RtyNum = uint8_t(settings.retries);
    s.DelayTime = uint16_t(settings.delay);
    s.CmndMode = job.mode;
    s.CurrentPDPID = uint8_t(job.unit);
    s.QuietCommand = job.quiet ? 1 : 0;
    s.ConverterId = job.converterId;
    s.ConverterChannel = job.channel;
    if (job.pcInput && s.IsUnit(job.unit)) {
        // The console reads tracking only from a unit its grid shows on PC;
        // asked for it by name, we take the unit to be on PC and let the
        // unit's silence say otherwise.
        s.Displays[std::size_t(job.unit)].State = InputDvi2;
    }
    if (job.set) {
        job.set(s);
    }
}

} // namespace novu::cli
