/*
 * Tests VelloraUsage, which turns each report call into a JSON record and hands it to a sink,
 * taking times from a test clock. The fixture collects every record in `posted` and moves time
 * with `testFacts.advance`, so durations can be checked exactly. The cases cover start and end
 * pairs and their cleared dates, a new session ID on each foreground entry, image size rounding
 * and reset, and the fields of each other report.
 */
#include "apps/Vellora/usage/VelloraUsage.h"
#include "apps/Vellora/usage/tests/UsageTestSupport.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class VelloraUsageTest : public ::testing::Test {
protected:
    UsageTestFacts testFacts;
    std::vector<json> posted;
    // This member must stay after `testFacts` and `posted`, because members initialize in
    // declaration order and the lambda and clock refer to both.
    VelloraUsage usage {[this](const json& record) { posted.push_back(record); }, testFacts.clock()};

    // `posted` must not be empty when this is called.
    const json& last() const { return posted.back(); }
};

TEST_F(VelloraUsageTest, DurationsRunFromTheMatchingStartAndEndThere)
{
    const struct {
        const char* name;
        std::function<void(VelloraUsage&)> start;  // may be empty: no start
        std::function<void(VelloraUsage&)> end;
        std::chrono::milliseconds elapsed;
        const char* event;
        double duration;
    } cases[] = {
        {"a tool's use", [](auto& u) { u.reportFeatureStarted("Patch"); }, [](auto& u) { u.reportFeatureEnded("Patch", false); },
            12500ms, "feature_ended", 12.5},
        {"a tool ended without a start", nullptr, [](auto& u) { u.reportFeatureEnded("Patch", true); }, 3000ms,
            "feature_ended", 0.0},
        {"a foreground period", [](auto& u) { u.reportEnteredForeground(false); }, [](auto& u) { u.reportEnteredBackground(); },
            90250ms, "app_background", 90.25},
        {"a background without a foreground", nullptr, [](auto& u) { u.reportEnteredBackground(); }, 1000ms,
            "app_background", 0.0},
    };
    // All cases share one `usage` object. Each case leaves both start dates cleared, so the next
    // one begins without a start.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        if (example.start)
            example.start(usage);
        // For example, 12500 ms between start and end gives a `usage_duration` of 12.5 seconds.
        testFacts.advance(example.elapsed);
        example.end(usage);
        EXPECT_EQ(last()["event"], example.event);
        EXPECT_DOUBLE_EQ(last()["usage_duration"].get<double>(), example.duration);
        EXPECT_FALSE(usage.enteredFeatureDate());
        EXPECT_FALSE(usage.enteredForegroundDate());
        // Ending twice does not reuse the old start.
        testFacts.advance(5000ms);
        // The second end comes 5000 ms later but reports 0.0, not 17.5, because the start was
        // cleared by the first end.
        example.end(usage);
        EXPECT_DOUBLE_EQ(last()["usage_duration"].get<double>(), 0.0);
    }
}

TEST_F(VelloraUsageTest, StartsAreRecordedBeforeTheirDateIsSet)
{
    usage.reportFeatureStarted("Smooth");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(last()["event"], "feature_started");
    EXPECT_EQ(last()["feature_name"], "Smooth");
    // The start date is set to the clock's current time.
    EXPECT_EQ(usage.enteredFeatureDate(), testFacts.now());

    usage.reportFeatureEnded("Smooth", true);
    EXPECT_EQ(last()["accepted"], true);
    EXPECT_EQ(last()["feature_name"], "Smooth");
}

TEST_F(VelloraUsageTest, EveryForegroundEntryStartsANewSession)
{
    usage.reportUndoPressed();
    // Records made before any foreground entry carry a null session ID.
    EXPECT_TRUE(last()["session_id"].is_null()) << "no session before the first foreground";

    usage.reportEnteredForeground(true);
    // A new session ID is made on entering the foreground, and the foreground record itself
    // already carries it.
    const json firstSession = last()["session_id"];
    EXPECT_EQ(last()["event"], "app_foreground");
    EXPECT_EQ(last()["is_new_instance"], true);
    ASSERT_TRUE(firstSession.is_string()) << "the foreground record already belongs to the new session";
    usage.reportComparePressed();
    EXPECT_EQ(last()["session_id"], firstSession);
    usage.reportEnteredBackground();
    EXPECT_EQ(last()["session_id"], firstSession);

    usage.reportEnteredForeground(false);
    EXPECT_EQ(last()["is_new_instance"], false);
    EXPECT_TRUE(last()["session_id"].is_string());
    EXPECT_NE(last()["session_id"], firstSession);
}

