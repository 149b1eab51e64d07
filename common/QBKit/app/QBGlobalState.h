#pragma once
// The session's pictures as the kit knows them: the original and working
// textures, the shared scratch and background textures, the canvas view state
// and the one-shot event store. One instance per process (currentState); the
// application installs its own subclass once, before anyone asks. The
// instance is ended by QBShutdownSingletons() before main returns, never by
// static destruction (its event store writes into the user defaults then).
#include "common/QBKit/device/QBKeyStore.h"
#include "common/QBKit/view/QBViewState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBTexture;

class QBGlobalState {
public:
    static std::shared_ptr<QBGlobalState> currentState();
    static void setInstance(std::shared_ptr<QBGlobalState> state);
    // Writes the current instance's event store and lets the instance go
    // (part of QBShutdownSingletons). A later currentState() makes a new one.
    static void endCurrentState();

    static const char* eventStoreKey() { return "Quenby.EventStore"; }
    static const char* resetEventsUserDefaultsKey() { return "Quenby.resetEvents"; }

    QBGlobalState() : QBGlobalState(eventStoreKey(), resetEventsUserDefaultsKey()) {}
    virtual ~QBGlobalState();
    QBGlobalState(const QBGlobalState&) = delete;
    QBGlobalState& operator=(const QBGlobalState&) = delete;

    std::shared_ptr<QBTexture> originalTexture;
    std::shared_ptr<QBTexture> workingTexture;
    std::shared_ptr<QBTexture> commonContentTexture;
    std::shared_ptr<QBTexture> commonBackgroundTexture;
    std::optional<QBViewState> viewState;

    QBKeyStore& eventKeyStore() { return *eventKeyStore_; }

    virtual void reset();

    // True the first time a name is reported; the store is written at once.
    bool reportEvent(const std::string& name);
    bool queryEvent(const std::string& name) const;
    void removeEvent(const std::string& name);
    void filterEventsUsingPredicate(const std::function<bool(const std::string&)>& predicate);

protected:
    // Subclasses name their own keys: the constructor cannot ask them virtually.
    QBGlobalState(const char* eventStoreKey, const char* resetEventsKey);

private:
    std::unique_ptr<QBKeyStore> eventKeyStore_;
};
