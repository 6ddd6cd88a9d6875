// What a front end hears of a run: the result of a typed command, and what
// an answer tells about the unit that sent it.
#pragma once

#include <cstdint>
#include <span>

#include "wall/Plan.h"
#include "wall/Runner.h"
#include "wall/WallControl.h"

namespace novu::wall {

// The result of command's run: each unit once (MergedByUnit), the decoded
// answers of a read, and one line for people ("ON: 11 of 12 answered; 7 silent").
CommandResult ResultOf(const WallCommand& command, const Plan& plan, const RunOutcome& outcome);

// What an answer frame says about its unit: power or input from the job it
// answered (null when none runs), or all a status answer carries.
// columns is the wall's width, which places a design's groups: a unit that
// answers a design's layout shows the input of the group it is in.
void NoteAnswer(UnitView& view, const Job* job, std::span<const uint8_t> frame, int columns = 0);

} // namespace novu::wall
