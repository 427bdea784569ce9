/*
 * Turns the option values a front end was given into the RunOptions a run starts from, or into an
 * OptionRefusal saying why it cannot start. resolve drives the work in a fixed order: clashing
 * options are refused before a file is opened, then a journal supplies the clock and arguments,
 * times and dumps are parsed, and output paths are compared with input paths. The key script is
 * read last. The helpers report trouble by throwing OptionRefusal, which resolve_run_options
 * catches and hands back as a value.
 */
#include "host/run/run_options_resolver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "host/input/printable.h"
#include "host/input/text_lines.h"
#include "host/run/decimal.h"
#include "host/run/journal.h"
#include "host/run/key_script.h"

namespace host {

namespace {

// An input file, open for reading as a stream.
class InputFile {
public:
    // Throws instead of leaving a half-made object, so descriptor() is valid on any InputFile that
    // exists. errno is passed on at once, before the message is built, because building strings
    // could change it.
    InputFile(const std::string& option, const std::string& path)
        : option_(option), path_(path), descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (descriptor_ < 0) {
            unreadable(errno);
        }
    }
    // Runs only when the constructor has finished, so a failed open never leads to closing
    // descriptor -1.
    ~InputFile() { ::close(descriptor_); }
    // A copy would close the same descriptor a second time, perhaps after its number had gone to
    // another file.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return descriptor_; }
    [[noreturn]] void unreadable(int error) const
    {
        throw OptionRefusal{option_ + ": cannot read " + path_ + ": " + std::strerror(error)};
    }

private:
    std::string option_;
    std::string path_;
    int descriptor_;
};

// What parse makes of the lines that option's value leads to: the text
// itself, or the file it names.
template <typename Parse>
auto parse_input(const GivenRunOptions& given, const std::string& option, const std::string& value, Parse parse)
{
    // The value is itself the content here and no file is opened; parse gets a TextLines either
    // way and need not know the source.
    if (given.values_are_texts) {
        TextLines lines(value);
        return parse(lines);
    }
    const InputFile file(option, value);
    // Declared after file, so it is gone before the descriptor it reads from is closed.
    TextLines lines(file.descriptor());
    // A read can fail long after the open succeeded. That failure is reworded to name the option
    // and path just as a failed open is, and since unreadable does not return, this branch needs
    // no result.
    try {
        return parse(lines);
    } catch (const TextUnreadable& unreadable) {
        file.unreadable(unreadable.error);
    }
}

// Needs given.keys to be set, as it is dereferenced unchecked; resolve tests it first. A fault in
// the script is refused as NAME:LINE: REASON, for instance "moves.txt:3: " and the parser's
// reason.
std::vector<KeyEvent> read_keys(const GivenRunOptions& given)
{
    KeyScript script =
        parse_input(given, "--keys", *given.keys, [](TextLines& lines) { return parse_key_script(lines); });
    if (script.error) {
        const std::string name = given.values_are_texts ? given.keys_name : *given.keys;
        throw OptionRefusal{name + ":" + std::to_string(script.error->line) + ": " + script.error->reason, true};
    }
    // events is a member of a local, which a plain return would copy.
    return std::move(script.events);
}

// Serves both --replay and --load; option only words the failure to read a file, while a fault in
// the journal is reported under its name. With texts for values, replay_name stands for either
// journal.
Replay read_journal(const GivenRunOptions& given, const std::string& option, const std::string& value)
{
    std::variant<Journal, JournalError> parsed =
        parse_input(given, option, value, [](TextLines& lines) { return parse_journal(lines); });
    const std::string name = given.values_are_texts ? given.replay_name : value;
    if (const JournalError* error = std::get_if<JournalError>(&parsed)) {
        const std::string place = error->line > 0 ? ":" + std::to_string(error->line) : "";
        throw OptionRefusal{name + place + ": " + error->reason, true};
    }
    return {name, std::move(std::get<Journal>(parsed))};
}

// WHEN:FILE, WHEN being milliseconds or "end".
std::vector<Dump> parse_dumps(const std::string& option, const std::vector<std::string>& values)
{
    std::vector<Dump> dumps;
    for (const std::string& value : values) {
        // The first colon splits the value, so a path may hold colons itself: "1500:a:b.png" gives
        // WHEN "1500" and the path "a:b.png". A value with no colon, or with nothing after it, is
        // refused.
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos || colon + 1 == value.size()) {
            throw OptionRefusal{option + ": " + quoted_field(value) + " is not WHEN:FILE"};
        }
        const std::string when = value.substr(0, colon);
        dumps.push_back({when == "end" ? when_end : option_ms(option, when), value.substr(colon + 1)});
    }
    return dumps;
}

