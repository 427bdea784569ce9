// The window stopped in the middle of a run must end within 100 ms of the
// signal or the close. Without a load beside it, it takes 60 to 100 ms,
// most of it spent taking down the OpenGL renderer that the renderer choice
// tried and put aside (Mesa's llvmpipe and its worker threads) and
// rendering the WAV; so on a busy machine it misses. Built as
// faults_stop_timing, to run by hand.
#include <gtest/gtest.h>

#include "tests/faults/window_stop.h"

namespace {

using StopWithin100Ms = faults::StopInTheMiddle;

TEST_P(StopWithin100Ms, EndsWithin100Ms)
{
    expect_stop_ends_well(std::get<0>(GetParam()), std::get<1>(GetParam()), 100);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWithin100Ms, faults::every_stop(), faults::stop_case_name);

}  // namespace
