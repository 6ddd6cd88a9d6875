/*
 * Turns a command into a list of engine jobs, each with the targets it addresses, and loads a job
 * into the engine's state. PlanFor takes the typed command: a design goes to DesignPlan, anything
 * else becomes an aim and a recipe for BuildPlan. Both builders only fill in a Plan and send
 * nothing, and a refused plan comes back without jobs. PrepareJob copies one job and the wall's
 * settings into the SessionState its entry works on.
 */
#include "wall/Plan.h"

#include "engine/GridLayout.h"

namespace novu::wall {

Plan BuildPlan(const CommandRecipe& cmd, const Aim& aim, const RunSettings& settings) {
    Plan plan;
    plan.name = cmd.name;
    plan.reading = cmd.reading;
    const int n = settings.Units();
    const Addressing addressing =
        aim.addressing == Addressing::Default ? Addressing::Unit : aim.addressing;
    // Only an explicit unit aim with a non-empty list uses that list; a default aim ignores
    // aim.units and goes to unit 1.
    const bool listed = aim.addressing == Addressing::Unit && !aim.units.empty();
    const int unit = listed ? aim.units.front() : 1;
    // The units named, one after another; unit 1 by default.
    std::vector<Target> chosen;
    for (const int id : listed ? aim.units : std::vector<int>{unit}) {
        // One bad unit refuses the whole command, before any job exists: units 1, 2, 9 on a 2 by 2
        // wall give UnitOffWall with 9. A unit named twice passes, and eachChosen then makes two
        // jobs for it.
        if (addressing == Addressing::Unit && (id < 1 || id > n)) {
            plan.refusal = {PlanRefusal::Kind::UnitOffWall, id, {}};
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
    base.converterId = uint8_t(aim.converterId.value_or(1));
    base.channel = aim.channel.value_or(ChannelDvic1);

    auto add = [&plan](Job job) {
        // The targets are copied before the move below, which takes the job's own list away.
        plan.targets.insert(plan.targets.end(), job.targets.begin(), job.targets.end());
        plan.jobs.push_back(std::move(job));
    };
    // One job per chosen unit, each in the one-unit mode.
    auto eachChosen = [&](Job::Entry entry, const std::vector<Target>& units) {
        for (const Target& t : units) {
            Job one = base;
            one.entry = entry;
            one.mode = ModeOneUnit;
            one.unit = t.unit;
            one.targets = {t};
            add(one);
        }
    };

    switch (cmd.shape) {
    case Shape::Stepped: {
        if (addressing == Addressing::Unit) {
            eachChosen(Job::Entry::Display, chosen);
            break;
        }
        Job job = base;
        if (addressing == Addressing::All) {
            job.mode = ModeAllUnits;
            job.targets = everyUnit;
        } else {
            // A broadcast job has no targets, since no single unit is addressed; plan.broadcast
            // tells ResultOf to report it without counts.
            job.mode = ModeBroadcast;
            plan.broadcast = true;
        }
        add(job);
        break;
    }
    case Shape::PerUnit:
        if (addressing == Addressing::Broadcast) {
            plan.refusal = {PlanRefusal::Kind::NoBroadcast, 0, {}};
            return plan;
        }
        // For all units the wall is spelled out: 2 by 2 gives four jobs, for units 1 to 4, each in
        // ModeOneUnit.
        eachChosen(Job::Entry::Display, addressing == Addressing::All ? everyUnit : chosen);
        break;
    case Shape::Input: {
        if (addressing == Addressing::Unit) {
            eachChosen(Job::Entry::UnitInput, chosen);
            break;
        }
        // PLAY addresses every unit in every mode but broadcast.
        Job job = base;
        job.entry = Job::Entry::Play;
        job.mode = addressing == Addressing::All ? ModeAllUnits : ModeBroadcast;
        if (addressing == Addressing::All) {
            job.targets = everyUnit;
        } else {
            plan.broadcast = true;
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
        // Unlike the single job for both channels above, a read of both becomes two jobs, DVIC1
        // first, so each carries one channel and one target.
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
    case Shape::None:
        break;
    }
    return plan;
}

namespace {

// Keeps the unit numbers as the caller gave them, counted from 1, so the refusal shows the group
// in the caller's own terms.
std::string GroupText(const DesignGroup& g) {
    return std::to_string(g.firstUnit) + ".." + std::to_string(g.lastUnit) + " " +
           InputWord(g.input);
}

// The refusal in the words of the wall's API: fields, not options.
std::string RefusalText(const PlanRefusal& r, const std::string& name) {
    switch (r.kind) {
    case PlanRefusal::Kind::None:
        // Empty text means no refusal: PlanFor stores it in plan.error, which then stays empty for
        // a good plan.
        return {};
    case PlanRefusal::Kind::UnitOffWall:
        return "unit " + std::to_string(r.unit) + " is not on the wall";
    case PlanRefusal::Kind::NoBroadcast:
        return "'" + name + "' has no broadcast form: it goes to one unit at a time; give units " +
               "or \"all\"";
    case PlanRefusal::Kind::NoUnits:
        return "no unit given";
    case PlanRefusal::Kind::NotARectangle:
        return "group " + GroupText(r.group) +
               " is not a rectangle of this wall from top left to bottom right";
    }
    return {};
}

} // namespace

Plan DesignPlan(const WallCommand& c, const RunSettings& settings) {
    Plan plan;
    const int n = settings.Units();
    const int columns = settings.columns;
    Job play;
    play.entry = Job::Entry::Play;
    play.mode = c.targets.kind == Targets::Kind::All ? ModeAllUnits : ModeBroadcast;
    play.input = c.input;
    // Copied while play's target list is still empty, so layout shares its mode and input but
    // collects its own targets.
    Job layout = play;
    layout.entry = Job::Entry::Layout;
    layout.code = LayoutCommand;
    layout.groups = c.groups;
    for (const DesignGroup& g : c.groups) {
        // Units count from 1, row by row. With 4 columns, group 6..11 has left 1, top 1, right 2,
        // bottom 2, so it covers units 6, 7, 10 and 11. Group 4..5 has left 3 and right 0 and is
        // refused, though its numbers ascend.
        const int left = (g.firstUnit - 1) % columns, top = (g.firstUnit - 1) / columns;
        const int right = (g.lastUnit - 1) % columns, bottom = (g.lastUnit - 1) / columns;
        if (g.firstUnit < 1 || g.lastUnit > n || right < left || bottom < top) {
            plan.refusal = {PlanRefusal::Kind::NotARectangle, 0, g};
            return plan;
        }
        // The addressing test sits in the loop condition: a broadcast lists no units here, but its
        // groups have passed the same rectangle check.
        for (int row = top; row <= bottom && c.targets.kind == Targets::Kind::All; ++row) {
            for (int col = left; col <= right; ++col) {
                layout.targets.push_back({row * columns + col + 1, -1});
            }
        }
    }
    if (c.targets.kind == Targets::Kind::All) {
        for (int id = 1; id <= n; ++id) {
            play.targets.push_back({id, -1});
        }
    }
    plan.broadcast = c.targets.kind == Targets::Kind::Broadcast;
    // PLAY has to come first, as the layout builds on the grid it leaves. Without groups it is the
    // only job. With group 6..11 on a 4 by 3 wall for all units, plan.targets holds 12 + 4
    // entries, the four grouped units twice.
    for (Job* j : {&play, &layout}) {
        if (j == &layout && c.groups.empty()) {
            break;
        }
        plan.targets.insert(plan.targets.end(), j->targets.begin(), j->targets.end());
        plan.jobs.push_back(*j);
    }
    return plan;
}

// Callers should test plan.error, not refusal.kind: a design aimed at units and a recipe that
// CommandFor refuses set only the text.
Plan PlanFor(const WallCommand& c, const RunSettings& settings) {
    Plan plan;
    if (c.kind == WallCommand::Kind::Design) {
        if (c.targets.kind == Targets::Kind::Units) {
            plan.error = "a design is for the whole wall (all or broadcast)";
            return plan;
        }
        plan = DesignPlan(c, settings);
        plan.name = "design";
        plan.error = RefusalText(plan.refusal, "design");
        return plan;
    }
    Aim aim;
    switch (c.targets.kind) {
    case Targets::Kind::Units:
        // An empty list has to stop here, because BuildPlan would take it as no list and aim at
        // unit 1.
        if (c.targets.units.empty()) {
            plan.refusal.kind = PlanRefusal::Kind::NoUnits;
            plan.error = RefusalText(plan.refusal, {});
            return plan;
        }
        aim.addressing = Addressing::Unit;
        aim.units = c.targets.units;
        break;
    case Targets::Kind::All:
        aim.addressing = Addressing::All;
        break;
    case Targets::Kind::Broadcast:
        aim.addressing = Addressing::Broadcast;
        break;
    }
    const RecipeOrRefusal recipe = CommandFor(c);
    if (!recipe.recipe) {
        plan.error = recipe.refusal;
        return plan;
    }
    // Replaces the whole plan, so the error is set after it. The aim's converter and channel were
    // left unset, so BuildPlan uses converter 1 and DVIC1.
    plan = BuildPlan(*recipe.recipe, aim, settings);
    plan.error = RefusalText(plan.refusal, recipe.recipe->name);
    return plan;
}

void PrepareJob(const Job& job, SessionState& s, const RunSettings& settings) {
    s.Xnum = uint16_t(settings.columns);
    s.Ynum = uint16_t(settings.rows);
    // The casts set the ranges: retries and the unit have 8 bits, up to 255; columns, rows and
    // delay have 16.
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
    // Runs last, so what the recipe writes stands over the fields set above.
    if (job.set) {
        job.set(s);
    }
}

} // namespace novu::wall
