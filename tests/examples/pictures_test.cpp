// The example pictures: the committed files are what the script draws, and
// the library loads each of them to exactly the pixels and the palette the
// script meant.
#include <algorithm>
#include <set>
#include <string>

#include "gfxlib/mode13h.h"
#include "tests/examples/examples_fixture.h"

namespace {

using examples_test::Bytes;
using examples_test::ExampleTest;

const char* const picture_names[] = {"checks", "letters", "rings", "sunset"};

TEST(ExamplePictures, CommittedFilesAreTheOnesTheScriptDraws)
{
    std::set<std::string> committed;
    for (const auto& entry : std::filesystem::directory_iterator(examples_test::pictures)) {
        committed.insert(entry.path().filename().string());
    }
    std::set<std::string> expected;
    for (const std::string name : picture_names) {
        expected.insert(name + ".pcx");
        EXPECT_EQ(examples_test::read_file(examples_test::pictures / (name + ".pcx")),
                  examples_test::read_file(examples_test::drawn / (name + ".pcx")))
            << name << ".pcx: run tools/make_pictures.py";
    }
    EXPECT_EQ(committed, expected);
    EXPECT_EQ(examples_test::read_file(examples_test::cut_short),
              examples_test::read_file(examples_test::drawn / "cut-short.pcx"));
}

class PictureLoads : public ExampleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PictureLoads, ToThePixelsAndPaletteTheScriptDrew)
{
    const std::string name = GetParam();
    const examples_test::Drawn picture = examples_test::drawn_picture(name);
    Mode13hLib lib;
    lib.SetMode13h();
    ASSERT_EQ(lib.LoadPCXFile((examples_test::pictures / (name + ".pcx")).c_str()), 1);
    EXPECT_EQ(examples_test::screen(), picture.pixels);
    EXPECT_EQ(examples_test::dac(), picture.dac);
    // Every picture uses colours from 0xC0 up, which only a run can code.
    EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint8_t p) { return p >= 0xC0; }));
}

INSTANTIATE_TEST_SUITE_P(Each, PictureLoads, ::testing::ValuesIn(picture_names));

}  // namespace
