// quadrovex_soak: plays many random games, each a headless run of the
// quadrovex binary in a process of its own, several at a time, and checks
// every one (tools/soak/run_checks.h). A process per game keeps a
// sanitizer's report, a leak found at exit included, with the game that
// caused it. Every game records its journal; some are played a second time
// from it, and the replay must write the same files byte for byte, its own
// journal included. A failed game keeps its directory, with its key script
// and the command that plays it again.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/soak/random_game.h"
#include "tools/soak/run_checks.h"

// Plays a range of seeded games as child processes and turns their results into one exit status.
// One thread does all the work: soak_games fills the free slots of a Pool, waits for one child to
// end, has its files checked and settles it before starting more. A game picked for replay goes
// round twice: its first verdict waits in a map under its seed until the replay ends, and only
// then is the game counted. Directory names tie the two plays together, the replay's being the
// first one's with ".replay" added. A game's files are deleted once it has passed, so what remains
// belongs to failures.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::uint64_t games = 200;
    std::uint64_t first_seed = 1;
    // hardware_concurrency may return 0 when the count is unknown; the max keeps at least one
    // slot, without which no game would start.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string binary = QUADROVEX_BINARY;
    // The process id in the name keeps soaks that run at the same time in separate directories.
    std::string work = (fs::temp_directory_path() / ("quadrovex-soak-" + std::to_string(::getpid()))).string();
    int timeout_s = 120;
    std::uint64_t replay_every = 20;
};

// The environment of every game: this one, with the sanitizers told to stop
// at the first report and to look for leaks, unless set already.
std::vector<std::string> game_environment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    // Only an unset variable gets the default: one that is set, even to an empty value, reaches
    // the games as it is.
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        environment.emplace_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=1");
    }
    if (std::getenv("UBSAN_OPTIONS") == nullptr) {
        environment.emplace_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");
    }
    return environment;
}

// Wraps a word in single quotes so that a shell reads it back unchanged. A quote inside has to
// close the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    // The flush forces buffered bytes out, so a failed write shows here and not unseen in the
    // destructor. A file that could not be opened fails the same test.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The directory of a game's first play, from that of its replay.
std::string first_play(const std::string& replay_directory)
{
    // stem() drops the last extension: /tmp/w/game-40.replay gives /tmp/w/game-40. This relies on
    // the suffix that soak_games adds when it starts a replay, so the two must change together.
    return fs::path(replay_directory).parent_path() / fs::path(replay_directory).stem();
}

// One run of one game, in its directory.
struct Run {
    Run(soak::RandomGame game_to_play, std::string run_directory, bool is_replay = false)
        : game(std::move(game_to_play)), directory(std::move(run_directory)), replay(is_replay)
    {
    }

    soak::RandomGame game;
    std::string directory;
    bool replay = false;  // the replay of a game played before, from its journal
    // Filled in by posix_spawn; also the key under which Pool finds the run again.
    pid_t pid = 0;
    Clock::time_point started;
    bool timed_out = false;
};

// Owns the running children, keyed by process id. start adds one and wait_one removes one; the
// limit on how many run at once is kept by the caller, not here.
class Pool {
public:
    explicit Pool(const Options& options) : options_(options), environment_(game_environment())
    {
        // The pointers lead into the strings of environment_, so that vector must not change after
        // this loop, and a copied Pool would still point into the one it came from.
        for (std::string& entry : environment_) {
            environment_pointers_.push_back(entry.data());
        }
        // posix_spawn finds the end of the environment by this null pointer, as it does for argv.
        environment_pointers_.push_back(nullptr);
    }

