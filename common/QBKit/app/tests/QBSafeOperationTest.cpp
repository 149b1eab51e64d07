/*
 * Tests QBSafeOperation's run-or-defer rule against a delegate whose flags are set by hand. leave
 * disallows safe operations and moves to the background. beginReturn holds the queue and leaves
 * the background. finishReturn allows operations again and drains the queue. Each operation
 * appends its name to ran, so the assertions read the order in which blocks ran.
 */
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBSafeOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the flags the way the background mechanism does.
class TestApplication : public QBAppDelegate {
public:
    void enterForegroundHeadless() { markInForegroundHeadless(); }
    void leave()
    {
        setSafeOperationAllowed(false);
        setInForeground(false);
        setInBackground(true);
    }
    // Between beginReturn and finishReturn, safeBlock calls leave their operations queued for the
    // drain.
    void beginReturn()
    {
        holdQueuedSafeOperations();
        setInBackground(false);
    }
    void finishReturn()
    {
        setInForeground(true);
        setSafeOperationAllowed(true);
        drainSafeOperations();
    }
};

class QBSafeOperationTest : public ::testing::Test {
protected:
    TestApplication application;
    std::vector<std::string> ran;
    std::shared_ptr<QBSafeOperation> make(const std::string& name)
    {
        // name is captured by value, so the block does not depend on the caller's string.
        return QBSafeOperation::safeOperationWithBlock([this, name] { ran.push_back(name); });
    }
};

TEST_F(QBSafeOperationTest, RunsAtOnceInTheForegroundAndLeavesTheQueue)
{
    application.enterForegroundHeadless();
    auto operation = make("now");
    EXPECT_EQ(application.safeOperationCount(), 1u);
    operation->safeBlock()();
    EXPECT_EQ(ran, std::vector<std::string> {"now"});
    EXPECT_EQ(application.safeOperationCount(), 0u);
    // The state is no longer Ready, so start refuses a second run.
    operation->safeBlock()();
    EXPECT_EQ(ran.size(), 1u) << "an operation runs exactly once";
}

// Says when it is made current, into the same journal as the operations.
class JournalingContext : public QBAppGLContext {
public:
    explicit JournalingContext(std::vector<std::string>& journal) : journal_(journal) {}
    bool makeCurrent() override
    {
        journal_.push_back("context made current");
        return true;
    }

private:
    std::vector<std::string>& journal_;
};

TEST_F(QBSafeOperationTest, WorkRunsWithTheApplicationsContextMadeCurrentFirst)
{
    // The context journals into ran each time it is made current. ran is cleared afterwards so
    // that any entries from launch are not counted.
    application.applicationDidFinishLaunching(std::make_unique<JournalingContext>(ran));
    ran.clear();
    application.leave();
    auto deferred = make("deferred");
    application.beginReturn();
    application.finishReturn();
    auto immediate = make("immediate");
    immediate->safeBlock()();
    // start makes the context current before each block, whether the operation was deferred or run
    // at once.
    EXPECT_EQ(ran, (std::vector<std::string> {"context made current", "deferred", "context made current", "immediate"}));
}

TEST_F(QBSafeOperationTest, DeferredWorkRunsAfterTheReturnInCreationOrder)
{
    application.enterForegroundHeadless();
    application.leave();
    // The names are crossed on purpose: the drain follows creation order, not the order of the
    // safeBlock calls. neverTriggered also runs in the drain, though its safeBlock is never
    // called.
    auto second = make("first");
    auto first = make("second");
    first->safeBlock()();
    second->safeBoolBlock()(true);
    auto neverTriggered = make("never triggered");
    EXPECT_TRUE(ran.empty());

    application.beginReturn();
    first->safeBlock()();  // during the return: held for the drain
    EXPECT_TRUE(ran.empty());
    application.finishReturn();
    EXPECT_EQ(ran, (std::vector<std::string> {"first", "second", "never triggered"}));
    EXPECT_EQ(application.safeOperationCount(), 0u);

    auto later = make("later");
    later->safeBlock()();
    EXPECT_EQ(ran.back(), "later");
}

TEST_F(QBSafeOperationTest, ADrainStopsWhenTheApplicationLeavesAgain)
{
    application.leave();
    // This block leaves again in the middle of the drain. The drain stops, and waiting stays
    // queued until the next return.
    auto leaving = QBSafeOperation::safeOperationWithBlock([this] {
        ran.push_back("leaving");
        application.leave();
    });
    auto waiting = make("waiting");
    application.beginReturn();
    application.finishReturn();
    EXPECT_EQ(ran, std::vector<std::string> {"leaving"});
    EXPECT_EQ(application.safeOperationCount(), 1u);
    application.beginReturn();
    application.finishReturn();
    EXPECT_EQ(ran, (std::vector<std::string> {"leaving", "waiting"}));
}

TEST_F(QBSafeOperationTest, CancelledOperationsNeverRun)
{
    application.leave();
    // A cancelled operation is still taken out of the queue by the drain, but its block never
    // runs.
    auto cancelled = make("cancelled");
    cancelled->cancel();
    application.beginReturn();
    application.finishReturn();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(application.safeOperationCount(), 0u);
}

TEST(QBSafeOperationWithoutApplicationTest, NothingRunsWithoutAnApplicationDelegate)
{
    // With no delegate alive the operation is queued nowhere, and runIfAllowed returns before
    // start.
    ASSERT_EQ(QBAppDelegate::appDelegate(), nullptr);
    bool ran = false;
    auto operation = QBSafeOperation::safeOperationWithBlock([&] { ran = true; });
    operation->safeBlock()();
    EXPECT_FALSE(ran);
}

}  // namespace
