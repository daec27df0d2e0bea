/*
 * Tests reduced motion, the easing curve and the pointer's change signal. The reduced-motion
 * answer is kept in state shared by the process, so a new environment takes effect only after
 * MotionTestAccess::reset(). The other two tests use their own values and need no reset.
 */
#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(Motion, ReducedByTheVariableWithAnyValueReadOncePerProcess) {
    {
        // The value is an empty string on purpose: being set at all turns motion off, whatever the
        // text.
        daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", ""}});
        MotionTestAccess::reset();
        EXPECT_TRUE(Motion::reduced());
        EXPECT_EQ(Motion::choose(Animation::spring(0.45, 0.85)), Animation::easeInOut(0.2));
    }
    // The override ended with the block above, so a true answer here can come only from the kept
    // one.
    EXPECT_TRUE(Motion::reduced()); // not read again
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    MotionTestAccess::reset();
    EXPECT_FALSE(Motion::reduced());
    EXPECT_EQ(Motion::choose(Animation::spring(0.45, 0.85)), Animation::spring(0.45, 0.85));
}

TEST(Animation, EaseInOutFollowsTheStandardCurve) {
    // (t, value) on the cubic Bézier (0.42, 0), (0.58, 1), worked out independently.
    const std::pair<double, double> points[] = {{-1, 0},          {0, 0},     {0.1, 0.019722},
                                                {0.25, 0.129162}, {0.5, 0.5}, {0.75, 0.870838},
                                                {0.9, 0.980278},  {1, 1},     {2, 1}};
    for (auto [t, value] : points) EXPECT_NEAR(Animation::easeInOutAt(t), value, 1e-5) << t;
}

TEST(PointerState, NotifiesOnlyRealChanges) {
    PointerState pointer;
    int changes = 0;
    QObject::connect(&pointer, &PointerState::locationChanged, [&] { ++changes; });
    EXPECT_FALSE(pointer.location());
    pointer.setLocation(QPointF(3, 4));
    pointer.setLocation(QPointF(3, 4));
    pointer.setLocation(std::nullopt);
    pointer.setLocation(std::nullopt);
    // Four calls make two changes: none to (3, 4), then (3, 4) to none.
    EXPECT_EQ(changes, 2);
}
