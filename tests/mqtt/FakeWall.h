// A wall for the bridge's tests: records every command it is given, keeps a
// unit view that follows what it ran, and tells its listeners as a real wall
// does (unit answers, then the end), one loop turn after the Submit.
#pragma once

#include "service/mqtt/MqttMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace novu::service::testing {

// Submit either queues a command on the Qt event loop, where Run applies it to m_units, tells the
// listeners and calls done last, or parks it in m_held while hold is set, until End finishes it.
// m_pending counts both kinds and feeds Busy and Waiting. Nothing here is locked, so calls belong
// on the thread that turns the Qt loop. FakeDirectory hands out plain pointers to walls that the
// test owns.
class FakeWall : public IWallControl {
  public:
    FakeWall(std::string name, int columns, int rows)
        : m_name(std::move(name)), m_columns(columns), m_rows(rows) {
        // Ids start at 1 and follow the index, so unit id sits at m_units[id - 1]; Run and
        // SetTemperature rely on it. A 2 by 2 wall has units 1 to 4.
        for (int id = 1; id <= columns * rows; ++id) {
            UnitView u;
            u.id = id;
            m_units.push_back(u);
        }
    }

    const std::string& Name() const override { return m_name; }
    int Columns() const override { return m_columns; }
    int Rows() const override { return m_rows; }
    WallLink Link() const override { return m_link; }
    std::vector<UnitView> Units() const override { return m_units; }
    bool Busy() const override { return m_pending > 0; }
    // One pending command counts as the running one: 3 pending gives 2 waiting, 1 or 0 gives none.
    int Waiting() const override { return m_pending > 1 ? m_pending - 1 : 0; }

    void Submit(const WallCommand& command,
                std::function<void(const CommandResult&)> done) override {
        commands.push_back(command);
        ++m_pending;
        if (onSubmit)
            onSubmit(command);
        // Read after onSubmit, so the hook can still hold the very command it was given. Clearing
        // hold later does not release what is parked; End does.
        if (hold) {
            m_held.emplace_back(command, std::move(done));
            return;
        }
        // The lambda holds copies, as the caller's references may be gone by the next turn. The
        // wall itself must still exist then.
        QMetaObject::invokeMethod(
            qApp, [this, command, done] { Run(command, done); }, Qt::QueuedConnection);
    }

    int Subscribe(std::function<void(const WallEvent&)> listener) override {
        m_listeners[++m_nextId] = std::move(listener);
        return m_nextId;
    }
    void Unsubscribe(int id) override { m_listeners.erase(id); }

    // Listeners hear this before SetLink returns, with no loop turn in between.
    void SetLink(WallLink link) {
        m_link = link;
        WallEvent e;
        e.kind = WallEvent::Kind::Link;
        e.link = link;
        Emit(e);
    }
    // Ends the commands held, as a wall that a reload rebuilds or removes.
    void End(const std::string& why) {
        // The list is taken out first, so a done callback that submits again adds to m_held and
        // not to the list being walked.
        auto held = std::move(m_held);
        m_held.clear();
        for (auto& [command, done] : held) {
            --m_pending;
            CommandResult r;
            r.tag = command.tag;
            r.refusal = why;
            r.text = "ended: " + why;
            done(r);
        }
    }
    // Emits no event, so a listener sees the new value when it next reads Units.
    void SetTemperature(int unit, int celsius) { m_units[unit - 1].temperatureCelsius = celsius; }
    size_t Listeners() const { return m_listeners.size(); }

    std::vector<WallCommand> commands;
    std::function<void(const WallCommand&)> onSubmit;
    std::vector<int> silentUnits; // never answer
    bool hold = false;            // commands wait until End

  private:
    void Emit(const WallEvent& e) {
        // A copy, so that a listener may subscribe or unsubscribe while it is being called.
        auto listeners = m_listeners;
        for (auto& [id, l] : listeners)
            l(e);
    }

    void Run(const WallCommand& c, const std::function<void(const CommandResult&)>& done) {
        // Lowered before any event goes out, so a listener that asks Busy no longer counts this
        // command.
        --m_pending;
        CommandResult r;
        r.tag = c.tag;
        std::vector<int> ids;
        if (c.targets.kind == Targets::Kind::Units) {
            for (int id : c.targets.units) {
                // Checked for the whole list before any unit changes: on a wall of 4, units 1 and
                // 9 are refused together and unit 1 stays as it was. Only done hears of it; no
                // CommandEnded is emitted.
                if (id > static_cast<int>(m_units.size())) {
                    r.refusal = "unit " + std::to_string(id) + " is not on the wall";
                    done(r);
                    return;
                }
            }
            ids = c.targets.units;
        } else {
            for (const UnitView& u : m_units)
                ids.push_back(u.id);
        }
        r.accepted = true;
        for (int id : ids) {
            UnitView& u = m_units[id - 1];
            const bool silent =
                std::find(silentUnits.begin(), silentUnits.end(), id) != silentUnits.end();
            // The view changes for a silent unit too; silence affects only the answer.
            if (c.kind == WallCommand::Kind::Power)
                u.power = c.on;
            else if (c.kind == WallCommand::Kind::Input)
                u.input = c.input;
            // A broadcast gets no unit answers, so its result says "0 answered" though every unit
            // changed.
            if (c.targets.kind == Targets::Kind::Broadcast)
                continue;
            u.silent = silent;
            WallEvent e;
            e.kind = silent ? WallEvent::Kind::UnitSilent : WallEvent::Kind::UnitAnswered;
            e.unit = id;
            e.tag = c.tag;
            Emit(e);
            (silent ? r.silent : r.answered).push_back(id);
        }
        r.text = std::to_string(r.answered.size()) + " answered";
        WallEvent end;
        end.kind = WallEvent::Kind::CommandEnded;
        end.tag = c.tag;
        end.result = r;
        // Listeners hear the end before done gets the same result.
        Emit(end);
        done(r);
    }

    std::string m_name;
    int m_columns;
    int m_rows;
    WallLink m_link = WallLink::Connected;
    std::vector<UnitView> m_units;
    std::map<int, std::function<void(const WallEvent&)>> m_listeners;
    int m_nextId = 0;
    int m_pending = 0;
    std::vector<std::pair<WallCommand, std::function<void(const CommandResult&)>>> m_held;
};

class FakeDirectory : public IWallDirectory {
  public:
    std::vector<IWallControl*> Walls() override { return walls; }
    // The first wall of that name wins; null when there is none.
    IWallControl* Find(const std::string& name) override {
        for (IWallControl* w : walls) {
            if (w->Name() == name)
                return w;
        }
        return nullptr;
    }
    std::vector<IWallControl*> walls;
};

} // namespace novu::service::testing
