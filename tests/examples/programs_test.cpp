// The examples as programs of their own, run headless as a user runs them:
// the command line reaches main, the scripted keys reach the keyboard, the
// dumps are the screens the program shows on the virtual PC at the same
// instants, and the exit status is main's.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/palette/palette_demo.h"
#include "examples/show/show.h"
#include "examples/sprites/sprites.h"
#include "host/testing/testing.h"
#include "tests/examples/examples_fixture.h"

namespace {

using examples_test::Bytes;
using examples_test::ExampleTest;
using examples_test::read_file;

// What one child run left behind. An exit_status of -1 means no normal exit, such as death by a
// signal, so it can't be confused with a status main or the runner returned.
struct Ran {
    int exit_status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Copies the bytes one for one, with no newline conversion, so the comparisons with expected
// output are exact.
std::string text_of(const std::filesystem::path& path)
{
    const Bytes bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

class ProgramsTest : public ExampleTest {
protected:
    // The base SetUp goes first because it provides folder; the child's own folder is then made
    // inside it.
    void SetUp() override
    {
        ExampleTest::SetUp();
        std::filesystem::create_directories(folder / "program");
    }

    // Runs the program in its own folder, beside the test's, so that what
    // it writes is apart from what the loader run in the test writes.
    // A run with keys has them as its script, and the clock at 0.
    Ran run(const std::string& program, const std::vector<std::string>& arguments,
            const std::optional<std::string>& keys = "")
    {
        // Everything the child reads or writes by a relative name lands here: the key script, its
        // dumps and its two output streams.
        const std::filesystem::path own = folder / "program";
        std::vector<std::string> strings = {program, "--headless"};
        // An empty string still counts as a script, one with no keys in it, and fixes the clock at
        // 0. Only std::nullopt leaves the clock and key options out, which the replay runs need
        // because their journal supplies both.
        if (keys) {
            examples_test::write_file(own / "keys", Bytes(keys->begin(), keys->end()));
            strings.insert(strings.end(), {"--clock", "0", "--keys", "keys"});
        }
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        // The pointers are taken only once strings has its final size. Adding another string after
        // this loop could move the elements and leave argv pointing at freed or moved text.
        std::vector<char*> argv;
        for (std::string& text : strings) {
            argv.push_back(text.data());
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // The change of folder comes first, so that the relative names stdout and stderr are
            // opened in the child's folder. The program path is resolved after it too, so a
            // relative path would be looked up from there. A child that fails here leaves with 126
            // and one whose execv fails with 127, both apart from the 0 to 3 the tests expect.
            // _exit keeps the child from running the test process's exit handlers or flushing its
            // copied buffers.
            if (::chdir(own.c_str()) != 0 || !std::freopen("stdout", "w", stdout) ||
                !std::freopen("stderr", "w", stderr)) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The files are read only after waitpid, when the child has finished writing. A later run
        // in the same test reopens them with "w" and so replaces them, but each Ran keeps its own
        // copy of the text.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text_of(own / "stdout"), text_of(own / "stderr")};
    }

    std::filesystem::path written(const std::string& name) const { return folder / "program" / name; }

    // 64000 bytes of screen and 768 of DAC, as --vram writes them.
    static Bytes vram_now()
    {
        // Takes the state of the virtual PC in this process, so it has to be called after an
        // in-process run and before the next power_on_again. Entry 0 of the DAC goes to bytes
        // 64000..64002 and entry 255 to 64765..64767.
        Bytes bytes = examples_test::screen();
        for (const pc::DacEntry& entry : examples_test::dac()) {
            bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
        }
        return bytes;
    }

    // The same layout built from what the script drew, for comparing a dump with a picture without
    // running the viewer in this process.
    static Bytes vram_of(const examples_test::Drawn& picture)
    {
        Bytes bytes = picture.pixels;
        for (const pc::DacEntry& entry : picture.dac) {
            bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
        }
        return bytes;
    }
};

// The dumps are timed to fall between fades. Space at 200 ms leaves the message and sunset is full
// at 620, so 900 catches it at rest. Right at 1000 fades out until 1420 and in until 1840, so 2200
// catches checks before Escape at 2500.
TEST_F(ProgramsTest, TheViewerNamesADamagedPictureGoesOnAndPagesThroughTheOthers)
{
    for (const char* name : {"sunset.pcx", "checks.pcx"}) {
        std::filesystem::copy_file(examples_test::pictures / name, folder / "program" / name);
    }
    std::filesystem::copy_file(examples_test::cut_short, folder / "program" / "cut-short.pcx");
    // The message waits for a key; each picture fades in over 420 ms, the
    // one before fades out first.
    const Ran ran = run(SHOW_PROGRAM,
                        {"--textscreen", "100:message.txt", "--vram", "900:sunset.bin", "--vram", "2200:checks.bin",
                         "cut-short.pcx", "sunset.pcx", "checks.pcx"},
                        "200 tap space\n1000 tap right\n2500 tap escape\n");
    EXPECT_EQ(ran.exit_status, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");
    const std::string message = text_of(written("message.txt"));
    // Only the first row of the text screen is compared; padded fills the expected line out to the
    // row's width.
    EXPECT_EQ(message.substr(0, message.find('\n')),
              examples_test::padded("show: cut-short.pcx: cut short inside the picture"));
    EXPECT_TRUE(read_file(written("sunset.bin")) == vram_of(examples_test::drawn_picture("sunset")));
    EXPECT_TRUE(read_file(written("checks.bin")) == vram_of(examples_test::drawn_picture("checks")));
}

TEST_F(ProgramsTest, TheSpriteDemoShowsWhatItsLoaderShowsAndCountsItsFrames)
{
    const Ran ran = run(SPRITES_PROGRAM, {"--vram", "500:frame.bin", "ball.spr"}, "1000 tap q\n");
    EXPECT_EQ(ran.exit_status, 0) << ran.errors;

    // Cutting the in-process run at the instant of the child's dump leaves the machine's screen
    // and DAC as the child should have written them.
    host.cut_us = 500 * examples_test::us_per_ms;
    ASSERT_TRUE(examples_test::run(sprites::run_program, {"sprites", "ball.spr"}).stopped);
    EXPECT_TRUE(read_file(written("frame.bin")) == vram_now());
    // The test supplies no ball.spr, so both files come from the runs themselves: the child's in
    // its own folder, the other in the test's.
    EXPECT_TRUE(read_file(written("ball.spr")) == read_file(folder / "ball.spr"));

    // The cut run never reached its end, so the frame count needs a second run from a fresh start.
    // That one has to get past 500 ms to its q at 1000 ms, the same key the child had.
    power_on_again();
    host.tap(1000, examples_test::key_q);
    EXPECT_EQ(examples_test::run(sprites::run_program, {"sprites", "ball.spr"}).exit_status, 0);
    EXPECT_EQ(ran.output, host.output);
    EXPECT_EQ(ran.output, "70 frames\n");
}

TEST_F(ProgramsTest, ThePaletteDemoShowsWhatItsLoaderShows)
{
    // The dump falls inside a fade on purpose of the comparison: Space at 700 ms fades out until
    // 1120 and in until 1540, so at 1500 the DAC is still short of full brightness. The q at 2000
    // only ends the child; the in-process run is cut before it.
    const Ran ran = run(PALETTE_PROGRAM, {"--vram", "1500:cycle.bin"}, "700 tap space\n2000 tap q\n");
    EXPECT_EQ(ran.exit_status, 0) << ran.errors;

    host.tap(700, examples_test::key_space);
    host.cut_us = 1500 * examples_test::us_per_ms;
    ASSERT_TRUE(examples_test::run(palette_demo::run_program, {"palette"}).stopped);
    EXPECT_TRUE(read_file(written("cycle.bin")) == vram_now());
}

// The journal is the run's inputs: the program's arguments with the clock
// and the keys. Its replay takes none from the command line.
TEST_F(ProgramsTest, AJournalRecordsAndReplaysTheProgramsArguments)
{
    std::filesystem::copy_file(examples_test::pictures / "rings.pcx", folder / "program" / "rings.pcx");
    const Ran recorded = run(SHOW_PROGRAM,
                             {"--record", "run.qvxj", "--vram", "end:recorded.bin", "--textscreen", "100:recorded.txt",
                              "no such.pcx", "rings.pcx"},
                             "200 tap space\n900 tap escape\n");
    EXPECT_EQ(recorded.exit_status, 0) << recorded.errors;
    const std::string journal = text_of(written("run.qvxj"));
    // The arguments stand between the clock and the first key, one to a line, with the space in
    // the file name written as \x20. The runner's own options, such as --vram, are not among them.
    EXPECT_NE(journal.find("\nclock 0\narg no\\x20such.pcx\narg rings.pcx\nkey "), std::string::npos) << journal;

    // Only the dump options are given again, under new names, so that the recorded dumps survive
    // for the comparison. Keys are std::nullopt because the journal has them.
    const Ran replayed =
        run(SHOW_PROGRAM, {"--replay", "run.qvxj", "--vram", "end:replayed.bin", "--textscreen", "100:replayed.txt"},
            std::nullopt);
    EXPECT_EQ(replayed.exit_status, 0) << replayed.errors;
    EXPECT_EQ(text_of(written("replayed.txt")), text_of(written("recorded.txt")));
    EXPECT_TRUE(read_file(written("replayed.bin")) == read_file(written("recorded.bin")));

    // A file name beside --replay would compete with the recorded arguments, so the runner refuses
    // with status 2 instead of choosing between them.
    const Ran mixed = run(SHOW_PROGRAM, {"--replay", "run.qvxj", "rings.pcx"}, std::nullopt);
    EXPECT_EQ(mixed.exit_status, 2);
    EXPECT_NE(mixed.errors.find("--replay gives the program the arguments its journal recorded"), std::string::npos)
        << mixed.errors;
}

// main's exit code is the status; arguments to a program that takes none
// are bad options.
TEST_F(ProgramsTest, ExitStatuses)
{
    // Status 1 comes from the program's main, which prints its usage on standard output. Status 2
    // below comes from the runner, which complains on standard error, and nothing reaches standard
    // output.
    const Ran usage = run(SHOW_PROGRAM, {});
    EXPECT_EQ(usage.exit_status, 1);
    EXPECT_EQ(usage.output, "usage: show PICTURE.PCX...\n");
    EXPECT_EQ(usage.errors, "");

    const Ran extra = run(PALETTE_PROGRAM, {"picture.pcx"});
    EXPECT_EQ(extra.exit_status, 2);
    EXPECT_NE(extra.errors.find("palette: "), std::string::npos) << extra.errors;
    EXPECT_EQ(extra.output, "");
}

// The same programs run in the test's process by host/testing/testing.h:
// the figures its outcome holds are those the headless runner writes.
const host::ProgramInfo show_program = {.name = "show", .main = show::run_program};
const host::ProgramInfo sprites_program = {.name = "sprites", .main = sprites::run_program};
const host::ProgramInfo palette_program = {.name = "palette", .main = palette_demo::run_program};

// Here the DAC is already a flat run of bytes, so it is appended whole, without the loop over
// entries that vram_now needs.
Bytes vram_bytes(const host::testing::Screen& screen)
{
    Bytes bytes = screen.memory;
    bytes.insert(bytes.end(), screen.dac.begin(), screen.dac.end());
    return bytes;
}

TEST_F(ProgramsTest, InProcessRunsGiveTheHeadlessRunnersFigures)
{
    // Each run has its own current folder, so the pictures are copied to both: the child reads
    // from program, the in-process run from the test's folder.
    for (const char* name : {"sunset.pcx", "checks.pcx"}) {
        std::filesystem::copy_file(examples_test::pictures / name, folder / "program" / name);
        std::filesystem::copy_file(examples_test::pictures / name, folder / name);
    }
    const std::string keys = "1000 tap right\n2500 tap escape\n";
    const Ran ran = run(SHOW_PROGRAM,
                        {"--vram", "900:sunset.bin", "--vram", "2200:checks.bin", "--textscreen", "end:end.txt",
                         "--tones", "tones.txt", "sunset.pcx", "checks.pcx"},
                        keys);
    ASSERT_EQ(ran.exit_status, 0) << ran.errors;

    // The times are given out of order to show that screens come back sorted by time: 900 is
    // element 0 and 2200 element 1. Escape at 2500 ends the run after its fade at 2920, so 99999
    // yields no screen at all.
    const host::testing::Outcome outcome = host::testing::run(
        show_program, {.keys = keys, .arguments = {"sunset.pcx", "checks.pcx"}, .screens_at_ms = {2200, 900, 99999}});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(outcome.main_returned);
    ASSERT_EQ(outcome.screens.size(), 2u) << "99999 ms is after the run's end";
    EXPECT_EQ(outcome.screens[0].time_ms, 900u);
    EXPECT_TRUE(vram_bytes(outcome.screens[0]) == read_file(written("sunset.bin")));
    EXPECT_TRUE(vram_bytes(outcome.screens[1]) == read_file(written("checks.bin")));
    EXPECT_EQ(outcome.end.text, text_of(written("end.txt")));
    EXPECT_TRUE(outcome.tones.empty());
    EXPECT_EQ(text_of(written("tones.txt")), "");

    const host::testing::Outcome sprites = host::testing::run(sprites_program, {.keys = "1000 tap q\n"});
    EXPECT_EQ(sprites.exit_status, 0);
    EXPECT_EQ(sprites.standard_output, "70 frames\n");
}

// Status 3 stands for a run that ended before main returned, whether at its time limit or waiting
// for a key that no script will send.
TEST_F(ProgramsTest, InProcessRunsAreCutAsHeadlessOnesAre)
{
    const host::testing::Outcome cut = host::testing::run(palette_program, {.until_ms = 1500});
    EXPECT_EQ(cut.exit_status, 3);
    EXPECT_FALSE(cut.main_returned);
    EXPECT_EQ(cut.message, "the run reached --until at 1500 ms");
    EXPECT_EQ(cut.end.time_ms, 1500u);

    // With no keys the viewer stays on its message, so the final text screen still shows why the
    // file was refused.
    const host::testing::Outcome waiting = host::testing::run(show_program, {.arguments = {"missing.pcx"}});
    EXPECT_EQ(waiting.exit_status, 3);
    EXPECT_EQ(waiting.end.text.substr(0, waiting.end.text.find('\n')),
              examples_test::padded("show: missing.pcx: cannot be opened"));

    try {
        // The script has to be rejected by an exception; getting to the next line is itself the
        // failure. rfind with position 0 checks that the message starts with the script's name and
        // line number.
        host::testing::run(palette_program, {.keys = "100 tap nokey\n"});
        ADD_FAILURE() << "a bad key script ran";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()).rfind("keys:1: ", 0), 0u) << error.what();
    }
}

}  // namespace
