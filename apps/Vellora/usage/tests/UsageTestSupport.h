/*
 * Provides fixed usage facts and a movable clock for the usage tests, plus a helper that pins the
 * TZ variable. UsageTestFacts keeps the facts and the current time in shared pointers captured by
 * the lambdas it gives KinesisEventProducer. setFacts and advance therefore change what later
 * records see without rebuilding anything, and clock() hands the same time to other reporters.
 * Construction and destruction both reset the producer's session id, so each test starts without
 * one.
 */
#pragma once
// Fixed facts and a settable clock for the usage tests, installed into the
// record producer for the life of the object.
#include "apps/Vellora/usage/KinesisEventProducer.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

class UsageTestFacts {
public:
    UsageTestFacts() : facts_(std::make_shared<VelloraUsageFacts>(sampleFacts())), now_(std::make_shared<Time>(sampleTime()))
    {
        auto facts = facts_;
        auto now = now_;
        // The lambdas hold their own copies of the shared pointers, so the state stays alive as
        // long as the producer keeps them.
        KinesisEventProducer::setFactsProvider([facts] { return *facts; });
        KinesisEventProducer::setClock([now] { return *now; });
        KinesisEventProducer::resetSessionId();
    }
    ~UsageTestFacts()
    {
        // Clearing the provider and clock undoes the installation, and the session reset stops
        // this test's session from reaching the next one.
        KinesisEventProducer::setFactsProvider(nullptr);
        KinesisEventProducer::setClock(nullptr);
        KinesisEventProducer::resetSessionId();
    }
    // Copying is disabled because each copy's destructor would clear the producer's provider and
    // clock.
    UsageTestFacts(const UsageTestFacts&) = delete;
    UsageTestFacts& operator=(const UsageTestFacts&) = delete;

    using Time = std::chrono::system_clock::time_point;

    // 2015-08-30 12:36:00.250 UTC.
    static Time sampleTime() { return Time(std::chrono::milliseconds(1440938160250)); }

    // purchaseReceipt is left unset, which records show as a null receipt.
    static VelloraUsageFacts sampleFacts()
    {
        VelloraUsageFacts facts;
        facts.identifierForVendor = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
        facts.deviceType = "QBDeviceLinuxSoftwareRenderer";
        facts.preferredLanguage = "de-AT";
        facts.languageUsed = "en";
        facts.appVersion = "1.4.2";
        facts.appVersionShort = "1.4";
        facts.country = "AT";
        facts.advertisingTrackingEnabled = false;
        facts.systemVersion = "12";
        facts.timeZoneName = "Europe/Vienna";
        return facts;
    }

    // Changes take effect for the next record (the producer asks again).
    void setFacts(const VelloraUsageFacts& facts)
    {
        *facts_ = facts;
        auto shared = facts_;
        // Installs the provider again over the same shared facts, so the change also holds if the
        // provider was replaced after construction.
        KinesisEventProducer::setFactsProvider([shared] { return *shared; });
    }
    const VelloraUsageFacts& facts() const { return *facts_; }

    Time now() const { return *now_; }
    // Moves the shared time, so the producer's clock and every function from clock() see the step
    // at once.
    void advance(std::chrono::milliseconds step) { *now_ += step; }
    std::function<Time()> clock() const
    {
        auto now = now_;
        return [now] { return *now; };
    }

private:
    std::shared_ptr<VelloraUsageFacts> facts_;
    std::shared_ptr<Time> now_;
};

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Remembers whether TZ was set at all, since restoring an unset TZ means removing it, not
        // setting it to empty.
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("TZ", zone, 1);
        // tzset makes later local-time conversions read the new TZ value.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};
