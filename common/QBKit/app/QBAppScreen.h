#pragma once
// What the background mechanism asks of every registered screen: to let go
// of the GPU when the application leaves, to name the textures it holds, and
// to hear whether they came back.
#include <memory>
#include <vector>

class QBTexture;

class QBAppScreen {
public:
    virtual ~QBAppScreen() = default;
    virtual void didEnterBackground() {}
    virtual std::vector<std::shared_ptr<QBTexture>> cachedTextures() { return {}; }
    virtual void willEnterForeground(bool error) {}
    virtual void didEnterForeground(bool error) {}
};

// The main editor: told when the background work starts and before it ends
// (it stores the session then).
class QBBackgroundTaskDelegate {
public:
    virtual ~QBBackgroundTaskDelegate() = default;
    virtual void backgroundTaskDidStart() {}
    virtual void backgroundTaskWillFinish() {}
};
