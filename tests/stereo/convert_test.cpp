// tavrino-convert as a user runs it: its file against the plain computation.
#include "convert_run.h"

namespace {

// Each test saves two pictures in the test's folder, runs the converter on them and compares the
// stereo.bmp it leaves with what reference computes from the same saved files; an Inputs row sets
// the sizes for one such run.
struct Inputs {
    int bgw, bgh, dw, dh, extra;
};

class Identical : public InFolder, public ::testing::WithParamInterface<Inputs> {};

TEST_P(Identical, FileEqualsThePlainComputation) {
    Inputs c = GetParam();
    // Seeds come from the sizes, so a row gets the same ones in every run: the first gives 256 * 3
    // + 768 = 1536 here and 768 * 5 + 768 = 4608 for the depth map.
    Pic bg = random_pic(c.bgw, c.bgh, unsigned(c.bgw * 3 + c.dw));
    bg.extra = c.extra;
    save("bg.bmp", bg);
    save("d.bmp", random_pic(c.dw, c.dh, unsigned(c.dh * 5 + c.dw)));
    Ran r = run({"bg.bmp", "d.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The expected bytes are built from the files read back, so both sides start from what the
    // converter was given.
    EXPECT_EQ(load("stereo.bmp"), reference(load("bg.bmp"), load("d.bmp")).file);
}

// Only the third row pairs different heights, 90 against 60.
INSTANTIATE_TEST_SUITE_P(Table, Identical,
                         ::testing::Values(Inputs{256, 768, 768, 768, 0}, // the largest output
                                           Inputs{128, 300, 896, 300, 0},
                                           Inputs{131, 90, 77, 60, 5}, Inputs{201, 50, 1, 50, 0},
                                           Inputs{201, 50, 0, 50, 0},      // the BACKGROUND alone
                                           Inputs{255, 900, 333, 900, 2}), // taller than the screen
                         [](const auto &i) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // so two rows with the same five numbers would clash; the first
                             // becomes bg256x768_depth768x768_extra0.
                             const Inputs &c = i.param;
                             return "bg" + std::to_string(c.bgw) + "x" + std::to_string(c.bgh) +
                                    "_depth" + std::to_string(c.dw) + "x" + std::to_string(c.dh) +
                                    "_extra" + std::to_string(c.extra);
                         });

// The run keeps the default LC_ALL=C, so Cyrillic names have to work without a UTF-8 locale.
TEST_F(Convert, NamesAreUtf8) {
    save("фон.bmp", random_pic(140, 10, 1));
    save("глубина.bmp", random_pic(60, 10, 2));
    EXPECT_EQ(run({"фон.bmp", "глубина.bmp"}).status, 0);
    EXPECT_EQ(load("stereo.bmp"), reference(load("фон.bmp"), load("глубина.bmp")).file);
}

} // namespace
