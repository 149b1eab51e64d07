/*
 * Turns each kind of tool tip into its balloon's look: the wording, passed through the _()
 * translation lookup, and a size in points fitted to that text, 55 tall for two lines.
 */
#include "apps/Vellora/chrome/VelloraToolTips.h"

#include "apps/Vellora/strings/VelloraStrings.h"

VelloraTipBalloonLook VelloraTipBalloonLookFor(QBToolTip tip)
{
    switch (tip) {
    case QBToolTip::TwoFingerNavigation: return {_("Tip: two fingers to move,\none finger to brush"), {205, 55}};
    case QBToolTip::ZoomForControl: return {_("Tip: zoom in for better\ncontrol over the result"), {204, 55}};
    case QBToolTip::SlowStrokes: return {_("Tip: for a stronger effect,\nmove your finger slowly"), {206, 55}};
    case QBToolTip::EraserWhereTooStrong: return {_("Tip: use eraser where\nthe effect is too strong"), {182, 55}};
    case QBToolTip::ReshapeZoomForSmallerRegions:
        return {_("Tip: zoom with two fingers\nto reshape smaller regions"), {210, 55}};
    case QBToolTip::ReshapePinchToResize:
        return {_("Tip: pinch to resize symmetrically,\nnavigate with one finger or double-click"), {290, 55}};
    // The one single-line message, so its balloon is only 40 points tall.
    case QBToolTip::CropProcessing: return {_("Processing..."), {130, 40}};
    case QBToolTip::TonesLongPressToPick: return {_("Tip: long-press to pick\ncolor from your photo"), {180, 55}};
    case QBToolTip::PatchTryRotation: return {_("Tip: try to rotate the circles\nto find the best match."), {220, 55}};
    }
    // Reached only for a value none of the cases names; it yields empty text and a
    // default-constructed size.
    return {};
}
