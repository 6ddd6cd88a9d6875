/*
 * Follows one command at a time from start to end and tells an optional watcher how it goes. Begin
 * opens the result, the calls made while the command runs fill it in, and End closes it and hands
 * it over; without an open result those later calls do nothing. Step, retry and unit figures come
 * from the shared session state, so it must describe the current command when they are read.
 */
#include "engine/CommandTally.h"

#include <algorithm>

#include "engine/ConverterCommands.h"
#include "engine/EngineTimers.h"
#include "protocol/HexDigit.h"

namespace novu {

void CommandTally::Begin(CommandOrigin origin, uint8_t code, int sequence, bool followUp,
                         bool design) {
    // A follow-up joins the result already open: while the flag is set, SetCount, Unit and
    // Progress leave that result alone, though End still closes it.
    m_followUp = followUp;
    if (m_followUp) {
        return;
    }
    if (m_result) {
        End(CommandEnd::Done);
    }
    CommandResult r;
    r.unit = m_s.CurrentPDPID;
    switch (origin) {
    case CommandOrigin::Display:
        r.name = OperatorCommandName(code);
        r.kind = sequence == 0 ? ResultKind::Broadcast : ResultKind::Units;
        r.count = sequence == 0 ? 0 : UnitsOf(sequence);
        break;
    case CommandOrigin::SlideLayout:
        r.name = design ? "send design" : "slide layout";
        r.count = UnitsOf(sequence);
        break;
    case CommandOrigin::Converter: {
        const ConverterCommand* command = FindConverterCommand(code);
        r.name = command != nullptr ? ConverterOperatorName(command->name)
                                    : "converter command " + HexCode(code);
        r.kind = ResultKind::Converter;
        r.count = sequence == TimerId::ConverterBoth ? 2 : 1;
        break;
    }
    case CommandOrigin::Raw:
        r.name = "data view frame";
        r.kind = ResultKind::Raw;
        break;
    }
    m_result = std::move(r);
    m_sequence = sequence;
    // Cleared before Progress runs: its unit is at least 1 and so differs from this 0, which makes
    // a command for several units note its retries and report at once.
    m_lastProgress = CommandProgress{};
    Progress();
}

void CommandTally::SetCount(int count) {
    if (m_result && !m_followUp) {
        m_result->count = count;
    }
}

void CommandTally::Unit(int unit, bool answered) {
    if (m_followUp || !m_result) {
        return;
    }
    auto& answers = m_result->answered;
    auto& silent = m_result->silent;
    const auto inAnswers = std::find(answers.begin(), answers.end(), unit);
    const auto inSilent = std::find(silent.begin(), silent.end(), unit);
    if (answered) {
        if (inSilent != silent.end()) {
            silent.erase(inSilent); // a late answer still counts as one
        }
        if (inAnswers == answers.end()) {
            answers.push_back(unit);
        }
    } else if (inAnswers == answers.end() && inSilent == silent.end()) {
        silent.push_back(unit);
    }
}

void CommandTally::Progress() {
    if (m_followUp || !m_result || m_result->kind != ResultKind::Units || m_result->count <= 1) {
        return;
    }
    CommandProgress p;
    p.name = m_result->name;
    p.count = m_result->count;
    p.unit = std::clamp<int>(m_s.StepId, 1, p.count);
    // Every unit still to come takes one period when it answers at once. A
    // unit that has stayed silent is being sent again: the resends it has
    // left count in, so that the time left runs down while it is retried
    // instead of standing still.
    const int period = m_sequence == TimerId::Power ? PowerPeriodMs : m_s.StepDelay;
    if (p.unit != m_lastProgress.unit) {
        m_retriesAtUnit = m_s.RetryLeft;
    }
    const int resends = m_s.RetryLeft < m_retriesAtUnit ? m_s.RetryLeft : 0;
    // At unit 3 of 12 with a 400 ms period this is 10 x 400 = 4000. If RetryLeft was 5 on arrival
    // and is now 4, four resends join in and make 5600.
    p.msLeft = (p.count - p.unit + 1 + resends) * period;
    if (p.unit == m_lastProgress.unit && p.msLeft == m_lastProgress.msLeft) {
        return;
    }
    m_lastProgress = p;
    if (m_watcher != nullptr) {
        m_watcher->CommandProgressed(p);
    }
}

void CommandTally::End(CommandEnd how) {
    if (!m_result) {
        return;
    }
    CommandResult r = std::move(*m_result);
    // Moving the value out leaves the optional engaged, so it is emptied here, before the watcher
    // is called; a second End then finds nothing to report.
    m_result.reset();
    r.end = how;
    // The last progress still has unit 0 when none was recorded, as for a command to a single
    // unit, hence the floor of 1.
    r.reached = how == CommandEnd::Done ? r.count : std::max(m_lastProgress.unit, 1);
    if (r.count == 1 && !r.answered.empty()) {
        r.unit = r.answered.front();
    } else if (r.count == 1 && !r.silent.empty()) {
        r.unit = r.silent.front();
    }
    if (m_watcher != nullptr) {
        m_watcher->CommandEnded(r);
    }
}

void CommandTally::Refused(RefusalReason reason) {
    if (m_watcher != nullptr) {
        m_watcher->CommandRefused(reason);
    }
}

int CommandTally::AddressedUnit() const {
    const SessionState& s = m_s;
    // StepId counts from 1. Raising it to at least 1 keeps the unsigned index from wrapping round;
    // an index past the end of a list gives 0 below.
    const std::size_t step = std::size_t(std::max<int>(s.StepId, 1)) - 1;
    switch (m_sequence) {
    case TimerId::Input:
    case TimerId::SlideLayout:
        return s.StepId;
    case TimerId::Layout:
        return step < s.GroupIdList.size() ? s.GroupIdList[step] : 0;
    case TimerId::FrameListSeq:
        return step < s.FrameList.size() ? s.FrameList[step][3] : 0;
    default:
        return s.TxFrame[3];
    }
}

int CommandTally::UnitsOf(int sequence) const {
    const SessionState& s = m_s;
    switch (sequence) {
    case TimerId::Stepped:
    case TimerId::StepColourTemp:
    case TimerId::Power:
        return s.CmndMode == ModeAllUnits ? s.UnitsInUse() : 1;
    case TimerId::Input:
    case TimerId::SlideLayout:
        return s.UnitsInUse();
    case TimerId::Layout: {
        // The list ends at its first 0: 3, 5, 0 counts as 2 units, and a list without a 0 counts
        // in full.
        const auto end = std::find(s.GroupIdList.begin(), s.GroupIdList.end(), uint8_t(0));
        return int(end - s.GroupIdList.begin());
    }
    default:
        return 1;
    }
}

} // namespace novu
