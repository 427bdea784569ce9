/*
 * Checks host::resolve_run_options, which turns options given as text into either a
 * host::RunOptions or a refusal with its message. The tests fill a GivenRunOptions and look at the
 * outcome through one of two helpers, one for the refusal's text and one for the options. The
 * earlier tests start from values that are themselves the contents of journals and key scripts;
 * the last one starts from a default GivenRunOptions, whose values are paths, and works in a
 * temporary directory. Nothing is run here: a journal is written only to have its text resolved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/input/limits.h"
#include "host/run/journal.h"
#include "host/run/run_options_resolver.h"
#include "tests/support/files.h"

namespace {

using host::GivenRunOptions;

// A journal's text: its clock and the program's arguments, no keys.
std::string journal_text(std::uint32_t clock_s, const std::vector<std::string>& arguments = {})
{
    const test::TempDir dir;
    // The file is read while the writer is still open, so this relies on the record of the exit
    // having reached the disk when exited() returns. The directory goes when the function returns,
    // after its text has been read.
    host::JournalWriter writer(dir.file("run.qvxj"), clock_s, arguments);
    writer.exited(1, 0, 0);
    return test::read_file(dir / "run.qvxj");
}

// Options given as the page gives them: texts, no files.
GivenRunOptions page_given()
{
    GivenRunOptions given;
    given.values_are_texts = true;
    // A fixed present, so that the clock a run gets by default can be compared with a number.
    given.now_s = 1234;
    return given;
}

std::string refusal_of(const GivenRunOptions& given)
{
    const std::variant<host::RunOptions, host::OptionRefusal> resolved = host::resolve_run_options(given);
    // The pointer leads into the local variant; the message is copied into the returned string
    // before that goes. A case that resolves by mistake shows up as "(resolved)" beside the
    // message it should have had.
    const host::OptionRefusal* refusal = std::get_if<host::OptionRefusal>(&resolved);
    return refusal != nullptr ? refusal->message : "(resolved)";
}

host::RunOptions resolved(const GivenRunOptions& given)
{
    std::variant<host::RunOptions, host::OptionRefusal> result = host::resolve_run_options(given);
    if (const host::OptionRefusal* refusal = std::get_if<host::OptionRefusal>(&result)) {
        // ASSERT_ needs a function returning void, so a refusal is noted as a failure and default
        // options go back; the calling test carries on with those, and its later failures may only
        // follow from this one.
        ADD_FAILURE() << "refused: " << refusal->message;
        return {};
    }
    return std::move(std::get<host::RunOptions>(result));
}

struct RefusedCase {
    const char* what;
    // Changes options fresh from page_given(), so a row sets just what leads to its refusal. The
    // message is compared whole, wording and all.
    std::function<void(GivenRunOptions&)> give;
    std::string message;
};

TEST(RunOptions, EveryRuleRefusesWithItsMessage)
{
    // The rows' lambdas hold this and long_argument by reference, so both must outlive the table.
    const std::string journal = journal_text(7);
    // The argument alone is as long as the longest line. Its row's message spells the length as
    // 4096, so the two must change together.
    const std::string long_argument(host::longest_line_bytes, 'a');
    const std::vector<RefusedCase> cases = {
        {"replay and keys",
         [&](auto& g) {
             g.replay = journal;
             // Empty but set: an option counts as given by its presence, not by having text in it.
             g.keys = "";
         },
         "--replay plays the keys of its journal; --keys cannot go with it"},
        {"replay and clock",
         [&](auto& g) {
             g.replay = journal;
             g.clock = "0";
         },
         "--replay starts the clock its journal recorded; --clock cannot go with it"},
        {"replay and arguments",
         [&](auto& g) {
             g.replay = journal;
             // Two arguments, of which the refusal names the first.
             g.arguments = {"/x", "y"};
         },
         "--replay gives the program the arguments its journal recorded; '/x' cannot go with it"},
        {"load headless",
         [&](auto& g) {
             g.load = journal;
             g.headless = true;
         },
         "--load is the window's; it cannot go with --headless"},
        {"take-over headless",
         [&](auto& g) {
             // With a replay present the missing-replay rule is met, and the refusal can only come
             // from the headless one.
             g.replay = journal;
             g.take_over = "";
             g.headless = true;
         },
         "--take-over is the window's; it cannot go with --headless"},
        {"load and keys",
         [&](auto& g) {
             g.load = journal;
             g.keys = "100 tap Q";
         },
         "--load goes on from its saved game; --replay, --keys and --clock cannot go with it"},
        {"load and video",
         [&](auto& g) {
             g.load = journal;
             g.video = "game.mp4";
         },
         "--load goes back into a run, which a video cannot; --video cannot go with it"},
        {"load and arguments",
         [&](auto& g) {
             g.load = journal;
             g.arguments = {"x"};
         },
         "--load gives the program the arguments its save recorded; 'x' cannot go with it"},
        {"take-over without replay", [](auto& g) { g.take_over = "100"; },
         "--take-over hands a replay to the player; it needs --replay"},
        {"clock past 32 bits", [](auto& g) { g.clock = "4294967296"; },
         "--clock: '4294967296' is not whole seconds since 1970 (0 to 4294967295)"},
        {"until not whole", [](auto& g) { g.until = "12.5"; },
         "--until: '12.5' is not a whole number of milliseconds from 0 to 100000000000"},
        {"take-over not whole",
         [&](auto& g) {
             // Without a replay the refusal would be that one is needed, and the number would not
             // be what is tested.
             g.replay = journal;
             g.take_over = "-1";
         },
         "--take-over: '-1' is not a whole number of milliseconds from 0 to 100000000000"},
        {"dump without a file",
         [](auto& g) {
             // The first entry is well formed; the second, without a colon, must still be found.
             g.snapshots = {"end:a.png", "100"};
         },
         "--snapshot: '100' is not WHEN:FILE"},
        {"dump at no instant", [](auto& g) { g.vram = {"soon:v.bin"}; },
         "--vram: 'soon' is not a whole number of milliseconds from 0 to 100000000000"},
        {"dump past the last instant", [](auto& g) { g.textscreens = {"100000000001:t.txt"}; },
         "--textscreen: '100000000001' is not a whole number of milliseconds from 0 to 100000000000"},
        {"record of an argument too long",
         [&](auto& g) {
             g.record = "r.qvxj";
             g.arguments = {long_argument};
         },
         "--record: an argument of 4096 bytes is longer than a journal's line holds"},
        {"a bad key script", [](auto& g) { g.keys = "100 tap Space\n200 tap Foo\n"; }, "keys:2: unknown key 'Foo'"},
        {"a journal with arguments for a program that takes none",
         [](auto& g) { g.replay = journal_text(7, {"x"}), g.replay_name = "mine", g.takes_arguments = false; },
         "mine: the journal gives arguments to a program that takes none"},
    };
    for (const RefusedCase& refused : cases) {
        GivenRunOptions given = page_given();
        refused.give(given);
        EXPECT_EQ(refusal_of(given), refused.message) << refused.what;
    }
}

TEST(RunOptions, ADamagedJournalNamesItsPlace)
{
    GivenRunOptions given = page_given();
    given.replay = "QVXJ 1\nclock x\n";
    given.replay_name = "mine.qvxj";
    const auto result = host::resolve_run_options(given);
    ASSERT_TRUE(std::holds_alternative<host::OptionRefusal>(result));
    const host::OptionRefusal& refusal = std::get<host::OptionRefusal>(result);
    EXPECT_EQ(refusal.message.rfind("mine.qvxj:2: ", 0), 0u) << refusal.message;
    EXPECT_TRUE(refusal.names_its_place);
}

TEST(RunOptions, DefaultsHangOnTheFrontEndAndTheJournal)
{
    GivenRunOptions given = page_given();
    given.arguments = {"/q"};
    host::RunOptions run = resolved(given);
    EXPECT_EQ(run.until_ms, host::when_end);  // the window and the page play on
    EXPECT_EQ(run.clock_s, 1234u);
    EXPECT_EQ(run.arguments, std::vector<std::string>{"/q"});

    given.headless = true;
    // One hour, the limit for a headless run that has neither a replay nor --until.
    EXPECT_EQ(resolved(given).until_ms, 3'600'000u);
    // Zero is a limit like other numbers and doesn't fall back to the default.
    given.until = "0";
    EXPECT_EQ(resolved(given).until_ms, 0u);

    given = page_given();
    given.headless = true;
    // One argument with a space in it, which must come back from the journal's text as one. The
    // clock of 99 must win over the 1234 page_given() sets.
    given.replay = journal_text(99, {"a b"});
    given.replay_name = "mine";
    run = resolved(given);
    EXPECT_EQ(run.until_ms, host::when_end);  // a journal ends its replay
    EXPECT_EQ(run.clock_s, 99u);
    EXPECT_EQ(run.arguments, std::vector<std::string>{"a b"});
    ASSERT_TRUE(run.replay.has_value());
    EXPECT_EQ(run.replay->path, "mine");
}

TEST(RunOptions, ValuesBecomeTheRunsOptions)
{
    GivenRunOptions given = page_given();
    // The largest 32-bit value, 2^32 - 1; one more is refused in the table above.
    given.clock = "4294967295";
    given.keys = "100 tap Space\n250 down Q\n";
    given.snapshots = {"end:a.png", "250:b.png"};
    given.tones = "t.txt";
    host::RunOptions run = resolved(given);
    EXPECT_EQ(run.clock_s, 4'294'967'295u);
    ASSERT_EQ(run.keys.size(), 2u);
    EXPECT_EQ(run.keys[1].time_ms, 250u);
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_EQ(run.snapshots[0].when_ms, host::when_end);
    EXPECT_EQ(run.snapshots[1].when_ms, 250u);
    EXPECT_EQ(run.snapshots[1].path, "b.png");
    EXPECT_EQ(run.tones_path, "t.txt");
    EXPECT_FALSE(run.take_over_ms.has_value());

    given = page_given();
    given.replay = journal_text(1);
    given.take_over = "";
    EXPECT_EQ(resolved(given).take_over_ms, host::when_end);  // at the journal's end
    given.take_over = "500";
    EXPECT_EQ(resolved(given).take_over_ms, 500u);
}

// Natively the values name files: those read, and those written, which
// may overwrite none of them nor one another, however they are spelled.
TEST(RunOptions, FilesAreReadAndNeverOverwritten)
{
    const test::TempDir dir;
    const std::string keys = dir.file("keys.txt");
    const std::string settings = dir.file("settings.ini");
    test::write_file(keys, "100 tap Foo\n");
    test::write_file(settings, "");
    GivenRunOptions given;
    given.keys = keys;
    EXPECT_EQ(refusal_of(given), keys + ":1: unknown key 'Foo'");
    given.keys = dir.file("missing.txt");
    EXPECT_EQ(refusal_of(given), "--keys: cannot read " + *given.keys + ": No such file or directory");
    // Keys left in place would clash with the replay set next, and the missing journal would not
    // be the refusal seen.
    given.keys.reset();
    given.replay = dir.file("missing.qvxj");
    EXPECT_EQ(refusal_of(given), "--replay: cannot read " + *given.replay + ": No such file or directory");

    given = {};
    given.keys = keys;
    // The same file spelled another way. Its script is still the bad one, so the message expected
    // here also shows that the overwriting is reported ahead of the unknown key.
    given.tones = dir.file("./keys.txt");
    EXPECT_EQ(refusal_of(given), "--tones " + *given.tones + " would overwrite the file --keys reads");
    given = {};
    // A label and a path: the label stands in the refusal where an option's name would.
    given.other_inputs = {{"the window's settings file", settings}};
    given.stats = settings;
    EXPECT_EQ(refusal_of(given), "--stats " + settings + " would overwrite the file the window's settings file reads");
    given = {};
    // With no file on disk to compare, the two spellings must be found equal from the paths
    // themselves.
    given.record = dir.file("run.out");  // no such file yet: the one it would create
    given.video = dir.file("./run.out");
    EXPECT_EQ(refusal_of(given), "--record " + *given.record + " and --video " + *given.video + " name the same file");
    given = {};
    given.wav = "/dev/null";
    given.vram = {"end:/dev/null"};
    EXPECT_EQ(refusal_of(given), "(resolved)");  // nothing is kept there to lose
}

}  // namespace
