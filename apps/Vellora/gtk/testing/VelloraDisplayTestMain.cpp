// The main of the tests that run in a display server. A critical from GTK,
// GDK or GLib (and GObject's warning about a bad cast, which comes just
// before one) is a bug of ours even when the test's own checks pass: it
// fails the test during which it was logged, and the run when it comes
// outside any test (a window torn down at exit).
#include "common/QBKit/app/QBSingletonShutdown.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool isFailure(GLogLevelFlags level, const char* domain)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        return true;
    // GObject reports an invalid cast as a warning; what follows it is undefined.
    return (level & G_LOG_LEVEL_WARNING) && domain && std::strcmp(domain, "GLib-GObject") == 0;
}

std::string fieldText(const GLogField& field)
{
    if (!field.value)
        return {};
    if (field.length < 0)
        return static_cast<const char*>(field.value);
    return {static_cast<const char*>(field.value), static_cast<std::size_t>(field.length)};
}

GLogWriterOutput failOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
            domain = fieldText(fields[i]);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
            message = fieldText(fields[i]);
    }
    if (!isFailure(level, domain.empty() ? nullptr : domain.c_str()))
        return written;
    auto& outsideTests = *static_cast<std::atomic<int>*>(data);
    if (::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "logged during the test: " << domain << ": " << message;
    else
        ++outsideTests;
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    // Static: a window finalised after main returns may still log.
    static std::atomic<int> criticalsOutsideTests = 0;
    g_log_set_writer_func(failOnCritical, &criticalsOutsideTests, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    QBShutdownSingletons();
    if (criticalsOutsideTests > 0) {
        std::fprintf(stderr, "%d GTK or GLib critical(s) logged outside the tests (see above)\n",
            criticalsOutsideTests.load());
        result = 1;
    }
    return result;
}
