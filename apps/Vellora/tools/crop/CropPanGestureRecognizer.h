#pragma once
// The pan that drags Crop's handles: the kit's pan, which also tells where
// the drag started. The kit's pan begins only after the fingers have moved a
// few points and counts its translation from then; a handle must be chosen
// where the finger went down and follow it from there, or a corner grabbed
// at its very tip would be missed and lag behind the pointer.
#include "common/QBKit/input/QBPanGestureRecognizer.h"

class CropPanGestureRecognizer : public QBPanGestureRecognizer {
public:
    // Where the first finger of the current drag went down (view points).
    QBInputPoint startLocation() const { return start_; }

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void didReset() override;

private:
    QBInputPoint start_;
    bool started_ = false;
};
