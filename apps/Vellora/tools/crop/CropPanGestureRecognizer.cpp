/*
 * Records where the first finger of each gesture touched down, ignoring later fingers, until
 * didReset clears the flag for the next gesture.
 */
#include "apps/Vellora/tools/crop/CropPanGestureRecognizer.h"

void CropPanGestureRecognizer::touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event)
{
    if (!started_ && !touches.empty()) {
        start_ = touches.front().location;
        started_ = true;
    }
    QBPanGestureRecognizer::touchesBegan(touches, event);
}

void CropPanGestureRecognizer::didReset()
{
    started_ = false;
    QBPanGestureRecognizer::didReset();
}
