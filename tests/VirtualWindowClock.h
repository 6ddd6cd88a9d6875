// Virtual time for a whole console: the main window's timer host and the
// host of every tool window built while the clock is installed share one
// clock, so that a test advances them together and their expiries come in
// order of due time (then of arming), as the core tests' VirtualTimerHost
// orders one host's. After each expiry the Qt events it posted are handled,
// so that what a timer starts (a repaint, a queued link report, a deferred
// delete) has happened before the next one fires.
//
// Bytes on a real socket or pty still travel in real time: wait for them as
// an event (QTRY_ with a condition), then advance the clock.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/Seams.h"
#include "ui/common/WindowTimers.h"

namespace novu::test {

class VirtualWindowClock {
  public:
    class Host : public ITimerHost {
      public:
        explicit Host(VirtualWindowClock& clock) : m_clock(clock) {
            m_clock.m_hosts.push_back(this);
        }
        ~Host() override { std::erase(m_clock.m_hosts, this); }
        Host(const Host&) = delete;
        Host& operator=(const Host&) = delete;

        void SetTimer(int id, int ms) override {
            m_due[id] = Due{m_clock.m_now + ms, m_clock.m_seq++};
        }
        void KillTimer(int id) override { m_due.erase(id); }
        bool IsArmed(int id) const override { return m_due.count(id) != 0; }
        // A blocking pause moves the clock on; what falls due meanwhile fires late.
        void Pause(int ms) override { m_clock.m_now += ms; }
        void SetHandler(std::function<void(int)> handler) override {
            m_handler = std::move(handler);
        }
        long DueOf(int id) const { return m_due.at(id).at; }

      private:
        friend class VirtualWindowClock;
        struct Due {
            long at;
            long seq;
        };
        VirtualWindowClock& m_clock;
        std::map<int, Due> m_due;
        std::function<void(int)> m_handler;
    };

    // Tool windows built from now on run on this clock.
    VirtualWindowClock() {
        WindowTimers::SetMaker([this] { return std::make_unique<Host>(*this); });
    }
    ~VirtualWindowClock() { WindowTimers::SetMaker({}); }
    VirtualWindowClock(const VirtualWindowClock&) = delete;
    VirtualWindowClock& operator=(const VirtualWindowClock&) = delete;

    // The main window's host: give it in CNOVUDlg::Services::timers.
    Host& Main() { return m_main; }
    long Now() const { return m_now; }
    // The timers armed now on every host; a console with nothing to do has
    // none (an open timer control's clock aside).
    std::size_t ArmedCount() const {
        std::size_t armed = 0;
        for (const Host* host : m_hosts) {
            armed += host->m_due.size();
        }
        return armed;
    }

    // Runs every expiry due up to now + ms, in order, handling the events
    // each one posts.
    void Advance(long ms) { RunUntil(m_now + ms); }
    void RunUntil(long end) {
        HandlePostedEvents();
        while (FireNext(end)) {
            HandlePostedEvents();
        }
        m_now = std::max(m_now, end);
    }
    // Advances in steps of step ms until done() holds or limit ms have passed
    // on the clock; true when done() held.
    bool AdvanceUntil(const std::function<bool()>& done, long limit = 60000, long step = 10) {
        const long end = m_now + limit;
        HandlePostedEvents();
        while (!done()) {
            if (m_now >= end) {
                return false;
            }
            Advance(std::min(step, end - m_now));
        }
        return true;
    }

  private:
    static void HandlePostedEvents() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    bool FireNext(long end) {
        Host* bestHost = nullptr;
        int bestId = 0;
        Host::Due best{LONG_MAX, LONG_MAX};
        for (Host* host : m_hosts) {
            for (const auto& [id, due] : host->m_due) {
                if (due.at <= end &&
                    (due.at < best.at || (due.at == best.at && due.seq < best.seq))) {
                    best = due, bestHost = host, bestId = id;
                }
            }
        }
        if (bestHost == nullptr) {
            return false;
        }
        m_now = std::max(m_now, best.at);
        bestHost->m_due.erase(bestId);
        if (bestHost->m_handler) {
            // A copy: the handler may replace itself or close its window.
            auto handler = bestHost->m_handler;
            handler(bestId);
        }
        return true;
    }

    long m_now = 0;
    long m_seq = 0;
    std::vector<Host*> m_hosts;
    Host m_main{*this};
};

} // namespace novu::test
