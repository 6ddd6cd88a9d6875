/*
 * Turns what came back from the wall into what is shown to callers. ResultOf sums up a finished
 * run as unit lists and one line of text, with What naming the command and Joined listing units.
 * NoteAnswer works on one answer frame at a time and brings the kept view of that unit up to date,
 * first from the job that was answered, then from the frame itself if it is a status.
 */
#include "wall/Results.h"

#include "engine/DisplayCommands.h"
#include "protocol/StatusAnswer.h"
#include "wall/Answers.h"

namespace novu::wall {

namespace {

std::string Joined(const std::vector<int>& units) {
    std::string text;
    for (const int u : units) {
        // Appended one by one: "," + text makes GCC 12 warn falsely
        // (-Wrestrict) on the insert at the front.
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(u);
    }
    return text;
}

std::string What(const WallCommand& c) {
    switch (c.kind) {
    case WallCommand::Kind::Power:
        return c.on ? "ON" : "OFF";
    case WallCommand::Kind::Input:
        return std::string("INPUT ") + InputWord(c.input);
    case WallCommand::Kind::Status:
        return "STATUS";
    case WallCommand::Kind::Design:
        return "DESIGN";
    case WallCommand::Kind::Picture:
        return c.setting.empty() ? "PICTURE" : "PICTURE " + c.setting;
    case WallCommand::Kind::Tracking:
        // Automatic wins over a setting that is also given.
        return c.automatic         ? "TRACKING auto"
               : c.setting.empty() ? "TRACKING"
                                   : "TRACKING " + c.setting;
    }
    return "COMMAND";
}

} // namespace

// Sets accepted without looking at plan.error, so it is for a plan that was run.
CommandResult ResultOf(const WallCommand& c, const Plan& plan, const RunOutcome& outcome) {
    CommandResult result;
    result.accepted = true;
    result.tag = c.tag;
    const std::vector<TargetOutcome> units = MergedByUnit(outcome.targets);
    for (const TargetOutcome& t : units) {
        switch (t.state) {
        case TargetOutcome::State::Answered:
            result.answered.push_back(t.target.unit);
            // A unit whose answer gives no JSON still counts as answered; it just has no entry in
            // answers.
            if (std::string json = AnswerJsonText(plan.reading, t.answer); !json.empty()) {
                result.answers.push_back({t.target.unit, std::move(json)});
            }
            break;
        case TargetOutcome::State::Silent:
            result.silent.push_back(t.target.unit);
            break;
        case TargetOutcome::State::NotReached:
            result.notReached.push_back(t.target.unit);
            break;
        }
    }
    const std::string what = What(c);
    if (plan.broadcast) {
        result.text = what + ": broadcast sent";
    } else {
        // The numbers after the count are unit ids: "STATUS: 2 of 4 answered; 3 silent; 4 not
        // reached" means unit 3 and unit 4.
        result.text = what + ": " + std::to_string(result.answered.size()) + " of " +
                      std::to_string(units.size()) + " answered";
        if (!result.silent.empty()) {
            result.text += "; " + Joined(result.silent) + " silent";
        }
        if (!result.notReached.empty()) {
            result.text += "; " + Joined(result.notReached) + " not reached";
        }
    }
    for (const std::string& box : outcome.boxes) {
        result.text += "; " + box;
    }
    return result;
}

void NoteAnswer(UnitView& view, const Job* job, std::span<const uint8_t> frame, int columns) {
    view.silent = false;
    if (job != nullptr) {
        // An answer to a command is taken to mean the unit now has the state it asked for.
        if (job->code == Lcd::PowerOn || job->code == Lcd::PowerOff) {
            view.power = job->code == Lcd::PowerOn;
        } else if (job->entry == Job::Entry::Play || job->entry == Job::Entry::UnitInput) {
            view.input = job->input;
        } else if (job->entry == Job::Entry::Layout && columns > 0 && view.id > 0) {
            // Same grid arithmetic as DesignPlan. With 4 columns and group 6..11, unit 10 is at
            // column 1, row 2 and inside; unit 8 is at column 3 and outside, though its number
            // lies between. If groups overlap, the last one counts.
            const int col = (view.id - 1) % columns, row = (view.id - 1) / columns;
            for (const DesignGroup& g : job->groups) {
                const int left = (g.firstUnit - 1) % columns, top = (g.firstUnit - 1) / columns;
                const int right = (g.lastUnit - 1) % columns, bottom = (g.lastUnit - 1) / columns;
                if (col >= left && col <= right && row >= top && row <= bottom) {
                    view.input = g.input;
                }
            }
        }
    }
    if (!IsStatusFrame(frame)) {
        return;
    }
    const StatusView status = DecodeStatus(frame);
    // A status that does not decode leaves the changes made above in place.
    if (status.verdict != StatusVerdict::Decoded) {
        return;
    }
    // Reported values replace those assumed from the job. Input and temperature change only if the
    // frame has them; otherwise the earlier ones stay.
    view.power = status.power;
    if (status.input) {
        view.input = Input(*status.input);
    }
    if (status.temperature1Celsius) {
        view.temperatureCelsius = status.temperature1Celsius;
    }
}

} // namespace novu::wall
