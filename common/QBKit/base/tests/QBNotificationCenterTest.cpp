/*
 * Tests matching by name and sender, removal when the handle is destroyed, and removal from inside
 * a running handler.
 */
#include "common/QBKit/base/QBNotificationCenter.h"

#include <gtest/gtest.h>

namespace {

TEST(QBNotificationCenterTest, DeliversByNameAndSenderUntilTheObserverGoes)
{
    QBNotificationCenter center;
    int sender = 0, otherSender = 0;
    std::vector<std::string> received;
    {
        auto anyone = center.addObserver("Lumiq.OutOfMemory", nullptr,
            [&](const QBNotification& note) { received.push_back("any:" + note.userInfo.value("what", "")); });
        auto onlySender = center.addObserver("Lumiq.OutOfMemory", &sender,
            [&](const QBNotification&) { received.push_back("sender"); });
        // Trace: the post from otherSender fires only anyone (any:a); the other name fires
        // nothing; the post from sender fires both in registration order (any:b, sender).
        center.postNotification("Lumiq.OutOfMemory", &otherSender, {{"what", "a"}});
        center.postNotification("Lumiq.Other", &sender);
        center.postNotification("Lumiq.OutOfMemory", &sender, {{"what", "b"}});
    }
    // Both handles were destroyed at the closing brace, so this post reaches no observer.
    center.postNotification("Lumiq.OutOfMemory", &sender);
    EXPECT_EQ(received, (std::vector<std::string> {"any:a", "any:b", "sender"}));
}

TEST(QBNotificationCenterTest, AnObserverMayRemoveItselfWhileHandling)
{
    QBNotificationCenter center;
    int calls = 0;
    QBNotificationObserver observer;
    observer = center.addObserver("x", nullptr, [&](const QBNotification&) {
        ++calls;
        // This erases the entry while its handler runs. The post's copied shared pointer keeps the
        // function alive until it returns, and the second post then finds no match.
        observer.reset();
    });
    center.postNotification("x");
    center.postNotification("x");
    EXPECT_EQ(calls, 1);
}

}  // namespace