    void start(Run run)
    {
        fs::create_directories(run.directory);
        // A replay takes its input from the first play's journal, so it gets no script of its own.
        if (run.game.key_script && !run.replay) {
            write_text(fs::path(run.directory) / "keys.txt", *run.game.key_script);
        }
        std::vector<std::string> arguments =
            run.replay ? soak::replay_arguments(run.game, run.directory, first_play(run.directory) + "/journal.qvxj")
                       : soak::run_arguments(run.game, run.directory);
        // The binary goes in front as argv[0], which also makes the saved command complete.
        arguments.insert(arguments.begin(), options_.binary);
        std::string command;
        for (const std::string& argument : arguments) {
            command += (command.empty() ? "" : " ") + shell_quoted(argument);
        }
        // Written before the spawn, so the command is on disk even if the game cannot be started.
        write_text(fs::path(run.directory) / "command.sh", command + "\n");

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // With /dev/null as standard input, a read there meets end of file at once instead of
        // waiting on the terminal of the soak.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const std::string stdout_path = run.directory + "/stdout.txt";
        const std::string stderr_path = run.directory + "/stderr.txt";
        posix_spawn_file_actions_addopen(&files, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Built only now that arguments has its final size: the insertion above moves the strings,
        // which would leave earlier pointers dangling.
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int error =
            posix_spawn(&run.pid, options_.binary.c_str(), &files, nullptr, argv.data(), environment_pointers_.data());
        posix_spawn_file_actions_destroy(&files);
        // posix_spawn returns the error number itself, so the message is made from that value and
        // not from errno.
        if (error != 0) {
            throw std::runtime_error("cannot start " + options_.binary + ": " + std::generic_category().message(error));
        }
        run.started = Clock::now();
        running_.emplace(run.pid, std::move(run));
    }

    std::size_t running() const { return running_.size(); }

    // Waits for one run to end; kills runs that take longer than the
    // timeout.
    std::pair<Run, soak::ProcessEnd> wait_one()
    {
        // Call this only while running() is above zero: with no child to reap, the loop has no way
        // out.
        for (;;) {
            int status = 0;
            // WNOHANG makes the call return 0 when no child has ended, which leaves room to look
            // at the timeouts on each pass.
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid > 0) {
                auto found = running_.find(pid);
                Run run = std::move(found->second);
                running_.erase(found);
                soak::ProcessEnd end;
                if (WIFEXITED(status)) {
                    end.exit_status = WEXITSTATUS(status);
                } else {
                    // Without WUNTRACED, waitpid reports only children that are gone, so one that
                    // did not exit was ended by a signal.
                    end.signal = WTERMSIG(status);
                }
                return {std::move(run), end};
            }
            const Clock::time_point now = Clock::now();
            // A killed run stays in the map and comes back from a later waitpid, with SIGKILL as
            // its signal. Until it is reaped its process id cannot pass to another process, and
            // timed_out keeps it from being killed twice.
            for (auto& [running_pid, run] : running_) {
                if (!run.timed_out && now - run.started > std::chrono::seconds(options_.timeout_s)) {
                    run.timed_out = true;
                    ::kill(running_pid, SIGKILL);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    const Options& options_;
    std::vector<std::string> environment_;
    std::vector<char*> environment_pointers_;
    std::map<pid_t, Run> running_;
};

// A file that cannot be opened reads as empty, so callers that care about the difference must test
// for existence first.
std::string file_bytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The files two plays of one game wrote, compared by name and content.
std::vector<std::string> differences(const std::string& first, const std::string& second)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(first)) {
        const fs::path name = entry.path().filename();
        if (name == "command.sh" || name == "keys.txt") {
            continue;  // the command names its directory; a replay has no key script
        }
        // The existence test is needed because a missing file and an empty one would compare equal
        // by their bytes.
        if (!fs::exists(fs::path(second) / name) || file_bytes(entry.path()) != file_bytes(fs::path(second) / name)) {
            found.push_back("replayed, " + name.string() + " differs");
        }
    }
    return found;
}

// Counts games, not runs: a replayed game adds one ending and the sound length of its first play.
// Only the slowest time is taken over first plays and replays alike.
struct Tally {
    std::map<soak::Ending, std::uint64_t> endings;
    std::uint64_t replayed = 0;
    std::uint64_t virtual_us = 0;
    std::uint64_t longest_us = 0;
    double slowest_s = 0;
    std::uint64_t slowest_seed = 0;
    std::vector<std::string> failures;
};

// What the soak came to: how the games ended, what was replayed, the
// longest and the slowest game, how many failed.
void print_summary(const Options& options, const Tally& tally, double wall_s)
{
    // Uses find because the tally is const and an ending that never came up has no entry; it then
    // counts as 0.
    const auto ended = [&tally](soak::Ending ending) {
        const auto found = tally.endings.find(ending);
        return found == tally.endings.end() ? 0 : found->second;
    };
    // The last seed is inclusive: 200 games from seed 1 print as 1 to 200. Times are kept in
    // microseconds and divided on output, so a last tone at 90,000,000 gives 1.5 min.
    std::cout << "soak: " << options.games << " games, seeds " << options.first_seed << " to "
              << options.first_seed + options.games - 1 << ", in " << wall_s << " s with " << options.jobs
              << " at a time\n"
              << "  main returned " << ended(soak::Ending::returned) << ", cut by --until "
              << ended(soak::Ending::cut_until) << ", input ended in getch " << ended(soak::Ending::cut_input_ended)
              << ", cut by the no-progress guard " << ended(soak::Ending::cut_no_progress) << "\n"
              << "  " << tally.replayed
              << " replayed from their journals; sound until the last tone: " << tally.virtual_us / 3'600'000'000.0
              << " h of virtual time in all, longest game " << tally.longest_us / 60'000'000.0
              << " min; slowest on the wall: game " << tally.slowest_seed << ", " << tally.slowest_s << " s\n"
              << "  failed: " << tally.failures.size() << '\n';
}

// A failed game: its problems and where its files are kept.
std::string failure_report(const Run& run, const soak::GameVerdict& verdict)
{
    std::string report = "game " + std::to_string(run.game.seed) + ":";
    for (const std::string& problem : verdict.problems) {
        report += "\n    " + problem;
    }
    // The command shown is that of the first play, since the replay's own command depends on the
    // journal that play left behind.
    const std::string kept = run.replay ? first_play(run.directory) : run.directory;
    report += "\n    kept in " + kept + (run.replay ? " (and its replay in " + run.directory + ")" : "") +
              "; play it again with: sh " + kept + "/command.sh";
    return report;
}

int soak_games(const Options& options)
{
    fs::create_directories(options.work);
    Pool pool(options);
    Tally tally;
    // The verdict of a game to be replayed waits for its replay.
    std::map<std::uint64_t, soak::GameVerdict> first_verdicts;
    std::uint64_t next = 0;
    const Clock::time_point began = Clock::now();

    // Settles one ended run. A first play due for replay is parked and its replay started, with no
    // tally yet; any other run is counted, then deleted or reported. The replay takes the slot its
    // first play has just left, so the number running stays within jobs.
    auto finish = [&](const Run& run, soak::GameVerdict verdict) {
        const double took_s = std::chrono::duration<double>(Clock::now() - run.started).count();
        if (took_s > tally.slowest_s) {
            tally.slowest_s = took_s;
            tally.slowest_seed = run.game.seed;
        }
        if (run.timed_out) {
            verdict.problems.push_back("took longer than " + std::to_string(options.timeout_s) + " s");
        }
        if (run.replay) {
            // The first play's verdict becomes the game's, with the differing files and the
            // replay's own problems added to it. Its ending and last tone are therefore the ones
            // tallied, and a game passes only if both plays did.
            soak::GameVerdict first = first_verdicts.at(run.game.seed);
            first_verdicts.erase(run.game.seed);
            const std::string first_directory = first_play(run.directory);
            for (std::string& difference : differences(first_directory, run.directory)) {
                first.problems.push_back(std::move(difference));
            }
            for (std::string& problem : verdict.problems) {
                first.problems.push_back("replay: " + problem);
            }
            verdict = std::move(first);
            ++tally.replayed;
            // Only the first play's directory goes here; the replay's is removed at the end with
            // that of any other passed run. On a failure both stay.
            if (verdict.problems.empty()) {
                fs::remove_all(first_directory);
            }
        } else if (run.game.seed % options.replay_every == 0) {
            first_verdicts.emplace(run.game.seed, std::move(verdict));
            pool.start(Run(run.game, run.directory + ".replay", true));
            return;
        }
        // Problems added here, such as a timeout or a differing file, override the ending that
        // check_game found.
        if (!verdict.problems.empty()) {
            verdict.ending = soak::Ending::failed;
        }
        ++tally.endings[verdict.ending];
        tally.virtual_us += verdict.last_tone_us;
        tally.longest_us = std::max(tally.longest_us, verdict.last_tone_us);
        if (verdict.problems.empty()) {
            fs::remove_all(run.directory);
            return;
        }
        std::string report = failure_report(run, verdict);
        std::cerr << report << '\n';
        tally.failures.push_back(std::move(report));
    };

    // Running children keep the loop going after the last seed is handed out, since finish may
    // still start replays.
    while (next < options.games || pool.running() > 0) {
        while (next < options.games && pool.running() < options.jobs) {
            const std::uint64_t seed = options.first_seed + next++;
            pool.start(Run(soak::random_game(seed), options.work + "/game-" + std::to_string(seed)));
        }
        auto [run, end] = pool.wait_one();
        // The check reads the run's files, so it has to come before finish, which may delete them.
        finish(run, soak::check_game(run.game, run.directory, end));
    }

    print_summary(options, tally, std::chrono::duration<double>(Clock::now() - began).count());
    if (tally.failures.empty()) {
        fs::remove_all(options.work);
        return 0;
    }
    std::cout << "  failed games are kept in " << options.work << '\n';
    return 1;
}

}  // namespace

// Exits with 0 when every game passed, 1 when some failed and 2 when the soak itself broke off
// with an exception.
int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Plays many random headless games of quadrovex and checks each.", "quadrovex_soak"};
    app.add_option("--games", options.games, "how many games (default 200)");
    app.add_option("--seed", options.first_seed, "the first game's seed; game k has seed + k (default 1)");
    // Zero has to be refused: no game would start, and wait_one would wait for a child that never
    // comes.
    app.add_option("--jobs", options.jobs, "games at a time (default: one per core)")->check(CLI::PositiveNumber);
    app.add_option("--binary", options.binary, "the quadrovex to play (default: the one built beside this tool)");
    app.add_option("--work", options.work, "where the games' files go; kept when a game fails");
    app.add_option("--timeout", options.timeout_s, "seconds a game may take on the wall (default 120)")
        ->check(CLI::PositiveNumber);
    // The value is a divisor in the choice of games to replay, so it must not be zero; 1 replays
    // every game.
    app.add_option("--replay-every", options.replay_every, "replay every Nth seed from its journal (default 20)")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);
    try {
        return soak_games(options);
    } catch (const std::exception& error) {
        std::cerr << "quadrovex_soak: " << error.what() << '\n';
        return 2;
    }
}
