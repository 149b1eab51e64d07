#pragma once
// What the Crop, Filters and Defocus tools ask of the main editor's histories
// (VelloraHistories). A tool class that needs them derives from the matching
// client; the editor fills the delegate in before the tool loads, and clears
// nothing (the tool never outlives its presentation by the editor, which owns
// the histories).
#include <functional>
#include <memory>
#include <string>

class QBImage;
class QBUndoQueue;

// Crop replaces the original as well as the working picture: the tool hands
// both cropped pictures to the histories, which push them into both
// histories (and mark the working entry as a crop, so that undo and redo move
// the original history exactly across it).
class VelloraCropDelegate {
public:
    virtual ~VelloraCropDelegate() = default;
    virtual void croppedOriginalTexture(const QBImage& image) = 0;
    virtual void croppedWorkingTexture(const QBImage& image) = 0;
};

class VelloraCropClient {
public:
    virtual ~VelloraCropClient() = default;
    VelloraCropDelegate* cropDelegate = nullptr;  // the editor's histories; not owned
};

class VelloraFiltersDelegate {
public:
    virtual ~VelloraFiltersDelegate() = default;
    // The history is off after a failed push: the tool must not offer apply.
    virtual bool disableApplyInFiltersViewController() = 0;
    // The original history (the tool reads its current entry).
    virtual std::shared_ptr<QBUndoQueue> originalImageUndoQueue() = 0;
};

class VelloraFiltersClient {
public:
    virtual ~VelloraFiltersClient() = default;
    VelloraFiltersDelegate* filtersDelegate = nullptr;  // the editor's histories; not owned
};

// A tool that prepares something slow once its chrome is on screen shows the
// editor's modal activity view meanwhile (the editor's chrome is the delegate).
class VelloraActivityDelegate {
public:
    virtual ~VelloraActivityDelegate() = default;
    // `started` once the view covers the editor, `stopped` once it is gone.
    virtual void startActivity(const std::string& message, std::function<void()> started) = 0;
    virtual void stopActivity(std::function<void()> stopped) = 0;
};

class VelloraActivityClient {
public:
    virtual ~VelloraActivityClient() = default;
    VelloraActivityDelegate* activityDelegate = nullptr;  // the editor's chrome; not owned
};
