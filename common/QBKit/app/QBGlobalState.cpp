/*
 * Keeps the process-wide QBGlobalState in a heap-allocated slot guarded by a heap-allocated mutex.
 * The state is created on first use unless setInstance installed one. One-shot event names are
 * kept in a QBKeyStore, which is written after each change.
 */
#include "common/QBKit/app/QBGlobalState.h"

#include "common/QBKit/texture/QBTexture.h"
#include "platform/storage/QBUserDefaults.h"

#include <mutex>

namespace {

// Neither is destroyed when the process exits: the state is ended in order
// by QBShutdownSingletons(), and static destruction must not end it after
// the user defaults it writes into.
std::mutex& stateMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<QBGlobalState>& stateSlot()
{
    static auto* state = new std::shared_ptr<QBGlobalState>();
    return *state;
}

}  // namespace

std::shared_ptr<QBGlobalState> QBGlobalState::currentState()
{
    std::lock_guard lock(stateMutex());
    // After setInstance(nullptr) or endCurrentState(), the next call makes a plain QBGlobalState.
    if (!stateSlot())
        stateSlot() = std::make_shared<QBGlobalState>();
    return stateSlot();
}

void QBGlobalState::setInstance(std::shared_ptr<QBGlobalState> state)
{
    std::lock_guard lock(stateMutex());
    stateSlot() = std::move(state);
}

void QBGlobalState::endCurrentState()
{
    std::shared_ptr<QBGlobalState> ending;
    {
        std::lock_guard lock(stateMutex());
        // The slot is emptied under the lock, but the store is written outside it, so
        // currentState() is not blocked meanwhile.
        ending = std::move(stateSlot());
    }
    if (ending)
        ending->eventKeyStore_->synchronize();
    // Destroyed here unless someone still holds it; its textures go while the
    // GL context is still there.
}

QBGlobalState::QBGlobalState(const char* eventStoreKey, const char* resetEventsKey)
    : eventKeyStore_(std::make_unique<QBKeyStore>(eventStoreKey))
{
    auto& defaults = QBUserDefaults::standardUserDefaults();
    // A true flag clears the event store once; writing it back as false keeps later launches from
    // clearing again.
    if (defaults.boolForKey(resetEventsKey)) {
        eventKeyStore_->removeAllKeys();
        eventKeyStore_->synchronize();
        defaults.setObject(false, resetEventsKey);
        defaults.synchronize();
    }
}

QBGlobalState::~QBGlobalState() = default;

void QBGlobalState::reset()
{
    originalTexture.reset();
    workingTexture.reset();
    commonContentTexture.reset();
    viewState.reset();
}

bool QBGlobalState::reportEvent(const std::string& name)
{
    // An empty name, or addKey reporting false, returns false without writing the store.
    if (name.empty() || !eventKeyStore_->addKey(name))
        return false;
    eventKeyStore_->synchronize();
    return true;
}

bool QBGlobalState::queryEvent(const std::string& name) const
{
    return !name.empty() && eventKeyStore_->keyExists(name);
}

void QBGlobalState::removeEvent(const std::string& name)
{
    eventKeyStore_->removeKey(name);
    eventKeyStore_->synchronize();
}

void QBGlobalState::filterEventsUsingPredicate(const std::function<bool(const std::string&)>& predicate)
{
    // The store's filter gets the negation of the caller's predicate, and every name it returns is
    // removed; the store is then written once.
    for (const auto& name : eventKeyStore_->filterKeysUsingPredicate([&](const std::string& key) { return !predicate(key); }))
        eventKeyStore_->removeKey(name);
    eventKeyStore_->synchronize();
}
