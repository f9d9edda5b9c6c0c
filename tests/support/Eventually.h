#pragma once

// Checks of what happens a moment later (an accelerator's click, a queued report, the
// status after the next idle moment): the event loop runs until the check holds, and
// the test fails when it never does. (Qt's own QTRY macros report to Qt's test runner
// and return quietly under GoogleTest.)

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace orl::test {

// Runs an event loop as the program's own runs (it waits for events, so the application
// goes idle between them) until `condition` holds, for at most five seconds.
template <typename Condition> bool RunLoopUntil(Condition condition) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

} // namespace orl::test

#define ORL_WAIT_UNTIL(condition)                                                                  \
    (void)orl::test::RunLoopUntil([&] { return static_cast<bool>(condition); })

#define EXPECT_EVENTUALLY_TRUE(condition)                                                          \
    do {                                                                                           \
        ORL_WAIT_UNTIL(condition);                                                                 \
        EXPECT_TRUE(condition);                                                                    \
    } while (0)

#define ASSERT_EVENTUALLY_TRUE(condition)                                                          \
    do {                                                                                           \
        ORL_WAIT_UNTIL(condition);                                                                 \
        ASSERT_TRUE(condition);                                                                    \
    } while (0)

#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                     \
    do {                                                                                           \
        ORL_WAIT_UNTIL((actual) == (expected));                                                    \
        EXPECT_EQ(actual, expected);                                                               \
    } while (0)