TEST_F(VelloraUsageTest, ImageSizesAreRoundedAndForgottenWhenTheImageCloses)
{
    // Sizes round to the nearest whole number, with halves going up, so 1024.4 gives 1024, 767.6
    // gives 768, 0.5 gives 1 and 2.5 gives 3. A negative size or NaN gives 0.
    const struct {
        QBSize size;
        unsigned long width;
        unsigned long height;
    } cases[] = {
        {{1024, 768}, 1024, 768},
        {{1024.4, 767.6}, 1024, 768},
        {{0.5, 2.5}, 1, 3},
        {{-3, std::nan("")}, 0, 0},
    };
    for (const auto& example : cases) {
        usage.reportImageLoaded(example.size, "file:///photo.jpg");
        EXPECT_EQ(last()["event"], "image_loaded");
        EXPECT_EQ(last()["image_width"], example.width);
        EXPECT_EQ(last()["image_height"], example.height);
        EXPECT_EQ(last()["image_id"], "file:///photo.jpg");
        // The argument 5 is expected to give `exported_to` "Mail", and each export repeats the
        // size of the loaded image.
        usage.reportImageExported(5);
        EXPECT_EQ(last()["event"], "image_exported");
        EXPECT_EQ(last()["image_width"], example.width);
        EXPECT_EQ(last()["image_height"], example.height);
        EXPECT_EQ(last()["exported_to"], "Mail");
    }

    const size_t before = posted.size();
    // Closing sends no record but resets the size to 0x0, so the export after it reports zeros;
    // its argument, 42, is expected to give an empty `exported_to`.
    usage.reportImageClosed();
    EXPECT_EQ(posted.size(), before) << "closing sends nothing";
    EXPECT_EQ(usage.currentImageSize(), (QBSize {0, 0}));
    usage.reportImageExported(42);
    EXPECT_EQ(last()["image_width"], 0u);
    EXPECT_EQ(last()["image_height"], 0u);
    EXPECT_EQ(last()["exported_to"], "");
}

TEST_F(VelloraUsageTest, EachReportSendsItsRecord)
{
    const struct {
        std::function<void(VelloraUsage&)> report;
        // Only the listed fields are checked; a record may carry others, such as `session_id`.
        json expected;  // fields the record must have
    } cases[] = {
        {[](auto& u) { u.reportCameraOpened(); }, {{"event", "camera_opened"}}},
        {[](auto& u) { u.reportUndoPressed(); }, {{"event", "undo_pressed"}}},
        {[](auto& u) { u.reportRedoPressed(); }, {{"event", "redo_pressed"}}},
        {[](auto& u) { u.reportComparePressed(); }, {{"event", "compare_pressed"}}},
        {[](auto& u) { u.reportInterstitialShown("welcome"); }, {{"event", "interstitial_shown"}, {"name", "welcome"}}},
        {[](auto& u) { u.reportInterstitialDismissed("welcome", "button", 4.5); },
            {{"event", "interstitial_dismissed"}, {"name", "welcome"}, {"reason", "button"}, {"duration", 4.5}}},
        {[](auto& u) { u.reportInterstitialSkipped("welcome", "no network"); },
            {{"event", "interstitial_skipped"}, {"name", "welcome"}, {"reason", "no network"}}},
        {[](auto& u) { u.reportPushReceived({{"pushID", "n1"}}); },
            {{"event", "push_received"}, {"push_id", "n1"}, {"push_content", R"({"pushID":"n1"})"}}},
    };
    for (const auto& example : cases) {
        const size_t before = posted.size();
        example.report(usage);
        ASSERT_EQ(posted.size(), before + 1);
        // For the push case, `push_id` comes from the payload's "pushID", and `push_content` is
        // the payload serialized compactly.
        for (const auto& [key, value] : example.expected.items())
            EXPECT_EQ(last()[key], value) << example.expected["event"] << " " << key;
    }
}

}  // namespace