// The options that cannot go together.
void refuse_pairs(const GivenRunOptions& given)
{
    // Checked pair by pair, the first clash found being the one reported. set_start relies on this
    // having run: afterwards replay and load are not both set, and a replay comes with no
    // arguments or clock of its own.
    if (given.replay && given.keys) {
        throw OptionRefusal{"--replay plays the keys of its journal; --keys cannot go with it"};
    }
    if (given.replay && given.clock) {
        throw OptionRefusal{"--replay starts the clock its journal recorded; --clock cannot go with it"};
    }
    if (given.replay && !given.arguments.empty()) {
        throw OptionRefusal{"--replay gives the program the arguments its journal recorded; " +
                            quoted_field(given.arguments.front()) + " cannot go with it"};
    }
    if (given.headless && (given.load || given.take_over)) {
        throw OptionRefusal{std::string(given.load ? "--load" : "--take-over") +
                            " is the window's; it cannot go with --headless"};
    }
    if (given.load && (given.replay || given.keys || given.clock)) {
        throw OptionRefusal{"--load goes on from its saved game; --replay, --keys and --clock cannot go with it"};
    }
    if (given.load && given.video) {
        throw OptionRefusal{"--load goes back into a run, which a video cannot; --video cannot go with it"};
    }
    if (given.take_over && !given.replay) {
        throw OptionRefusal{"--take-over hands a replay to the player; it needs --replay"};
    }
}

// The clock and the program's arguments: a journal's, or the given ones.
void set_start(const GivenRunOptions& given, RunOptions& run)
{
    // The journal is read here, early in resolve, because both the clock and the arguments come
    // out of it, and the later check for --record needs the final arguments.
    if (given.replay) {
        run.replay = read_journal(given, "--replay", *given.replay);
        run.clock_s = run.replay->journal.clock_s;
        run.arguments = run.replay->journal.arguments;
        if (!given.takes_arguments && !run.arguments.empty()) {
            throw OptionRefusal{run.replay->path + ": the journal gives arguments to a program that takes none", true};
        }
        return;
    }
    if (given.load) {
        run.load = read_journal(given, "--load", *given.load);
        run.clock_s = run.load->journal.clock_s;
        run.arguments = run.load->journal.arguments;
        if (!given.arguments.empty()) {
            throw OptionRefusal{"--load gives the program the arguments its save recorded; " +
                                quoted_field(given.arguments.front()) + " cannot go with it"};
        }
        return;
    }
    run.clock_s = given.now_s;
    if (given.clock) {
        // The bound given to plain_decimal is the largest 32-bit value, so the narrowing cast
        // below loses nothing.
        const std::optional<std::uint64_t> clock_s =
            plain_decimal(*given.clock, std::numeric_limits<std::uint32_t>::max());
        if (!clock_s) {
            throw OptionRefusal{"--clock: " + quoted_field(*given.clock) +
                                " is not whole seconds since 1970 (0 to 4294967295)"};
        }
        run.clock_s = static_cast<std::uint32_t>(*clock_s);
    }
    run.arguments = given.arguments;
}

