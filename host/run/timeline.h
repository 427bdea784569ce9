// A run's keys and timed dumps on the virtual clock. Whoever moves the clock
// (the headless host at once, the paced clock against the wall) moves it
// through carry_clock_to, so that every front end delivers and takes the same
// things at the same virtual instants.
//
// The keys come from a key script, each event due when the clock reaches its
// time, or from a journal, each delivery due at its time inside the host call
// it came in when the run was recorded (see host/run/journal.h). A
// journal also ends the run where the recorded run ended, and a replay that
// leaves the recorded course (a journal of another program or version) is
// stopped with the journal line where it happened.
//
// Going back (host/run/course.h): the timeline plays a course up to its
// point, its keys in their calls, while the front end runs without pacing
// (fast_forwarding()); at the point the keys go on from where the run's
// own source (the script, the journal, or the player alone) stood there.
// A replay can also hand the game to the player: then the journal's keys
// and its end count no more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/run/input_log.h"
#include "host/run/journal.h"
#include "host/run/key_script.h"
#include "host/run/run_outputs.h"

namespace host {

// How long a replay's clock may stand at one reading while the program
// calls the host, by the host's own clock, unless --until is shorter: far
// longer than any recorded run stands still (a frame loop at speed 0 in
// the window), so that only a journal whose next record never comes is
// stopped by it.
inline constexpr std::uint64_t replay_standstill_us = 60'000'000;

class Timeline {
public:
    // A key script. The bytes go through log when one is given, straight to
    // the keyboard controller otherwise. The events and the journal below
    // must outlive the timeline.
    Timeline(const std::vector<KeyEvent>& events, RunOutputs& outputs, InputLog* log = nullptr);
    // A recorded run; journal_path names it in messages. standstill_us: how
    // long the replay's clock may stand at one reading, on the host's own
    // clock (see note_host_call).
    Timeline(const Journal& journal, const std::string& journal_path, RunOutputs& outputs, InputLog& log,
             std::uint64_t standstill_us = replay_standstill_us);

    // Carries the clock forward to limit_us: delivers every key due before
    // it (and at it, when events_at_limit) and takes every dump up to it,
    // each at its own instant; at one instant the keys come first. Returns
    // whether any key was delivered. A journal's recorded stop throws
    // pc::ProgramStopped with the recorded status and message.
    bool carry_clock_to(std::uint64_t limit_us, bool events_at_limit = true);

    // The time of the next key due; in a replay, of the next due in the
    // present host call, or of the recorded stop there. never_us when none
    // is. A replay that has left its recorded course throws
    // pc::ProgramStopped.
    std::uint64_t next_event_us() const;
    bool script_done() const { return next_ == key_count(); }
    bool replaying() const { return end_.has_value(); }

    // A host call begins (a poll, or a wait that may not move the clock).
    // A replay whose clock stands at one reading while the program goes on
    // calling the host, for standstill_us of the host's own time, makes no
    // progress towards the journal's next record: it has left the course,
    // and throws pc::ProgramStopped. A front end that held the program
    // (Pause) calls held() after it, so that the hold does not count.
    void note_host_call();
    void held() { standing_calls_ = 0; }

    // getch waits with no key left to come: throws pc::ProgramStopped.
    [[noreturn]] void no_input_for_wait() const;
    // main has returned: a replay checks that the recorded run ended so too,
    // and throws pc::ProgramStopped if not.
    void program_returned(int exit_status);

    // For a machine powered on again: plays course's keys, then at its end
    // (a stop record: a point of the run) carry_clock_to returns with the
    // clock there and the keys go on: the source's from that point, or none
    // at all when then_player (a saved game loaded: the player's from
    // there). A course that ends with main returning is played to its end.
    void rewind(const Journal& course, bool then_player);
    // Whether the course of a rewind is being played, up to its point.
    bool fast_forwarding() const { return fast_; }
    // A replay hands the game to the player at instant_us, or at its
    // recorded stop when that comes first (never_us: at the stop).
    void take_over_at(std::uint64_t instant_us);
    // A replay hands the game to the player now.
    void take_over();

private:
    // The keys are read where they are kept, the script's or the
    // journal's, which outlive the run: millions of them are not copied.
    struct Due {                 // bytes delivered in one piece
        std::uint64_t call = 0;  // 0: any call (a key script)
        std::uint64_t time_us = 0;
        std::span<const std::uint8_t> bytes;
        std::uint64_t line = 0;
    };
    Due due(std::size_t index) const;
    std::size_t key_count() const;

    [[noreturn]] void left_course(std::uint64_t line, const std::string& what) const;
    void check_not_past_next_record(std::uint64_t limit_us) const;
    std::uint64_t present_call() const { return log_ != nullptr ? log_->call() : 0; }
    std::uint64_t next_record_line() const;
    void arrive();

    const std::vector<KeyEvent>* script_ = nullptr;
    const Journal* journal_ = nullptr;
    std::size_t next_ = 0;           // into the course while fast_, else into the source
    std::optional<JournalEnd> end_;  // a replay's, or the point of a rewind
    bool end_goes_on_ = false;       // the end is no stop: a rewind's point, or where a replay is taken over

    // Going back: the course being played, and the source as it went.
    std::optional<Journal> course_;
    bool fast_ = false;
    bool taken_over_ = false;                  // the source counts no more: the player has the game
    std::optional<JournalEnd> source_end_;     // the journal's end
    bool source_taken_over_at_end_ = false;    // --take-over: its stop hands over
    std::uint64_t take_over_us_ = never_us;    // --take-over MS
    std::vector<std::uint64_t> source_calls_;  // the host call each source key so far came in
    std::string journal_path_;
    RunOutputs& outputs_;
    InputLog* log_;

    std::uint64_t standstill_us_ = 0;
    std::uint64_t standing_at_us_ = 0;     // the reading the clock stands at
    std::uint64_t standing_calls_ = 0;     // host calls made at it; 0: the watch begins anew
    std::uint64_t standing_since_us_ = 0;  // the host's time when it was first seen
};

// The timeline of a run with these options: the journal to replay, or the
// key script.
Timeline run_timeline(const RunOptions& options, RunOutputs& outputs, InputLog& log);

}  // namespace host