// Every file the run writes, with its option.
std::vector<NamedFile> output_files(const GivenRunOptions& given, const RunOptions& run)
{
    // The dump paths are taken from run, so parse_dumps must have filled it before this is called.
    // The video's path comes from given, since RunOptions has no field for it.
    std::vector<NamedFile> files = {
        {"--tones", run.tones_path},           {"--wav", run.wav_path},
        {"--stats", run.stats_path},           {"--record", run.record_path},
        {"--video", given.video.value_or("")},
    };
    // Pointers to the lists go into the pairs, so the dumps are not copied just to be walked.
    for (const auto& [option, dumps] : {std::pair{"--snapshot", &run.snapshots}, std::pair{"--vram", &run.vram},
                                        std::pair{"--textscreen", &run.textscreens}}) {
        for (const Dump& dump : *dumps) {
            files.push_back({option, dump.path});
        }
    }
    // An empty path means the output was not asked for; left in, such entries would share one path
    // and could look like clashes.
    std::erase_if(files, [](const NamedFile& file) { return file.path.empty(); });
    return files;
}

// Every file the run reads, with its option.
std::vector<NamedFile> input_files(const GivenRunOptions& given)
{
    std::vector<NamedFile> files;
    // When the values are texts there are no paths to protect, and only the front end's
    // other_inputs remain.
    if (!given.values_are_texts) {
        for (const auto& [option, value] : {std::pair{"--keys", &given.keys}, std::pair{"--replay", &given.replay},
                                            std::pair{"--load", &given.load}}) {
            if (*value) {
                files.push_back({option, **value});
            }
        }
    }
    files.insert(files.end(), given.other_inputs.begin(), given.other_inputs.end());
    return files;
}

// Fills a RunOptions step by step; each step may throw OptionRefusal, which drops the partial
// result.
RunOptions resolve(const GivenRunOptions& given)
{
    refuse_pairs(given);
    RunOptions run;
    set_start(given, run);
    if (given.take_over) {
        // An empty value is not a parsing error here: it asks for the handover at the journal's
        // end.
        run.take_over_ms = given.take_over->empty() ? when_end : option_ms("--take-over", *given.take_over);
    }
    // An explicit --until wins in any mode. Without one, only a headless run that is no replay
    // keeps the default of 3,600,000 ms, which is one hour.
    if (given.until) {
        run.until_ms = option_ms("--until", *given.until);
    } else if (!given.headless || run.replay) {
        run.until_ms = when_end;  // a window plays as long as the player likes; a journal ends its replay
    }
    run.tones_path = given.tones.value_or("");
    run.wav_path = given.wav.value_or("");
    run.stats_path = given.stats.value_or("");
    run.record_path = given.record.value_or("");
    run.snapshots = parse_dumps("--snapshot", given.snapshots);
    run.vram = parse_dumps("--vram", given.vram);
    run.textscreens = parse_dumps("--textscreen", given.textscreens);
    // Works on run.arguments rather than given.arguments, so arguments that came from a journal
    // are checked as well, and before the run starts rather than when its journal is written.
    if (given.record) {
        for (const std::string& argument : run.arguments) {
            if (!argument_fits_journal(argument)) {
                throw OptionRefusal{"--record: an argument of " + std::to_string(argument.size()) +
                                    " bytes is longer than a journal's line holds"};
            }
        }
    }
    // Has to follow parse_dumps, which supplies the dump paths, and comes before the run can write
    // over a file it also reads.
    if (std::optional<std::string> clash = output_clash(input_files(given), output_files(given, run))) {
        throw OptionRefusal{std::move(*clash)};
    }
    if (given.keys) {
        run.keys = read_keys(given);
    }
    return run;
}

}  // namespace

// Other exceptions, such as a failed allocation, pass through to the caller. The refusal is caught
// by non-const reference so that it can be moved into the result.
std::variant<RunOptions, OptionRefusal> resolve_run_options(const GivenRunOptions& given)
{
    try {
        return resolve(given);
    } catch (OptionRefusal& refusal) {
        return std::move(refusal);
    }
}

}  // namespace host
